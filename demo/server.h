// The HTTP side of the demo platform: listening socket, request limits,
// routing by path and method, and the state the routes share.
#pragma once

#include "reports.h"
#include "sessions.h"
#include "stats.h"

#include <libsoup/soup.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace veilpane::demo {

class Server;

using Handler = std::function<void(Server&, SoupServerMessage*, GHashTable* query)>;

class Server {
public:
    // Larger request bodies are refused before they are read.
    static constexpr goffset kMaxRequestBody = 64 * 1024;

    enum class ListenResult { Ok, AddressInUse, Failed };

    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port). On failure *error says why.
    ListenResult listen(unsigned port, std::string* error);

    // The port actually bound; valid after a successful listen().
    unsigned port() const { return port_; }

    // Registers path for the given methods; HEAD is accepted wherever GET is.
    void add_route(std::string path, std::initializer_list<std::string_view> methods,
                   Handler handler);

    ReportStore& reports() { return reports_; }
    RequestStats& stats() { return stats_; }
    SessionStore& sessions() { return sessions_; }

private:
    struct Route {
        std::vector<std::string> methods;
        Handler handler;
    };

    static void on_early_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                                 gpointer self);
    static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                           gpointer self);
    void dispatch(SoupServerMessage* msg, std::string_view path, GHashTable* query);

    SoupServer* soup_ = nullptr;
    unsigned port_ = 0;
    std::map<std::string, Route, std::less<>> routes_;
    ReportStore reports_;
    RequestStats stats_;
    SessionStore sessions_;
};

} // namespace veilpane::demo
