// A stand-in for the system's WebBrowser control, for hosts under a Wine that has no
// HTML engine: an in-place object whose "page" is a window with a sign-in form, which
// fires the browser's events as a scripted page would and logs what its host does.
#pragma once

#include <windows.h>

#include <exdisp.h>
#include <ocidl.h>
#include <oleidl.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace standin {

extern HINSTANCE g_module;
// Live objects of the module, for DllCanUnloadNow.
extern LONG g_objects;
// The page window's class, registered by the first page.
extern const wchar_t kPageClass[];

class Control;

// The one connection point, for DWebBrowserEvents2. Apart from the control only because
// IConnectionPoint's Advise and Unadvise would collide with IOleObject's.
class EventPoint final : public IConnectionPoint {
public:
    explicit EventPoint(Control* owner) : m_owner(owner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** c) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** e) override;

    // The sinks now, each with a reference for the caller to drop.
    std::vector<IDispatch*> Sinks() const;
    void ReleaseAll();

private:
    Control* m_owner;
    std::map<DWORD, IDispatch*> m_sinks;
    DWORD m_nextCookie = 1;
};

// The parts of the page, in the order Tab visits them.
enum class Part { Account, Password, Button, Page, None };

class Control final : public IOleObject,
                      public IOleInPlaceObject,
                      public IOleInPlaceActiveObject,
                      public IDispatch,
                      public IConnectionPointContainer {
public:
    Control();

    int Id() const { return m_id; }
    // The host wrote a page of its own into the document and closed it.
    void Written(const std::wstring& html);

    // IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IOleObject.
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent,
                                     LPCRECT rect) override;
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL* size) override;
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return OLE_E_NOCONNECTION; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override;
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleWindow, for the in-place object and the active object.
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IOleInPlaceObject.
    HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
    HRESULT STDMETHODCALLTYPE UIDeactivate() override;
    HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT position, LPCRECT clip) override;
    HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override { return E_NOTIMPL; }

    // IOleInPlaceActiveObject.
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
    HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override {
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override { return S_OK; }

    // IDispatch: the members of IWebBrowser2 that hosts call, by number.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO*, UINT*) override;

    // IConnectionPointContainer.
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

private:
    ~Control();

    // A reference for the length of a call in which a sink or the host may let go of
    // the control; none while it is being deleted.
    struct Keep {
        explicit Keep(Control* control) : self(control), held(control->m_refs > 0) {
            if (held)
                self->AddRef();
        }
        ~Keep() {
            if (held)
                self->Release();
        }
        Keep(const Keep&) = delete;
        Keep& operator=(const Keep&) = delete;
        Control* self;
        bool held;
    };

    // Embedding (control.cpp).
    HRESULT Activate(HWND parent, LPCRECT rect);
    void UIActivate();
    void DeactivateUI();
    void Deactivate();
    void Place(const RECT& rect);
    void TellSitePlace();

    // Navigation and events (navigation.cpp).
    HRESULT Navigate(DISPPARAMS* params);
    HRESULT PutPlace(DISPID member, DISPPARAMS* params);
    HRESULT ExecWB(DISPPARAMS* params, VARIANT* result);
    void Go(const std::wstring& url);
    void Arrive(unsigned serial, const std::wstring& url, bool fromHistory);
    void Show(unsigned serial, const std::wstring& url, bool error);
    void DropDocument();
    void OfferNewWindow(unsigned serial, const std::wstring& url);
    void Move(int step);
    void Fire(DISPID event, VARIANT* args, UINT count);
    bool BeforeNavigate2(const std::wstring& url);
    bool NavigateError(const std::wstring& url, LONG status);
    void Completed(DISPID event, const std::wstring& url);
    // Runs a job from the message loop, one a message, as the real control's events come.
    void Later(std::function<void()> job);
    void RunJob();

    // The page window (page.cpp).
    bool CreatePage(HWND parent, const RECT& rect);
    void DestroyPage();
    void ShowParts(bool show);
    void LogPlace();
    Part PartOf(HWND window) const;
    HWND PartWindow(Part part) const;
    HRESULT Accelerator(const MSG& msg);
    void MoveFocus(bool back);
    void Submit();
    void Copy(Part part);
    void Paste(Part part);
    std::wstring Text(Part part) const;
    void LogKey(UINT message, WPARAM key, Part part);
    void LogMouse(UINT message, Part part);
    static LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK PartProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
    LRESULT OnPageMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnPartMessage(Part part, HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    LONG m_refs = 1;
    int m_id;
    EventPoint m_events{this};

    IOleClientSite* m_site = nullptr;
    IOleInPlaceSite* m_inPlaceSite = nullptr;
    IOleInPlaceFrame* m_frame = nullptr;
    IOleInPlaceUIWindow* m_uiWindow = nullptr;
    bool m_inPlaceActive = false;
    bool m_uiActive = false;
    RECT m_rect{};
    SIZEL m_extent{};

    HWND m_window = nullptr;
    HWND m_parts[3]{};
    bool m_partsShown = false;

    // The page: its address, whether it is the error page, the history and its place in it.
    std::wstring m_url;
    bool m_errorPage = false;
    // The title of what the host wrote into the document, when it did.
    std::wstring m_written;
    std::vector<std::wstring> m_history;
    size_t m_current = 0;
    // A newer navigation abandons what is still to come of an older one.
    unsigned m_serial = 0;
    std::map<std::wstring, int> m_failures;
    std::deque<std::function<void()>> m_jobs;

    bool m_silent = false;
    LONG m_zoom = 100;
    // The page's document, made when it is first asked for.
    IDispatch* m_document = nullptr;
    // The Enter that TranslateAccelerator took, should the host hand it on as well.
    DWORD m_enterTime = 0;
    LPARAM m_enterKey = 0;
};

// A page's document (document.cpp), and its leaving the control that made it, which
// its host may outlive.
IDispatch* NewDocument(Control* owner);
void OrphanDocument(IDispatch* document);

// What the page copies to the OLE clipboard (clipboard.cpp).
IDataObject* NewTextData(int control, const std::wstring& text);

} // namespace standin
