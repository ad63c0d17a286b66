// The DLL's side of COM: the one class it serves, and when it may be unloaded (not
// while a page window, whose procedure is here, or its clipboard text is alive).
#include "control.h"

#include <exdisp.h>

namespace standin {

HINSTANCE g_module = nullptr;
LONG g_objects = 0;

namespace {

LONG g_locks = 0;

class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IID_IClassFactory) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* control = new Control;
        HRESULT hr = control->QueryInterface(iid, object);
        static_cast<IOleObject*>(control)->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            InterlockedIncrement(&g_locks);
        else
            InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

Factory g_factory;

} // namespace

} // namespace standin

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        standin::g_module = instance;
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // A later load may be elsewhere: the class must not keep this one's procedure.
        UnregisterClassW(standin::kPageClass, instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_WebBrowser)
        return CLASS_E_CLASSNOTAVAILABLE;
    return standin::g_factory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow() {
    return standin::g_objects == 0 && standin::g_locks == 0 ? S_OK : S_FALSE;
}
