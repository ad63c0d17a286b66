// Route tables, one function per area of the demo platform.
#pragma once

namespace veilpane::demo {

class Server;

// Sign-in page, login form handler, the game page and the shared report script.
void add_platform_routes(Server& server);

// Receiving reports and reading back reports and request counters.
void add_report_routes(Server& server);

// Fixture pages for the launcher's end-to-end tests.
void add_test_routes(Server& server);

} // namespace veilpane::demo
