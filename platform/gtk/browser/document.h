// The top-level document of a view and its body, as the HTML document interfaces:
// what the program may change of them is applied by script in our own world.
#pragma once

#include "platform/gtk/browser/engine.h"
#include "platform/html.h"

#include <webkit2/webkit2.h>

#include <string>

namespace vp::browser {

// Our script world: pages cannot see its objects or post to its handlers.
constexpr const char* kWorld = "veilpane";

// What the frame script reported of the top-level document once it was parsed.
struct DocumentFacts {
    bool html = false;
    bool body = false;
};

// The document of view as it is now; only an HTML document answers for IHTMLDocument2.
IDispatch* NewDocument(WebKitWebView* view, DocumentFacts facts);

} // namespace vp::browser
