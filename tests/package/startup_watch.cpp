// Prints the startup-notification messages sent on the X display, one a line, after
// a first line "ready": a program that completes its startup sends "remove: ID=...".
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup-watch: cannot open the X display\n");
        return 1;
    }
    Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string message;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.format != 8)
            continue;
        if (event.xclient.message_type == begin)
            message.clear();
        else if (event.xclient.message_type != more)
            continue;
        // A message comes in pieces of 20 bytes and ends with a nul.
        for (char byte : event.xclient.data.b) {
            if (byte == '\0') {
                std::printf("%s\n", message.c_str());
                std::fflush(stdout);
                message.clear();
                break;
            }
            message += byte;
        }
    }
}
