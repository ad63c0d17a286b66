// Every member of IHTMLDocument2 (and IHTMLDocument), answering E_NOTIMPL through
// Missing(): hosts may call a document through its table, and the stand-in's document
// overrides only the few it has a use for.
#pragma once

#include <mshtml.h>

namespace standin {

// The order of the methods in the table comes from the declaration in mshtml.h, so the order of
// the overrides here has no effect on callers. IUnknown, IDispatch and Missing stay pure, which
// leaves them to the derived class. Each override has to stay: with one removed, its slot would be
// pure again, Document would be abstract and NewDocument would not compile. The class holds no
// state.
class DocumentMembers : public IHTMLDocument2 {
public:
    // Declared after the inherited methods, so it gets a slot behind those of IHTMLDocument2 and
    // doesn't shift the table that hosts call through. Its result goes back to the host unchanged.
    // Document logs the name, so a call to get_title leaves "document get_title not implemented"
    // in the log.
    virtual HRESULT Missing(const char* member) = 0;

    // The one member here that IHTMLDocument itself declares. As in the other getters, the out
    // parameter is not written, so a caller has to go by the HRESULT and not by the pointer.
    HRESULT STDMETHODCALLTYPE get_Script(IDispatch**) override { return Missing("get_Script"); }
    HRESULT STDMETHODCALLTYPE get_all(IHTMLElementCollection**) override {
        return Missing("get_all");
    }
    // The body can be had by name through IDispatch but not here: the node behind it answers just
    // IUnknown and IDispatch, so there is no IHTMLElement to return.
    HRESULT STDMETHODCALLTYPE get_body(IHTMLElement**) override { return Missing("get_body"); }
    HRESULT STDMETHODCALLTYPE get_activeElement(IHTMLElement**) override {
        return Missing("get_activeElement");
    }
    HRESULT STDMETHODCALLTYPE get_images(IHTMLElementCollection**) override {
        return Missing("get_images");
    }
    HRESULT STDMETHODCALLTYPE get_applets(IHTMLElementCollection**) override {
        return Missing("get_applets");
    }
    HRESULT STDMETHODCALLTYPE get_links(IHTMLElementCollection**) override {
        return Missing("get_links");
    }
    // The sign-in form is made of windows that belong to the control, so it can't be reached as an
    // HTML form from the document.
    HRESULT STDMETHODCALLTYPE get_forms(IHTMLElementCollection**) override {
        return Missing("get_forms");
    }
    HRESULT STDMETHODCALLTYPE get_anchors(IHTMLElementCollection**) override {
        return Missing("get_anchors");
    }
    // A BSTR passed in stays the caller's under COM's rules, so it is neither kept nor freed here.
    HRESULT STDMETHODCALLTYPE put_title(BSTR) override { return Missing("put_title"); }
    HRESULT STDMETHODCALLTYPE get_title(BSTR*) override { return Missing("get_title"); }
    HRESULT STDMETHODCALLTYPE get_scripts(IHTMLElementCollection**) override {
        return Missing("get_scripts");
    }
    HRESULT STDMETHODCALLTYPE put_designMode(BSTR) override { return Missing("put_designMode"); }
    HRESULT STDMETHODCALLTYPE get_designMode(BSTR*) override { return Missing("get_designMode"); }
    HRESULT STDMETHODCALLTYPE get_selection(IHTMLSelectionObject**) override {
        return Missing("get_selection");
    }
    // A host that polls this for "complete" gets a failure and no state; loading can be followed
    // through the browser's events instead.
    HRESULT STDMETHODCALLTYPE get_readyState(BSTR*) override { return Missing("get_readyState"); }
    HRESULT STDMETHODCALLTYPE get_frames(IHTMLFramesCollection2**) override {
        return Missing("get_frames");
    }
    HRESULT STDMETHODCALLTYPE get_embeds(IHTMLElementCollection**) override {
        return Missing("get_embeds");
    }
    HRESULT STDMETHODCALLTYPE get_plugins(IHTMLElementCollection**) override {
        return Missing("get_plugins");
    }
    // The parameters are unnamed but their types must match the interface. On 32-bit x86 the
    // called method clears the stack under stdcall, here 4 bytes for the object and 16 for the
    // VARIANT, 20 in all.
    HRESULT STDMETHODCALLTYPE put_alinkColor(VARIANT) override { return Missing("put_alinkColor"); }
    HRESULT STDMETHODCALLTYPE get_alinkColor(VARIANT*) override {
        return Missing("get_alinkColor");
    }
    HRESULT STDMETHODCALLTYPE put_bgColor(VARIANT) override { return Missing("put_bgColor"); }
    HRESULT STDMETHODCALLTYPE get_bgColor(VARIANT*) override { return Missing("get_bgColor"); }
    HRESULT STDMETHODCALLTYPE put_fgColor(VARIANT) override { return Missing("put_fgColor"); }
    HRESULT STDMETHODCALLTYPE get_fgColor(VARIANT*) override { return Missing("get_fgColor"); }
    HRESULT STDMETHODCALLTYPE put_linkColor(VARIANT) override { return Missing("put_linkColor"); }
    HRESULT STDMETHODCALLTYPE get_linkColor(VARIANT*) override { return Missing("get_linkColor"); }
    HRESULT STDMETHODCALLTYPE put_vlinkColor(VARIANT) override { return Missing("put_vlinkColor"); }
    HRESULT STDMETHODCALLTYPE get_vlinkColor(VARIANT*) override {
        return Missing("get_vlinkColor");
    }
    // The document keeps no address or referrer of its own; the page's address is held by the
    // control, in m_url.
    HRESULT STDMETHODCALLTYPE get_referrer(BSTR*) override { return Missing("get_referrer"); }
    HRESULT STDMETHODCALLTYPE get_location(IHTMLLocation**) override {
        return Missing("get_location");
    }
    HRESULT STDMETHODCALLTYPE get_lastModified(BSTR*) override {
        return Missing("get_lastModified");
    }
    // Setting the address here starts no navigation, since nothing in this class leads to the
    // control.
    HRESULT STDMETHODCALLTYPE put_URL(BSTR) override { return Missing("put_URL"); }
    HRESULT STDMETHODCALLTYPE get_URL(BSTR*) override { return Missing("get_URL"); }
    HRESULT STDMETHODCALLTYPE put_domain(BSTR) override { return Missing("put_domain"); }
    HRESULT STDMETHODCALLTYPE get_domain(BSTR*) override { return Missing("get_domain"); }
    // Nothing is stored, so a cookie put here can't be read back, and both calls fail alike.
    HRESULT STDMETHODCALLTYPE put_cookie(BSTR) override { return Missing("put_cookie"); }
    HRESULT STDMETHODCALLTYPE get_cookie(BSTR*) override { return Missing("get_cookie"); }
    HRESULT STDMETHODCALLTYPE put_expando(VARIANT_BOOL) override { return Missing("put_expando"); }
    // VARIANT_BOOL is a 16-bit type whose true is -1. On this failure the caller's variable keeps
    // its old value, which must not be taken for an answer.
    HRESULT STDMETHODCALLTYPE get_expando(VARIANT_BOOL*) override { return Missing("get_expando"); }
    HRESULT STDMETHODCALLTYPE put_charset(BSTR) override { return Missing("put_charset"); }
    HRESULT STDMETHODCALLTYPE get_charset(BSTR*) override { return Missing("get_charset"); }
    HRESULT STDMETHODCALLTYPE put_defaultCharset(BSTR) override {
        return Missing("put_defaultCharset");
    }
    HRESULT STDMETHODCALLTYPE get_defaultCharset(BSTR*) override {
        return Missing("get_defaultCharset");
    }
    HRESULT STDMETHODCALLTYPE get_mimeType(BSTR*) override { return Missing("get_mimeType"); }
    // The interface gives the size as text, hence a BSTR and not a number.
    HRESULT STDMETHODCALLTYPE get_fileSize(BSTR*) override { return Missing("get_fileSize"); }
    HRESULT STDMETHODCALLTYPE get_fileCreatedDate(BSTR*) override {
        return Missing("get_fileCreatedDate");
    }
    HRESULT STDMETHODCALLTYPE get_fileModifiedDate(BSTR*) override {
        return Missing("get_fileModifiedDate");
    }
    HRESULT STDMETHODCALLTYPE get_fileUpdatedDate(BSTR*) override {
        return Missing("get_fileUpdatedDate");
    }
    HRESULT STDMETHODCALLTYPE get_security(BSTR*) override { return Missing("get_security"); }
    HRESULT STDMETHODCALLTYPE get_protocol(BSTR*) override { return Missing("get_protocol"); }
    HRESULT STDMETHODCALLTYPE get_nameProp(BSTR*) override { return Missing("get_nameProp"); }
    // Document overrides write, writeln and close, so its hosts don't get these answers; they
    // serve a derived class that leaves the three alone.
    HRESULT STDMETHODCALLTYPE write(SAFEARRAY*) override { return Missing("write"); }
    HRESULT STDMETHODCALLTYPE writeln(SAFEARRAY*) override { return Missing("writeln"); }
    // Stays unimplemented in Document. A host that opens the document first sees this call fail,
    // yet its later write still works, because the text is appended without any open state being
    // checked.
    HRESULT STDMETHODCALLTYPE open(BSTR, VARIANT, VARIANT, VARIANT, IDispatch**) override {
        return Missing("open");
    }
    HRESULT STDMETHODCALLTYPE close() override { return Missing("close"); }
    // Does not empty the text that Document has gathered from earlier writes.
    HRESULT STDMETHODCALLTYPE clear() override { return Missing("clear"); }
    // For this and the other command queries, a failed call is not the same as an answer of false:
    // the VARIANT_BOOL is left unwritten.
    HRESULT STDMETHODCALLTYPE queryCommandSupported(BSTR, VARIANT_BOOL*) override {
        return Missing("queryCommandSupported");
    }
    HRESULT STDMETHODCALLTYPE queryCommandEnabled(BSTR, VARIANT_BOOL*) override {
        return Missing("queryCommandEnabled");
    }
    HRESULT STDMETHODCALLTYPE queryCommandState(BSTR, VARIANT_BOOL*) override {
        return Missing("queryCommandState");
    }
    HRESULT STDMETHODCALLTYPE queryCommandIndeterm(BSTR, VARIANT_BOOL*) override {
        return Missing("queryCommandIndeterm");
    }
    HRESULT STDMETHODCALLTYPE queryCommandText(BSTR, BSTR*) override {
        return Missing("queryCommandText");
    }
    HRESULT STDMETHODCALLTYPE queryCommandValue(BSTR, VARIANT*) override {
        return Missing("queryCommandValue");
    }
    // No editing command runs through the document. The control has its own command entry, ExecWB,
    // which this doesn't touch.
    HRESULT STDMETHODCALLTYPE execCommand(BSTR, VARIANT_BOOL, VARIANT, VARIANT_BOOL*) override {
        return Missing("execCommand");
    }
    HRESULT STDMETHODCALLTYPE execCommandShowHelp(BSTR, VARIANT_BOOL*) override {
        return Missing("execCommandShowHelp");
    }
    // With no elements to create, a host can change the page just by writing text or by putting
    // the few members known by name.
    HRESULT STDMETHODCALLTYPE createElement(BSTR, IHTMLElement**) override {
        return Missing("createElement");
    }
    // From here on, the on... setters take a handler in a VARIANT. It is not kept and gets no
    // extra reference, so it is never called through this class and stays the caller's to clear.
    HRESULT STDMETHODCALLTYPE put_onhelp(VARIANT) override { return Missing("put_onhelp"); }
    HRESULT STDMETHODCALLTYPE get_onhelp(VARIANT*) override { return Missing("get_onhelp"); }
    HRESULT STDMETHODCALLTYPE put_onclick(VARIANT) override { return Missing("put_onclick"); }
    HRESULT STDMETHODCALLTYPE get_onclick(VARIANT*) override { return Missing("get_onclick"); }
    HRESULT STDMETHODCALLTYPE put_ondblclick(VARIANT) override { return Missing("put_ondblclick"); }
    HRESULT STDMETHODCALLTYPE get_ondblclick(VARIANT*) override {
        return Missing("get_ondblclick");
    }
    // Keys in the page's fields are handled by the control's window procedures, which have no link
    // to a handler offered here.
    HRESULT STDMETHODCALLTYPE put_onkeyup(VARIANT) override { return Missing("put_onkeyup"); }
    HRESULT STDMETHODCALLTYPE get_onkeyup(VARIANT*) override { return Missing("get_onkeyup"); }
    HRESULT STDMETHODCALLTYPE put_onkeydown(VARIANT) override { return Missing("put_onkeydown"); }
    HRESULT STDMETHODCALLTYPE get_onkeydown(VARIANT*) override { return Missing("get_onkeydown"); }
    HRESULT STDMETHODCALLTYPE put_onkeypress(VARIANT) override { return Missing("put_onkeypress"); }
    HRESULT STDMETHODCALLTYPE get_onkeypress(VARIANT*) override {
        return Missing("get_onkeypress");
    }
    HRESULT STDMETHODCALLTYPE put_onmouseup(VARIANT) override { return Missing("put_onmouseup"); }
    HRESULT STDMETHODCALLTYPE get_onmouseup(VARIANT*) override { return Missing("get_onmouseup"); }
    HRESULT STDMETHODCALLTYPE put_onmousedown(VARIANT) override {
        return Missing("put_onmousedown");
    }
    HRESULT STDMETHODCALLTYPE get_onmousedown(VARIANT*) override {
        return Missing("get_onmousedown");
    }
    HRESULT STDMETHODCALLTYPE put_onmousemove(VARIANT) override {
        return Missing("put_onmousemove");
    }
    HRESULT STDMETHODCALLTYPE get_onmousemove(VARIANT*) override {
        return Missing("get_onmousemove");
    }
    HRESULT STDMETHODCALLTYPE put_onmouseout(VARIANT) override { return Missing("put_onmouseout"); }
    HRESULT STDMETHODCALLTYPE get_onmouseout(VARIANT*) override {
        return Missing("get_onmouseout");
    }
    HRESULT STDMETHODCALLTYPE put_onmouseover(VARIANT) override {
        return Missing("put_onmouseover");
    }
    HRESULT STDMETHODCALLTYPE get_onmouseover(VARIANT*) override {
        return Missing("get_onmouseover");
    }
    // A host that waits for this handler to learn that the page is ready would wait for good; the
    // failed HRESULT is the one sign it gets.
    HRESULT STDMETHODCALLTYPE put_onreadystatechange(VARIANT) override {
        return Missing("put_onreadystatechange");
    }
    HRESULT STDMETHODCALLTYPE get_onreadystatechange(VARIANT*) override {
        return Missing("get_onreadystatechange");
    }
    HRESULT STDMETHODCALLTYPE put_onafterupdate(VARIANT) override {
        return Missing("put_onafterupdate");
    }
    HRESULT STDMETHODCALLTYPE get_onafterupdate(VARIANT*) override {
        return Missing("get_onafterupdate");
    }
    HRESULT STDMETHODCALLTYPE put_onrowexit(VARIANT) override { return Missing("put_onrowexit"); }
    HRESULT STDMETHODCALLTYPE get_onrowexit(VARIANT*) override { return Missing("get_onrowexit"); }
    HRESULT STDMETHODCALLTYPE put_onrowenter(VARIANT) override { return Missing("put_onrowenter"); }
    HRESULT STDMETHODCALLTYPE get_onrowenter(VARIANT*) override {
        return Missing("get_onrowenter");
    }
    HRESULT STDMETHODCALLTYPE put_ondragstart(VARIANT) override {
        return Missing("put_ondragstart");
    }
    HRESULT STDMETHODCALLTYPE get_ondragstart(VARIANT*) override {
        return Missing("get_ondragstart");
    }
    HRESULT STDMETHODCALLTYPE put_onselectstart(VARIANT) override {
        return Missing("put_onselectstart");
    }
    HRESULT STDMETHODCALLTYPE get_onselectstart(VARIANT*) override {
        return Missing("get_onselectstart");
    }
    // The coordinates are ignored; there is no element tree to search for a hit.
    HRESULT STDMETHODCALLTYPE elementFromPoint(LONG, LONG, IHTMLElement**) override {
        return Missing("elementFromPoint");
    }
    // Without an IHTMLWindow2, a host can't go on from the document to the window to run script
    // there.
    HRESULT STDMETHODCALLTYPE get_parentWindow(IHTMLWindow2**) override {
        return Missing("get_parentWindow");
    }
    HRESULT STDMETHODCALLTYPE get_styleSheets(IHTMLStyleSheetsCollection**) override {
        return Missing("get_styleSheets");
    }
    HRESULT STDMETHODCALLTYPE put_onbeforeupdate(VARIANT) override {
        return Missing("put_onbeforeupdate");
    }
    HRESULT STDMETHODCALLTYPE get_onbeforeupdate(VARIANT*) override {
        return Missing("get_onbeforeupdate");
    }
    HRESULT STDMETHODCALLTYPE put_onerrorupdate(VARIANT) override {
        return Missing("put_onerrorupdate");
    }
    HRESULT STDMETHODCALLTYPE get_onerrorupdate(VARIANT*) override {
        return Missing("get_onerrorupdate");
    }
    // Fails like the rest, so the BSTR is not set and the caller has nothing to free.
    HRESULT STDMETHODCALLTYPE toString(BSTR*) override { return Missing("toString"); }
    // The last method of IHTMLDocument2. Later interfaces such as IHTMLDocument3 are not covered,
    // and Document's QueryInterface refuses them with E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE createStyleSheet(BSTR, LONG, IHTMLStyleSheet**) override {
        return Missing("createStyleSheet");
    }
};

} // namespace standin
