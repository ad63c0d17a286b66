// A tiny launcher pair for the tests: the real back window base with the real skin, and
// a fore window with the launcher's two PNG strip buttons but no browser. The windows
// count what they receive, so that tests can tell where a press or a click went.
#pragma once

#include "controls/png_button.h"
#include "launcher/fore_layout.h"
#include "res/resource.h"
#include "skin/back_dialog_base.h"
#include "skin/fore_dialog_base.h"

#include <atomic>

namespace vptest {

constexpr UINT kFixtureForeTemplate = 9101;
// A resource number that holds nothing, and strips that cannot serve a button
// (tests/buttons_fore/strips).
constexpr UINT kMissingStrip = 9199;
constexpr UINT kTruncatedStrip = 9198;
constexpr UINT kEmptyStrip = 9197;
constexpr UINT kNarrowStrip = 9196; // 3 x 25: less than a pixel a frame

// Where the launcher puts its buttons, in skin pixels.
constexpr int kMinimizeX = FORE_MINIMIZE_LEFT, kMinimizeY = FORE_MINIMIZE_TOP;
constexpr int kCloseX = FORE_CLOSE_LEFT, kCloseY = FORE_CLOSE_TOP;

struct FixtureOptions {
    UINT minimizeStrip = IDR_PNG_MINIMIZE;
    UINT closeStrip = IDR_PNG_CLOSE;
};

// A PNG strip button as the launcher uses it; it only lets the tests look inside.
class FixtureButton : public CPngButton {
public:
    int FrameWidth() const { return m_nFrameWidth; }
    int FrameHeight() const { return m_nFrameHeight; }
    int State() const { return m_nState; }
    bool StripHasAlpha() const { return m_pImage && m_pImage->HasAlpha(); }
    void DrawItem(DRAWITEMSTRUCT* item) override {
        CPngButton::DrawItem(item);
        ++draws;
    }
    std::atomic<int> draws{0};
};

class FixtureFore : public CForeDialogBase {
public:
    FixtureFore(CWnd* parent, FixtureOptions options);

    FixtureButton m_minimize;
    FixtureButton m_close;
    std::atomic<int> minimizeClicks{0};
    std::atomic<int> closeClicks{0};
    std::atomic<int> oks{0};
    std::atomic<int> cancels{0};

protected:
    void DoDataExchange(CDataExchange* exchange) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnMinimizeClicked() { ++minimizeClicks; }
    void OnCloseClicked() { ++closeClicks; }

    FixtureOptions m_options;

    DECLARE_MESSAGE_MAP()
};

class FixtureBack : public CBackDialogBase {
public:
    explicit FixtureBack(FixtureOptions options = {}) : m_options(options) {}
    CForeDialogBase* CreateForeDialog() override { return new FixtureFore(this, m_options); }
    FixtureFore* Fore() const { return static_cast<FixtureFore*>(m_pForeDialog); }

    // Presses that reached the back window (and started its drag).
    std::atomic<int> presses{0};

protected:
    void OnLButtonDown(UINT flags, CPoint point) {
        CBackDialogBase::OnLButtonDown(flags, point);
        ++presses;
    }

    FixtureOptions m_options;

    DECLARE_MESSAGE_MAP()
};

} // namespace vptest
