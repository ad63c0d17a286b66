// veilpane-demo-platform: a stand-in game platform on 127.0.0.1 that Veilpane
// runs against out of the box and that its end-to-end tests drive.

#include "http.h"
#include "routes.h"
#include "server.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr unsigned kDefaultPort = 47810;
constexpr const char* kUsage = "usage: veilpane-demo-platform [--port N]";

struct Options {
    unsigned port = kDefaultPort;
    bool help = false;
};

// Returns nullopt for any argument it cannot use. A help flag does not end the loop, so a bad
// argument after it still counts as an error, and when --port is repeated the last one wins.
std::optional<Options> parse_args(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--port") {
            if (i + 1 >= argc) {
                return std::nullopt;
            }
            value = argv[++i];
        } else if (arg.starts_with("--port=")) {
            // 7 is the length of "--port="; an empty rest is refused by parse_decimal.
            value = arg.substr(7);
        } else {
            return std::nullopt;
        }
        auto port = veilpane::demo::parse_decimal(value);
        // Oversized numbers come back saturated at kDecimalLimit, so this test catches them as
        // well. 0 is let through and asks for any free port.
        if (!port || *port > 65535) {
            return std::nullopt;
        }
        options.port = static_cast<unsigned>(*port);
    }
    return options;
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    // Keeps the signal source installed, since main removes both sources itself by their ids after
    // the loop ends.
    return G_SOURCE_CONTINUE;
}

} // namespace

// Exits with 2 for bad arguments, 1 when the server cannot listen and 0 after help or a signalled
// stop.
int main(int argc, char** argv) {
    auto options = parse_args(argc, argv);
    if (!options) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    if (options->help) {
        std::printf("%s\n", kUsage);
        return 0;
    }
    // A test harness closing our stdout must not kill the server mid-run.
    std::signal(SIGPIPE, SIG_IGN);

    // Routes are added before listening starts, so the server is complete by the time a client can
    // connect.
    veilpane::demo::Server server;
    veilpane::demo::add_platform_routes(server);
    veilpane::demo::add_report_routes(server);
    veilpane::demo::add_test_routes(server);

    std::string error;
    switch (server.listen(options->port, &error)) {
    case veilpane::demo::Server::ListenResult::Ok:
        break;
    case veilpane::demo::Server::ListenResult::AddressInUse:
        std::fprintf(stderr,
                     "veilpane-demo-platform: port %u on 127.0.0.1 is already in use "
                     "(choose another with --port N, or --port 0 for any free port)\n",
                     options->port);
        return 1;
    case veilpane::demo::Server::ListenResult::Failed:
        std::fprintf(stderr, "veilpane-demo-platform: cannot listen on 127.0.0.1:%u: %s\n",
                     options->port, error.c_str());
        return 1;
    }

    // Prints the server's own port and not the requested one, which may have been 0.
    std::printf("veilpane-demo-platform listening on http://127.0.0.1:%u/\n", server.port());
    // Output to a pipe is buffered, and a program waiting for this line would not see it while the
    // loop runs.
    std::fflush(stdout);

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // GLib calls quit_loop from the main loop and not inside the signal handler, so it may call
    // GLib functions freely.
    guint term = g_unix_signal_add(SIGTERM, quit_loop, loop);
    guint interrupt = g_unix_signal_add(SIGINT, quit_loop, loop);
    g_main_loop_run(loop);
    g_source_remove(term);
    g_source_remove(interrupt);
    g_main_loop_unref(loop);
    return 0;
}
