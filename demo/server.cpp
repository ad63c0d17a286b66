/*
 * Wraps a libsoup server and passes each request through two stages. Once the headers are in, the
 * early stage refuses bodies that are chunked or too long; a request answered there does not reach
 * the second stage. The second stage counts GETs, looks the path up in the route table, checks the
 * method and calls the handler with this server, through which handlers share reports, counters
 * and sessions. The port is known only after a successful listen(), and addresses built from
 * port() depend on it.
 */
#include "server.h"

#include "http.h"

namespace veilpane::demo {

Server::Server() {
    // The trailing space makes libsoup append its own name and version to the header.
    soup_ = soup_server_new("server-header", "veilpane-demo-platform ", nullptr);
    // A null path registers the callback for all paths, leaving the routing to dispatch(). Both
    // callbacks receive this as a bare pointer, which holds because the class cannot be copied.
    soup_server_add_early_handler(soup_, nullptr, &Server::on_early_request, this, nullptr);
    soup_server_add_handler(soup_, nullptr, &Server::on_request, this, nullptr);
}

Server::~Server() {
    // Closes the listening socket and open connections first, so no callback arrives with a
    // pointer to a destroyed Server.
    soup_server_disconnect(soup_);
    g_object_unref(soup_);
}

Server::ListenResult Server::listen(unsigned port, std::string* error) {
    GSocketAddress* address =
        g_inet_socket_address_new_from_string("127.0.0.1", static_cast<guint>(port));
    GError* gerror = nullptr;
    gboolean ok =
        soup_server_listen(soup_, address, static_cast<SoupServerListenOptions>(0), &gerror);
    g_object_unref(address);
    if (!ok) {
        // Read before gerror is freed, so the caller can tell a taken port from other failures.
        bool in_use = g_error_matches(gerror, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
        *error = gerror->message;
        g_error_free(gerror);
        return in_use ? ListenResult::AddressInUse : ListenResult::Failed;
    }
    // Asks libsoup for the bound address, since with port 0 the system picks the number.
    GSList* uris = soup_server_get_uris(soup_);
    if (uris) {
        port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    }
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return ListenResult::Ok;
}

void Server::add_route(std::string path, std::initializer_list<std::string_view> methods,
                       Handler handler) {
    Route route;
    for (auto method : methods) {
        route.methods.emplace_back(method);
    }
    route.handler = std::move(handler);
    // Assignment replaces an earlier route for the same path, so a path that takes several methods
    // must list them in one call.
    routes_[std::move(path)] = std::move(route);
}

// Runs once the headers are in: refusing oversized or unbounded bodies here
// means libsoup never buffers them.
void Server::on_early_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*,
                              gpointer) {
    SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
    switch (soup_message_headers_get_encoding(headers)) {
    // A chunked body does not announce its size, so there is nothing to compare with the limit.
    case SOUP_ENCODING_CHUNKED:
        respond_message(msg, SOUP_STATUS_LENGTH_REQUIRED, "Length required",
                        "Request bodies must have a Content-Length.");
        return;
    case SOUP_ENCODING_CONTENT_LENGTH:
        // A body of exactly 65536 bytes passes; 65537 is refused.
        if (soup_message_headers_get_content_length(headers) > kMaxRequestBody) {
            // Reports have a documented answer for this; everything else gets the usual one.
            bool report = g_strcmp0(path, "/report") == 0;
            respond_message(msg,
                            report ? SOUP_STATUS_BAD_REQUEST : SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE,
                            "Request too large", "Request bodies are limited to 64 KB.");
        }
        return;
    default:
        return;
    }
}

void Server::on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                        gpointer self) {
    static_cast<Server*>(self)->dispatch(msg, path ? path : "", query);
}

void Server::dispatch(SoupServerMessage* msg, std::string_view path, GHashTable* query) {
    std::string_view method = soup_server_message_get_method(msg);
    // Counted before the lookup, so GETs for unknown addresses count too, while HEAD requests do
    // not.
    if (method == "GET") {
        stats_.count(path);
    }
    // Tests count page loads, so nothing may be answered from a cache.
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control",
                                 "no-store");

    auto it = routes_.find(path);
    if (it == routes_.end()) {
        respond_message(msg, SOUP_STATUS_NOT_FOUND, "Not found",
                        "There is nothing at this address.");
        return;
    }
    const Route& route = it->second;
    // HEAD is checked as GET and runs the same handler.
    std::string_view effective = method == "HEAD" ? "GET" : method;
    bool allowed = false;
    std::string allow;
    // Builds the Allow text while checking: a route for GET gives "GET, HEAD", one for POST gives
    // "POST".
    for (const auto& m : route.methods) {
        allowed = allowed || m == effective;
        if (!allow.empty()) {
            allow += ", ";
        }
        allow += m;
        if (m == "GET") {
            allow += ", HEAD";
        }
    }
    if (!allowed) {
        soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow",
                                     allow.c_str());
        respond_message(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "Method not allowed",
                        "This address does not accept that method.");
        return;
    }
    route.handler(*this, msg, query);
}

} // namespace veilpane::demo
