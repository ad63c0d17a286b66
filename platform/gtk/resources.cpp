// Resources: pictures and the icon compiled in with GResource under /res/<type>/<number>.
#include "platform/resources.h"
#include "platform/app.h"
#include "platform/gtk/drawing.h"
#include "platform/gtk/window_impl.h"

#include <gio/gio.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Has no content: its one instance serves as the module handle, and only the address counts.
struct ModuleImpl {};
// Owns one reference to the bytes, the one g_resources_lookup_data hands out. A copy would release
// it twice, so it is held by unique_ptr.
struct ResourceImpl {
    GBytes* bytes;
    ~ResourceImpl() { g_bytes_unref(bytes); }
};
// An icon is its picture and the same drawn at smaller sizes, largest first.
struct IconImpl {
    std::vector<GdkPixbuf*> pictures;
    ~IconImpl() {
        for (GdkPixbuf* picture : pictures)
            g_object_unref(picture);
    }
};

namespace {

ModuleImpl g_module;
// Resources and icons live as long as the process, as in an executable's resource section.
std::map<std::string, std::unique_ptr<ResourceImpl>> g_resources;
std::map<UINT, std::unique_ptr<IconImpl>> g_icons;

// The name is a number carried in a pointer; above 0xFFFF it would be a real string, which has no
// path here and gives an empty one. Number 101 with type PNG becomes /res/PNG/101.
std::string ResourcePath(const char16_t* name, const char16_t* type) {
    auto number = std::uintptr_t(name);
    if (number > 0xFFFF || !type)
        return {};
    std::string path = "/res/";
    // Each UTF-16 unit is cut to one char, so type names have to be ASCII.
    for (const char16_t* p = type; *p; ++p)
        path += char(*p);
    return path + "/" + std::to_string(number);
}

} // namespace

HINSTANCE AfxGetResourceHandle() {
    return &g_module;
}
HINSTANCE AfxGetInstanceHandle() {
    return &g_module;
}

HRSRC FindResource(HMODULE module, const char16_t* name, const char16_t* type) {
    if (module != &g_module)
        return nullptr;
    std::string path = ResourcePath(name, type);
    if (path.empty())
        return nullptr;
    // Asking twice for a resource gives the same handle. A failed lookup is not remembered and is
    // tried again next time.
    auto found = g_resources.find(path);
    if (found != g_resources.end())
        return found->second.get();
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return nullptr;
    return (g_resources[path] = std::unique_ptr<ResourceImpl>(new ResourceImpl{bytes})).get();
}

// Nothing is left to load: FindResource already holds the bytes, and the same handle goes on to
// LockResource.
HRESDATA LoadResource(HMODULE, HRSRC resource) {
    return resource;
}

// The caller gets a view, not a copy: it must not free it, and it stays valid because g_resources
// keeps the reference.
const void* LockResource(HRESDATA data) {
    return data ? g_bytes_get_data(data->bytes, nullptr) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? DWORD(g_bytes_get_size(resource->bytes)) : 0;
}

namespace {

// The caller owns the picture returned. Null means either no such resource or bytes that do not
// decode.
GdkPixbuf* DecodeIcon(const std::string& path) {
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return nullptr;
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    g_object_unref(stream);
    g_bytes_unref(bytes);
    return pixbuf;
}

} // namespace

HICON CWinApp::LoadIcon(UINT id) const {
    auto found = g_icons.find(id);
    if (found != g_icons.end())
        return found->second.get();
    std::string path = "/res/ICON/" + std::to_string(id);
    GdkPixbuf* picture = DecodeIcon(path);
    // The picture without a size suffix is required, and without it no icon is cached.
    if (!picture)
        return nullptr;
    auto icon = std::make_unique<IconImpl>();
    icon->pictures.push_back(picture);
    // Sizes are optional, and a missing one is skipped: icon 128 tries /res/ICON/128.48, then .32,
    // then .16. The sequence here is what keeps the list in order.
    for (int size : {48, 32, 16}) {
        if (GdkPixbuf* smaller = DecodeIcon(path + "." + std::to_string(size)))
            icon->pictures.push_back(smaller);
    }
    return (g_icons[id] = std::move(icon)).get();
}

namespace vp {
const std::vector<GdkPixbuf*>& PicturesOf(HICON icon) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::vector<GdkPixbuf*> none;
    return icon ? icon->pictures : none;
}

// The program decodes pictures from copies of resource bytes, so they are known by content.
bool UseScaledPicture(std::vector<unsigned char>& bytes, int scale) {
    constexpr const char* kPictures = "/res/PNG/";
    // Null when the folder does not exist; the loop condition and g_strfreev both accept that.
    char** names = g_resources_enumerate_children(kPictures, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    bool replaced = false;
    for (char** name = names; name && *name && !replaced; ++name) {
        // Names with @ are themselves scaled variants, not originals to compare with.
        if (std::strchr(*name, '@'))
            continue;
        std::string path = std::string(kPictures) + *name;
        GBytes* base = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        gsize size = 0;
        const void* data = base ? g_bytes_get_data(base, &size) : nullptr;
        // The sizes are compared first, so memcmp never reads past the shorter of the two.
        if (data && size == bytes.size() && std::memcmp(data, bytes.data(), size) == 0) {
            // For a match with /res/PNG/130 at scale 2 this is /res/PNG/130@2. If there is none,
            // bytes stays as it was and the search goes on.
            std::string scaled = path + "@" + std::to_string(scale);
            if (GBytes* larger = g_resources_lookup_data(scaled.c_str(),
                                                         G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)) {
                auto* from = static_cast<const unsigned char*>(g_bytes_get_data(larger, &size));
                // Copied before the reference to larger is dropped; size now holds the larger
                // picture's length.
                bytes.assign(from, from + size);
                g_bytes_unref(larger);
                replaced = true;
            }
        }
        if (base)
            g_bytes_unref(base);
    }
    g_strfreev(names);
    return replaced;
}
} // namespace vp
