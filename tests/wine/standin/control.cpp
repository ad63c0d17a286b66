// The control as an embedded object: its references, the client site it is given, its
// in-place and UI activation in the site's window, and its one connection point.
#include "control.h"

#include "log.h"

#include <mshtml.h>

namespace standin {

namespace {

// Implements the OLE side of a numbered control that a host embeds, logging the host's main calls
// under that number, which NextId counts up from 1. The host gives a client site and then a verb;
// DoVerb leads to Activate, which agrees with the site on a window and creates the page, and
// UIActivate then makes the control the frame's active object. Deactivate undoes this in reverse
// and is shared by Close and InPlaceDeactivate. The flags m_inPlaceActive and m_uiActive make
// repeated calls harmless. EventPoint holds the host's event sinks and shares the control's
// reference count.
int NextId() {
    static int id = 0;
    return ++id;
}

std::string IidText(REFIID iid) {
    // A GUID in text is 38 characters with its braces, 39 with the terminator, so 40 is enough.
    wchar_t text[40];
    StringFromGUID2(iid, text, 40);
    return Utf8(text);
}

} // namespace

Control::Control() : m_id(NextId()) {
    InterlockedIncrement(&g_objects);
    Log(m_id, "created");
}

// Does not go through Deactivate, so the site is not told of the end from here. After an earlier
// Deactivate the in-place pointers are already null and are not released twice.
Control::~Control() {
    // A host that lets go without deactivating leaves the window to us.
    DestroyPage();
    m_events.ReleaseAll();
    DropDocument();
    if (m_inPlaceSite)
        m_inPlaceSite->Release();
    if (m_frame)
        m_frame->Release();
    if (m_uiWindow)
        m_uiWindow->Release();
    if (m_site)
        m_site->Release();
    Log(m_id, "released");
    InterlockedDecrement(&g_objects);
}

HRESULT Control::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // IUnknown is answered with the same base each time, because COM compares these pointers to
    // tell whether two interfaces belong to one object. The casts matter: each interface has its
    // own table inside the control.
    if (iid == IID_IUnknown || iid == IID_IOleObject)
        *object = static_cast<IOleObject*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceObject)
        *object = static_cast<IOleInPlaceObject*>(this);
    else if (iid == IID_IOleInPlaceActiveObject)
        *object = static_cast<IOleInPlaceActiveObject*>(this);
    else if (iid == IID_IDispatch)
        *object = static_cast<IDispatch*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer*>(this);
    else {
        // IWebBrowser2 too: its members are reached through IDispatch only, so a host
        // that calls them through the table learns it here rather than by a crash.
        *object = nullptr;
        Log(m_id, "QueryInterface %s refused", IidText(iid).c_str());
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG Control::AddRef() {
    return InterlockedIncrement(&m_refs);
}

ULONG Control::Release() {
    // The count is kept in a local, since the control may be deleted before the return.
    LONG left = InterlockedDecrement(&m_refs);
    if (!left)
        delete this;
    return left;
}

HRESULT Control::SetClientSite(IOleClientSite* site) {
    Log(m_id, "SetClientSite %s", site ? "set" : "null");
    // The new site is referenced before the old one is released, so being given the same site
    // again cannot drop its last reference in between.
    if (site)
        site->AddRef();
    if (m_site)
        m_site->Release();
    m_site = site;
    return S_OK;
}

HRESULT Control::GetClientSite(IOleClientSite** site) {
    if (!site)
        return E_POINTER;
    *site = m_site;
    // Without a site the call still succeeds and hands back null.
    if (m_site)
        m_site->AddRef();
    return S_OK;
}

HRESULT Control::Close(DWORD) {
    Log(m_id, "Close");
    // The client site is kept, so a later DoVerb can activate the control again.
    Deactivate();
    return S_OK;
}

HRESULT Control::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) {
    Log(m_id, "DoVerb %ld", verb);
    // A site passed with the verb is taken only when SetClientSite has given none; it never
    // replaces one.
    if (site && !m_site) {
        site->AddRef();
        m_site = site;
    }
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE: {
        HRESULT hr = Activate(parent, rect);
        // OLEIVERB_INPLACEACTIVATE leaves the window's visibility as Activate left it; the other
        // two verbs show it.
        if (SUCCEEDED(hr) && verb != OLEIVERB_INPLACEACTIVATE)
            ShowWindow(m_window, SW_SHOW);
        return hr;
    }
    case OLEIVERB_UIACTIVATE: {
        HRESULT hr = Activate(parent, rect);
        if (FAILED(hr))
            return hr;
        UIActivate();
        // Focus that is already in some part of the control stays there, so activation does not
        // pull it away from a child.
        if (m_window && PartOf(GetFocus()) == Part::None)
            SetFocus(m_window);
        return S_OK;
    }
    case OLEIVERB_HIDE:
        if (m_window)
            ShowWindow(m_window, SW_HIDE);
        return S_OK;
    default:
        // This is a success code, so a host that checks with FAILED carries on after an unknown
        // verb.
        return OLEOBJ_S_INVALIDVERB;
    }
}

HRESULT Control::GetUserClassID(CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_WebBrowser;
    return S_OK;
}

HRESULT Control::SetExtent(DWORD, SIZEL* size) {
    if (!size)
        return E_POINTER;
    // Only remembered for GetExtent. The window's size comes from the rectangles given to Activate
    // and Place.
    m_extent = *size;
    return S_OK;
}

HRESULT Control::GetExtent(DWORD, SIZEL* size) {
    if (!size)
        return E_POINTER;
    *size = m_extent;
    return S_OK;
}

HRESULT Control::GetMiscStatus(DWORD, DWORD* status) {
    if (!status)
        return E_POINTER;
    *status = OLEMISC_SETCLIENTSITEFIRST | OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_INSIDEOUT |
              OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE;
    return S_OK;
}

HRESULT Control::GetWindow(HWND* window) {
    if (!window)
        return E_POINTER;
    *window = m_window;
    return m_window ? S_OK : E_FAIL;
}

// In place in the window the site names, where the site says.
HRESULT Control::Activate(HWND parent, LPCRECT rect) {
    // A second activation does not go through the site again; it only moves the window if a
    // rectangle is given.
    if (m_inPlaceActive) {
        if (rect)
            Place(*rect);
        return S_OK;
    }
    if (!m_site)
        return E_UNEXPECTED;
    // The reference obtained here is released on each failure path below and handed to
    // m_inPlaceSite on success.
    IOleInPlaceSite* site = nullptr;
    if (FAILED(m_site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site)))) {
        Log(m_id, "no in-place site");
        return E_NOINTERFACE;
    }
    // S_FALSE means no but counts as success, so the answer is compared with S_OK rather than
    // tested with FAILED.
    if (site->CanInPlaceActivate() != S_OK) {
        Log(m_id, "CanInPlaceActivate refused");
        site->Release();
        return E_FAIL;
    }
    site->OnInPlaceActivate();
    HWND window = nullptr;
    // The window named in the verb serves only when the site gives none.
    if (FAILED(site->GetWindow(&window)) || !window)
        window = parent;
    RECT position{}, clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    // On success the site's position is used and rect is ignored; the frame and the UI window
    // arrive with references that the control must release. On failure both pointers are cleared,
    // so that nothing later calls or releases them.
    if (FAILED(site->GetWindowContext(&m_frame, &m_uiWindow, &position, &clip, &info))) {
        m_frame = nullptr;
        m_uiWindow = nullptr;
        if (rect)
            position = *rect;
    }
    if (!CreatePage(window, position)) {
        Log(m_id, "no window in 0x%lx", static_cast<unsigned long>(UINT_PTR(window)));
        // The site has already heard OnInPlaceActivate, so it is told of the end as well, and the
        // references just taken are given back. m_inPlaceActive is still false, so a later verb
        // can try again.
        if (m_frame)
            m_frame->Release();
        if (m_uiWindow)
            m_uiWindow->Release();
        m_frame = nullptr;
        m_uiWindow = nullptr;
        site->OnInPlaceDeactivate();
        site->Release();
        return E_FAIL;
    }
    // Set together with m_inPlaceActive, so while the control is active in place this pointer is
    // not null; Deactivate relies on that.
    m_inPlaceSite = site;
    m_inPlaceActive = true;
    return S_OK;
}

// As the real control does when it takes the focus: the frame learns which object is
// active, to hand it keys.
void Control::UIActivate() {
    if (m_uiActive || !m_inPlaceSite)
        return;
    // Set before the calls out, so that a host which comes back here from one of them finds the
    // work done.
    m_uiActive = true;
    Log(m_id, "UIActivate");
    m_inPlaceSite->OnUIActivate();
    if (m_frame)
        m_frame->SetActiveObject(this, L"Stand-in browser");
    if (m_uiWindow)
        m_uiWindow->SetActiveObject(this, L"Stand-in browser");
}

HRESULT Control::UIDeactivate() {
    Log(m_id, "UIDeactivate");
    DeactivateUI();
    return S_OK;
}

// What the host's calls and Close do, without logging a call the host did not make.
void Control::DeactivateUI() {
    // Nothing is sent unless UIActivate ran before, so the site gets one OnUIDeactivate for each
    // OnUIActivate.
    if (!m_uiActive)
        return;
    m_uiActive = false;
    if (m_uiWindow)
        m_uiWindow->SetActiveObject(nullptr, nullptr);
    if (m_frame)
        m_frame->SetActiveObject(nullptr, nullptr);
    if (m_inPlaceSite)
        m_inPlaceSite->OnUIDeactivate(FALSE);
}

HRESULT Control::InPlaceDeactivate() {
    Log(m_id, "InPlaceDeactivate");
    Deactivate();
    return S_OK;
}

void Control::Deactivate() {
    if (!m_inPlaceActive)
        return;
    // Comes first because it still needs the frame, the UI window and the site, which are let go
    // below.
    DeactivateUI();
    m_inPlaceActive = false;
    // What was still to come of a navigation no longer comes.
    ++m_serial;
    m_jobs.clear();
    DestroyPage();
    if (m_frame)
        m_frame->Release();
    if (m_uiWindow)
        m_uiWindow->Release();
    m_frame = nullptr;
    m_uiWindow = nullptr;
    // The member is cleared before the site is told, so if the host calls back during
    // OnInPlaceDeactivate it finds the control fully inactive. The local keeps the reference until
    // the call is over.
    IOleInPlaceSite* site = m_inPlaceSite;
    m_inPlaceSite = nullptr;
    site->OnInPlaceDeactivate();
    site->Release();
}

HRESULT Control::SetObjectRects(LPCRECT position, LPCRECT) {
    if (!position)
        return E_POINTER;
    Place(*position);
    return S_OK;
}

void Control::Place(const RECT& rect) {
    // Remembered even without a window, so TellSitePlace has a place to report.
    m_rect = rect;
    // The API wants a width and a height: left 10 and right 110 give 100. The flags keep the
    // window's order among its siblings and do not activate it.
    if (m_window)
        SetWindowPos(m_window, nullptr, rect.left, rect.top, rect.right - rect.left,
                     rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LogPlace();
}

// A put of Left and the others: the site is asked for the new place.
void Control::TellSitePlace() {
    // Both ways of finding the site end with one reference held here, so the single Release below
    // fits either. It also keeps the site alive if the host deactivates the control during
    // OnPosRectChange.
    IOleInPlaceSite* site = m_inPlaceSite;
    if (site)
        site->AddRef();
    else if (!m_site ||
             FAILED(m_site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site))))
        return;
    site->OnPosRectChange(&m_rect);
    site->Release();
}

HRESULT Control::TranslateAccelerator(LPMSG msg) {
    if (!msg)
        return E_POINTER;
    // S_OK tells the host that the key was used and must not be handled further. The log prints
    // message and key in hexadecimal, so Tab pressed reads 0100 09.
    HRESULT answer = Accelerator(*msg);
    Log(m_id, "TranslateAccelerator %04x %02x %s", msg->message, unsigned(msg->wParam),
        answer == S_OK ? "S_OK" : "S_FALSE");
    return answer;
}

HRESULT Control::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (iid != DIID_DWebBrowserEvents2) {
        Log(m_id, "FindConnectionPoint %s refused", IidText(iid).c_str());
        return CONNECT_E_NOCONNECTION;
    }
    *point = &m_events;
    // The point is part of the control, so this reference counts on the control and keeps both
    // alive.
    m_events.AddRef();
    return S_OK;
}

HRESULT EventPoint::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG EventPoint::AddRef() {
    // The point has no count of its own: a host that holds only the point still holds the whole
    // control.
    return static_cast<IOleObject*>(m_owner)->AddRef();
}

ULONG EventPoint::Release() {
    return static_cast<IOleObject*>(m_owner)->Release();
}

HRESULT EventPoint::GetConnectionInterface(IID* iid) {
    if (!iid)
        return E_POINTER;
    *iid = DIID_DWebBrowserEvents2;
    return S_OK;
}

HRESULT EventPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container)
        return E_POINTER;
    *container = m_owner;
    // Adds to the control's count, which is the right one for the container pointer being
    // returned.
    AddRef();
    return S_OK;
}

HRESULT EventPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!sink || !cookie)
        return E_POINTER;
    IDispatch* events = nullptr;
    // A sink may answer to the events interface itself or only to plain IDispatch; either will do,
    // since events are sent through IDispatch. The reference from the query that succeeds is kept
    // in m_sinks until Unadvise or ReleaseAll.
    if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&events))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events)))) {
        Log(m_owner->Id(), "Advise refused");
        return CONNECT_E_CANNOTCONNECT;
    }
    *cookie = m_nextCookie++;
    m_sinks[*cookie] = events;
    Log(m_owner->Id(), "Advise %lu", *cookie);
    return S_OK;
}

HRESULT EventPoint::Unadvise(DWORD cookie) {
    auto it = m_sinks.find(cookie);
    if (it == m_sinks.end()) {
        Log(m_owner->Id(), "Unadvise %lu unknown", cookie);
        return CONNECT_E_NOCONNECTION;
    }
    Log(m_owner->Id(), "Unadvise %lu", cookie);
    // The entry is removed before the sink is released, because that release can run the host's
    // code, which might call back into this map.
    IDispatch* sink = it->second;
    m_sinks.erase(it);
    sink->Release();
    return S_OK;
}

HRESULT EventPoint::EnumConnections(IEnumConnections**) {
    return E_NOTIMPL;
}

// Returns a copy with a reference on each sink, so a handler may call Unadvise while events are
// being sent without upsetting the loop or losing its sink. The caller must release every pointer
// it gets.
std::vector<IDispatch*> EventPoint::Sinks() const {
    std::vector<IDispatch*> sinks;
    for (const auto& [cookie, sink] : m_sinks) {
        sink->AddRef();
        sinks.push_back(sink);
    }
    return sinks;
}

void EventPoint::ReleaseAll() {
    for (const auto& [cookie, sink] : m_sinks)
        sink->Release();
    m_sinks.clear();
}

} // namespace standin
