/*
 * Runs a private dbus-daemon and queries it through a fresh gdbus process per call; the
 * constructor returns only once the daemon has answered such a query.
 */
#include "desktop/session_bus.h"
#include "support/wait.h"

#include <stdexcept>

namespace vptest {

SessionBus::SessionBus(const std::filesystem::path& folder, Environment env) {
    std::filesystem::path socket = folder / "bus";
    m_address = "unix:path=" + socket.string();
    env["DBUS_SESSION_BUS_ADDRESS"] = m_address;
    // With --nofork the daemon stays the very process m_daemon holds, so its stderr can be read
    // below.
    m_daemon =
        std::make_unique<Process>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                           "--nopidfile", "--address=" + m_address},
                                  env);
    // The bus owns this name itself, so "true" proves it answers; until then failed calls count as
    // false and are retried.
    if (!WaitUntil([&] { return HasOwner("org.freedesktop.DBus"); }, 20s))
        throw std::runtime_error("dbus-daemon did not start: " + m_daemon->Stderr());
}

std::string SessionBus::Call(const std::string& destination, const std::string& objectPath,
                             const std::string& method,
                             const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"gdbus",         "call",     "--session", "--dest", destination,
                                  "--object-path", objectPath, "--method",  method};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Process gdbus(argv, {{"DBUS_SESSION_BUS_ADDRESS", m_address}});
    std::optional<int> code = gdbus.WaitForExit(30s);
    // On a timeout code is empty, which never equals 0, so it gives "" just as a non-zero exit
    // does.
    return code == 0 ? gdbus.Stdout() : "";
}

bool SessionBus::HasOwner(const std::string& name) const {
    // gdbus prints (true,) or (false,); a failed call's "" contains neither, so it reads as no
    // owner.
    return Call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                "org.freedesktop.DBus.NameHasOwner", {name})
               .find("true") != std::string::npos;
}

} // namespace vptest
