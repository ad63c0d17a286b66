// The web context every browser control shares, and the one way pages reach the
// user's default browser.
#pragma once

#include "platform/gtk/browser/engine.h"

#include <webkit2/webkit2.h>

namespace vp {

// What the engine needs of the program: given before the context is made.
void SetHost(const browser::Host& host);

// What the program gave.
const browser::Host& ProgramHost();

// What every view's pages may use: voice and video calls among them.
void ApplyPageSettings(WebKitWebView* view);

// Made on first use, before any web process starts.
WebKitWebContext* SharedWebContext();

// The player pressed a button or a key in a page: the next address a page hands on
// may open the default browser.
void NoteUserGesture();
// How many there were so far.
guint64 UserGestures();

// Opens an http(s) address in the default browser, at most once per gesture and a
// few times a minute; the rest are dropped with one line per burst.
void OpenInDefaultBrowser(const char* uri, bool userGesture);

// A mailto: address to the desktop's mail program, under the same limits.
void OpenInMailProgram(const char* uri, bool userGesture);

// A page's new window of its own, under the same limits (which it shares with the
// default browser), where a click lasts a few seconds: true when it may open; else it
// is dropped with one line per burst.
bool MayOpenWindow(bool userGesture, const char* uri);

// A page started a download: nothing is saved; an http(s) one may go to the default
// browser, under the same limits.
void RefuseDownload(const char* uri);

bool IsWebAddress(const char* uri);

} // namespace vp
