// Device contexts, bitmaps and brushes.
#pragma once

#include "platform/types.h"

// Callers only hold pointers to these structures. Bitmap and brush handles are one and the same
// type, so the compiler does not catch a mix-up.
struct DeviceContext;
using HDC = DeviceContext*;
struct GdiObject;
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HBRUSH = GdiObject*;
struct WindowImpl;

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize = 0;
    LONG biWidth = 0;
    // Positive for rows stored bottom-up, negative for top-down.
    LONG biHeight = 0;
    WORD biPlanes = 0;
    WORD biBitCount = 0;
    DWORD biCompression = 0;
    DWORD biSizeImage = 0;
    LONG biXPelsPerMeter = 0;
    LONG biYPelsPerMeter = 0;
    DWORD biClrUsed = 0;
    DWORD biClrImportant = 0;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
};

// A context from GetDC goes back through ReleaseDC, one from CreateCompatibleDC through DeleteDC.
HDC GetDC(WindowImpl* hwnd);
int ReleaseDC(WindowImpl* hwnd, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Only 32-bit top-down or bottom-up bitmaps; the bits are premultiplied BGRA.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, void* section,
                         DWORD offset);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF color);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);

class CDC {
public:
    HDC m_hDC = nullptr;
    static CDC* FromHandle(HDC dc);
    HDC GetSafeHdc() const { return m_hDC; }
};

// Owns its brush; a copy would delete the same handle twice, so copying is ruled out.
class CBrush {
public:
    CBrush() = default;
    // Also runs for a brush that was not created, passing null.
    ~CBrush() { DeleteObject(m_hObject); }
    CBrush(const CBrush&) = delete;
    CBrush& operator=(const CBrush&) = delete;
    BOOL CreateSolidBrush(COLORREF color) {
        // A second call keeps the first brush, whose handle would otherwise be lost.
        if (m_hObject)
            return FALSE;
        // The :: picks the global function; without it the method would call itself.
        m_hObject = ::CreateSolidBrush(color);
        return m_hObject != nullptr;
    }
    operator HBRUSH() const { return m_hObject; }
    HBRUSH GetSafeHandle() const { return m_hObject; }

private:
    HBRUSH m_hObject = nullptr;
};
