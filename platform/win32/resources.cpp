// Resources: the pictures and the icon in the executable's resource section.
#include "platform/resources.h"
#include "platform/app.h"
#include "platform/win32/window_impl.h"

#include <map>
#include <memory>
#include <string>

// Looks pictures and icons up in the executable once and hands out pointers to the kept records
// from then on. FindResource yields a record, LoadResource passes it through, and LockResource and
// SizeofResource read the address and size from it. A single module object stands for the program,
// and FindResource refuses any other.
struct ModuleImpl {};
struct ResourceImpl {
    const void* data;
    DWORD size;
};

namespace {

ModuleImpl g_module;
// Resources and icons live as long as the process, as the resource section does.
std::map<std::pair<UINT, std::u16string>, ResourceImpl> g_resources;
std::map<UINT, std::unique_ptr<IconImpl>> g_icons;

} // namespace

HINSTANCE AfxGetResourceHandle() {
    return &g_module;
}

HINSTANCE AfxGetInstanceHandle() {
    return &g_module;
}

HRSRC FindResource(HMODULE module, const char16_t* name, const char16_t* type) {
    // The name is a number carried in a pointer; a value above 0xFFFF would be the address of a
    // real string and is refused.
    auto number = std::uintptr_t(name);
    if (module != &g_module || number > 0xFFFF || !type)
        return nullptr;
    auto key = std::make_pair(UINT(number), std::u16string(type));
    if (auto found = g_resources.find(key); found != g_resources.end())
        return &found->second;
    const void* data = nullptr;
    std::uint32_t size = 0;
    if (!native::FindData(UINT(number), type, &data, &size))
        return nullptr;
    // Map entries do not move, so this address stays valid as others are added.
    return &(g_resources[key] = ResourceImpl{data, size});
}

HRESDATA LoadResource(HMODULE, HRSRC resource) {
    return resource;
}

const void* LockResource(HRESDATA data) {
    return data ? data->data : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? resource->size : 0;
}

HICON CWinApp::LoadIcon(UINT id) const {
    if (auto found = g_icons.find(id); found != g_icons.end())
        return found->second.get();
    void* icon = native::IconResource(id);
    // A failed lookup is not kept, so the next call tries again.
    if (!icon)
        return nullptr;
    return (g_icons[id] = std::make_unique<IconImpl>(IconImpl{icon})).get();
}
