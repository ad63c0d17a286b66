// What the page copies: text on the OLE clipboard, rendered only when asked for (at a
// paste, or when the host flushes the clipboard as it ends), which the log shows.
#include "control.h"

#include "log.h"

#include <shlobj.h>

namespace standin {

namespace {

// Offers one string to OLE as a data object with a single format, Unicode text in global memory.
// QueryGetData decides whether a request fits that format, and GetData relies on it before making
// a fresh copy of the string and logging the rendering under the control's number. NewTextData
// returns the object with one reference, which belongs to the caller; the Release that drops the
// last one deletes it. While it lives, the object is counted in g_objects, as the controls are.
FORMATETC TextFormat() {
    return {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

class TextData final : public IDataObject {
public:
    TextData(int control, const std::wstring& text) : m_control(control), m_text(text) {
        InterlockedIncrement(&g_objects);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        // Other interfaces are refused with the pointer cleared, as COM requires, so a caller
        // never reads a stale value.
        if (iid != IID_IUnknown && iid != IID_IDataObject) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object may be gone by the time it is returned.
        LONG left = InterlockedDecrement(&m_refs);
        if (!left)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium)
            return E_POINTER;
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        // Room for the terminating zero as well: with two-byte characters, "ab" takes 6 bytes.
        SIZE_T size = (m_text.size() + 1) * sizeof(wchar_t);
        // Clipboard data in global memory has to be moveable, so the handle must be locked to get
        // an address for the copy.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!memory)
            return E_OUTOFMEMORY;
        memcpy(GlobalLock(memory), m_text.c_str(), size);
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        // With no object named here, whoever receives the medium owns the memory and frees it with
        // ReleaseStgMedium.
        medium->pUnkForRelease = nullptr;
        Log(m_control, "clipboard rendered");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        if (!format)
            return E_POINTER;
        // tymed is a set of flags, so a caller that accepts several media is served as long as
        // global memory is among them.
        return format->cfFormat == CF_UNICODETEXT && (format->tymed & TYMED_HGLOBAL) &&
                       format->dwAspect == DVASPECT_CONTENT
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out)
            out->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        // Only reading is listed, in keeping with SetData, which accepts nothing.
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        FORMATETC text = TextFormat();
        return SHCreateStdEnumFmtEtc(1, &text, formats);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    // Private, so that the object can end only through Release and cannot be put on the stack.
    ~TextData() { InterlockedDecrement(&g_objects); }

    LONG m_refs = 1;
    int m_control;
    std::wstring m_text;
};

} // namespace

IDataObject* NewTextData(int control, const std::wstring& text) {
    return new TextData(control, text);
}

} // namespace standin
