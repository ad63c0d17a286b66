// The browser control as the layer hosts it: its placement, its events to the program,
// and the one rule of start-up it follows: the engine is opened after the first frame
// (its libraries start loading on a worker as that frame goes out). Until then a
// control is a placeholder that keeps what it is asked, in order.
#include "platform/app.h"
#include "platform/gtk/browser/engine.h"
#include "platform/gtk/browser_libraries.h"
#include "platform/gtk/browser_sandbox.h"
#include "platform/gtk/canvas.h"
#include "platform/gtk/input.h"
#include "platform/gtk/layered.h"
#include "platform/gtk/placement.h"
#include "platform/gtk/window_impl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <glib.h>

namespace vp {

// The engine's file, beside the program in the build tree and in the private library
// folder where it is installed. Never from the environment or a setting: whoever could
// set one would choose the code the program runs. A test build may name another file.
extern const char kBrowserEngineFile[];
__attribute__((weak)) extern const char kBrowserEngineFile[] = "veilpane-browser.so";

namespace {

using namespace browser;

constexpr const char* kWebBrowserClassId = "{8856F961-340A-11D0-A96B-00C04FD705A2}";

Engine* g_engine = nullptr;
bool g_engineFailed = false;
// The window whose first frame placeholders wait for, and whether they become views at
// the next idle.
WindowImpl* g_firstFrameOf = nullptr;
bool g_scheduled = false;

void CannotOpen(const std::string& path, const char* why) {
    std::fprintf(stderr,
                 "veilpane: the browser engine %s cannot be opened (%s); the launcher shows no "
                 "pages. Reinstall Veilpane to repair it.\n",
                 path.c_str(), why);
}

// The loader maps what the file's header promises: a cut-off file would fault the
// program when it is touched, so what is missing is found first.
const char* WhyNotWhole(const std::string& path) {
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &bytes, &size, nullptr))
        return "it cannot be read";
    const char* why = nullptr;
    Elf64_Ehdr header;
    if (size < sizeof header || std::memcmp(bytes, ELFMAG, SELFMAG) != 0) {
        why = "it is not a shared object";
    } else {
        std::memcpy(&header, bytes, sizeof header);
        if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) ||
            header.e_phoff + guint64(header.e_phnum) * sizeof(Elf64_Phdr) > size)
            why = "it is not a whole shared object";
        for (int i = 0; !why && i < header.e_phnum; ++i) {
            Elf64_Phdr segment;
            std::memcpy(&segment, bytes + header.e_phoff + i * sizeof segment, sizeof segment);
            if (segment.p_offset + segment.p_filesz > size)
                why = "it is cut short";
        }
    }
    g_free(bytes);
    return why;
}

// What the player answered a game host's asking, kept beside its zoom.
constexpr const char16_t* kPermissionsSection = u"permissions";

CString PermissionKey(const char* host, const char* what) {
    return CString::FromUtf8(std::string(host) + "." + what);
}

int Permission(const char* host, const char* what) {
    if (!AfxGetApp())
        return -1;
    int answer =
        int(AfxGetApp()->GetProfileInt(kPermissionsSection, PermissionKey(host, what), -1));
    // A value edited to anything else is not an answer.
    return answer == 0 || answer == 1 ? answer : -1;
}

void RememberPermission(const char* host, const char* what, bool allowed) {
    if (AfxGetApp())
        AfxGetApp()->WriteProfileInt(kPermissionsSection, PermissionKey(host, what), allowed);
}

// On the main thread: WebKit's libraries set up GTK types as they load.
Engine* OpenEngine() {
    FinishLoadingEngineLibraries();
    static const Host host{WhyNoSandbox, Permission, RememberPermission};
    char* program = g_file_read_link("/proc/self/exe", nullptr);
    char* folder = g_path_get_dirname(program ? program : "/");
    g_free(program);
    std::string beside = std::string(folder) + "/" + kBrowserEngineFile;
    std::string installed =
        std::string(folder) + "/" VEILPANE_ENGINE_FOLDER "/" + kBrowserEngineFile;
    g_free(folder);
    const std::string& path = g_file_test(beside.c_str(), G_FILE_TEST_EXISTS) ? beside : installed;
    if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) {
        CannotOpen(beside + " or " + installed, "it is missing");
        return nullptr;
    }
    if (const char* why = WhyNotWhole(path)) {
        CannotOpen(path, why);
        return nullptr;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        CannotOpen(path, dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(module, kEntryPoint));
    if (!entry) {
        CannotOpen(path, "it is not Veilpane's browser engine");
        dlclose(module);
        return nullptr;
    }
    // Kept for the program's life: its views and handlers live as long.
    return entry(&host);
}

// One call the control was asked for before its view was there, with its arguments
// copied: strings and what by-reference arguments pointed at.
class Call {
public:
    Call(DISPID member, WORD flags, const DISPPARAMS* params) : m_member(member), m_flags(flags) {
        UINT count = params ? params->cArgs : 0;
        m_args.resize(count);
        m_targets.resize(count);
        for (UINT i = 0; i < count; ++i) {
            const VARIANT& arg = params->rgvarg[i];
            if (arg.vt == (VT_VARIANT | VT_BYREF) && arg.pvarVal) {
                m_targets[i] = Copy(*arg.pvarVal);
                m_args[i].vt = VT_VARIANT | VT_BYREF;
                m_args[i].pvarVal = &m_targets[i];
            } else {
                m_args[i] = Copy(arg);
            }
        }
    }
    Call(Call&&) = default;
    ~Call() {
        for (VARIANT& v : m_args)
            VariantClear(&v);
        for (VARIANT& v : m_targets)
            VariantClear(&v);
    }
    void Replay(IDispatch* control) {
        InvokeWithArguments(control, m_member, m_flags, m_args, nullptr);
    }
    const VARIANT* Argument(UINT fromLast) const {
        return fromLast < m_args.size() ? &m_args[m_args.size() - 1 - fromLast] : nullptr;
    }
    DISPID Member() const { return m_member; }

private:
    static VARIANT Copy(const VARIANT& from) {
        VARIANT to;
        if (from.vt == VT_BSTR) {
            to.vt = VT_BSTR;
            to.bstrVal = SysAllocString(from.bstrVal);
        } else if (from.vt == VT_I4 || from.vt == VT_BOOL) {
            to = from;
        }
        return to;
    }
    DISPID m_member;
    WORD m_flags;
    std::vector<VARIANT> m_args;
    std::vector<VARIANT> m_targets;
};

class HostedBrowser;
std::vector<HostedBrowser*> g_placeholders;

class HostedBrowser final : public Object<IDispatch>, public Site {
public:
    HostedBrowser(WindowImpl* impl, bool mayAutoplay) : m_impl(impl), m_mayAutoplay(mayAutoplay) {}

    HRESULT Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) override;

    bool Fire(DISPID event, const char* uri) override;
    bool InColorKeyedWindow() const override { return !m_impl || IsColorKeyed(m_impl->TopLevel()); }

    void ConnectTo(GtkWidget* widget);
    void DrawWhite(GtkWidget* placeholder);
    // The engine is open: the real view takes the placeholder's place.
    void BecomeView(Engine& engine);
    // The first page a placeholder was asked for.
    std::string FirstAddress() const;

private:
    ~HostedBrowser() = default;
    void Place(int x, int y, int cx, int cy, UINT flags) {
        SetGeometry(m_impl, x, y, cx, cy, flags | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    static void OnDestroyed(GtkWidget*, gpointer data);

    WindowImpl* m_impl;
    bool m_mayAutoplay;
    IDispatch* m_view = nullptr;
    std::vector<Call> m_pending;
    Signals m_signals{this};
};

long IntArgument(DISPPARAMS* params) {
    return params && params->cArgs > 0 && params->rgvarg[0].vt == VT_I4 ? params->rgvarg[0].lVal
                                                                        : 0;
}

HRESULT HostedBrowser::Invoke(DISPID member, WORD flags, DISPPARAMS* params, VARIANT* result) {
    if (!m_impl)
        return E_FAIL;
    // Placement is the layer's, view or not.
    switch (member) {
    case kLeft:
        Place(int(IntArgument(params)), m_impl->y, 0, 0, SWP_NOSIZE);
        return S_OK;
    case kTop:
        Place(m_impl->x, int(IntArgument(params)), 0, 0, SWP_NOSIZE);
        return S_OK;
    case kWidth:
        Place(0, 0, int(IntArgument(params)), m_impl->cy, SWP_NOMOVE);
        return S_OK;
    case kHeight:
        Place(0, 0, m_impl->cx, int(IntArgument(params)), SWP_NOMOVE);
        return S_OK;
    default:
        break;
    }
    if (m_view)
        return m_view->Invoke(member, flags, params, result);
    // No page yet, so no document.
    if (flags & DISPATCH_PROPERTYGET) {
        if (!result)
            return E_INVALIDARG;
        result->vt = VT_DISPATCH;
        result->pdispVal = nullptr;
        return S_OK;
    }
    // A page not there yet has no unload handler to run: it may close.
    if (member == kExecWB && params && params->cArgs == 4 && params->rgvarg[3].vt == VT_I4 &&
        params->rgvarg[3].lVal == OLECMDID_ONUNLOAD)
        return S_OK;
    m_pending.emplace_back(member, flags, params);
    return S_OK;
}

// Offers the event to the wrapper's table with the control's number, then the dialog's.
bool HostedBrowser::Fire(DISPID event, const char* uri) {
    if (!m_impl || !IsLive(m_impl))
        return false;
    AddRef();
    BSTR address = SysAllocString(CString::FromUtf8(uri ? uri : ""));
    VARIANT url;
    url.vt = VT_BSTR;
    url.bstrVal = address;
    VARIANT empty[4];
    BOOL cancel = FALSE;
    // Arguments in reverse order.
    VARIANT args[7];
    UINT count = 0;
    auto byRef = [](VARIANT* target) {
        VARIANT v;
        v.vt = VT_VARIANT | VT_BYREF;
        v.pvarVal = target;
        return v;
    };
    if (event == kBeforeNavigate2) {
        args[0].vt = VT_BOOL | VT_BYREF;
        args[0].pboolVal = &cancel;
        for (int i = 0; i < 4; ++i)
            args[1 + i] = byRef(&empty[3 - i]);
        args[5] = byRef(&url);
        args[6].vt = VT_DISPATCH;
        args[6].pdispVal = this;
        count = 7;
    } else {
        args[0] = byRef(&url);
        args[1].vt = VT_DISPATCH;
        args[1].pdispVal = this;
        count = 2;
    }
    DISPPARAMS params;
    params.rgvarg = args;
    params.cArgs = count;
    WindowImpl* impl = m_impl;
    UINT id = impl->id;
    if (impl->wnd && !impl->wnd->OnEvent(id, event, &params) && IsLive(impl) && impl->parent &&
        impl->parent->wnd)
        impl->parent->wnd->OnEvent(id, event, &params);
    SysFreeString(address);
    Release();
    return cancel != FALSE;
}

std::string HostedBrowser::FirstAddress() const {
    for (const Call& call : m_pending) {
        const VARIANT* uri = call.Argument(0);
        if (call.Member() == kNavigate && uri && uri->vt == VT_BSTR)
            return CString(uri->bstrVal).ToUtf8();
    }
    return {};
}

void HostedBrowser::OnDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<HostedBrowser*>(data);
    g_placeholders.erase(std::remove(g_placeholders.begin(), g_placeholders.end(), self),
                         g_placeholders.end());
    self->m_impl = nullptr;
    self->m_pending.clear();
    if (self->m_view)
        self->m_view->Release();
    self->m_view = nullptr;
    self->Release();
}

// Until the engine is there: the white the view shows before its first page.
gboolean DrawPlaceholder(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    return TRUE;
}

void HostedBrowser::DrawWhite(GtkWidget* placeholder) {
    m_signals.Connect(placeholder, "draw", G_CALLBACK(DrawPlaceholder));
}

void HostedBrowser::ConnectTo(GtkWidget* widget) {
    m_signals.Connect(widget, "destroy", G_CALLBACK(OnDestroyed));
}

void HostedBrowser::BecomeView(Engine& engine) {
    GtkWidget* widget = engine.CreateView(*this, m_mayAutoplay, &m_view);
    if (!widget) {
        std::fprintf(stderr, "veilpane: the browser control could not be created\n");
        return;
    }
    // The page is requested before the view is put in place and realised.
    std::vector<Call> pending = std::move(m_pending);
    for (Call& call : pending)
        call.Replay(m_view);

    GtkWidget* placeholder = m_impl->widget;
    bool focused = gtk_widget_is_focus(placeholder);
    bool sensitive = gtk_widget_get_sensitive(placeholder);
    // What the layer and we connected to the placeholder goes with it.
    m_impl->signals.DisconnectAll();
    m_signals.DisconnectAll();
    g_object_set_data(G_OBJECT(placeholder), "vp-window", nullptr);
    gtk_widget_destroy(placeholder);
    g_object_unref(placeholder);

    m_impl->widget = widget;
    g_object_ref_sink(widget);
    g_object_set_data(G_OBJECT(widget), "vp-window", m_impl);
    gtk_widget_set_size_request(widget, m_impl->cx, m_impl->cy);
    gtk_widget_set_sensitive(widget, sensitive);
    canvas_put(m_impl->parent->canvas, widget, m_impl->x, m_impl->y);
    gtk_widget_set_visible(widget, (m_impl->style & WS_VISIBLE) != 0);
    ConnectTo(widget);
    ConnectInput(m_impl);
    if (focused)
        gtk_widget_grab_focus(widget);
}

void OpenEngineForPlaceholders() {
    if (!g_engine && !g_engineFailed) {
        g_engine = OpenEngine();
        g_engineFailed = !g_engine;
    }
    if (!g_engine)
        return;
    std::vector<HostedBrowser*> placeholders;
    placeholders.swap(g_placeholders);
    for (HostedBrowser* browser : placeholders) {
        if (std::string uri = browser->FirstAddress(); !uri.empty()) {
            g_engine->Prepare(uri.c_str());
            break;
        }
    }
    for (HostedBrowser* browser : placeholders) {
        browser->AddRef();
        browser->BecomeView(*g_engine);
        browser->Release();
    }
}

} // namespace

WindowImpl* CreateActiveXControl(WindowImpl* dialog, UINT id, const char* classId, int x, int y,
                                 int cx, int cy, DWORD style) {
    if (!classId || std::string(classId) != kWebBrowserClassId) {
        std::fprintf(stderr, "veilpane: control class %s is not available\n",
                     classId ? classId : "(none)");
        return nullptr;
    }
    GtkWidget* placeholder = gtk_drawing_area_new();
    gtk_widget_set_can_focus(placeholder, TRUE);
    WindowImpl* impl = AddChild(dialog, new CWnd, placeholder, id, style, x, y, cx, cy);
    impl->nativeControl = true;
    impl->wantsTab = true;
    // A page in a window of its own, as the game's is, may start its sound on load as
    // games do; one in a window that another owns (the launcher's sign-in) may not.
    auto* browser = new HostedBrowser(impl, !dialog->owner);
    impl->control = browser;
    browser->ConnectTo(placeholder);
    browser->DrawWhite(placeholder);
    ConnectInput(impl);
    g_placeholders.push_back(browser);
    if (!g_firstFrameOf && !g_scheduled)
        OpenEngineForPlaceholders();
    return impl;
}

// Also once the engine is in: a page loading never delays a window's first frame.
void OpenBrowserAfterFirstFrameOf(WindowImpl* topLevel) {
    if (!g_engine && !g_engineFailed)
        StartSandboxProbe();
    g_firstFrameOf = topLevel;
}

void OnTopLevelFrame(WindowImpl* topLevel) {
    if (topLevel != g_firstFrameOf)
        return;
    g_firstFrameOf = nullptr;
    if (!g_engine && !g_engineFailed)
        StartLoadingEngineLibraries();
    if (g_scheduled)
        return;
    g_scheduled = true;
    // After the frame being drawn has gone out.
    g_idle_add(
        [](gpointer) -> gboolean {
            g_scheduled = false;
            OpenEngineForPlaceholders();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

} // namespace vp
