// A session bus of a test's own (dbus-daemon on a socket in a test folder), and what
// a test asks it.
#pragma once

#include "support/process.h"

#include <memory>

namespace vptest {

class SessionBus {
public:
    // The socket goes into folder, which must exist. The services the bus starts (the
    // accessibility bus) run with env, which should keep them to the test's own folders
    // and display.
    SessionBus(const std::filesystem::path& folder, Environment env);

    // For DBUS_SESSION_BUS_ADDRESS.
    const std::string& Address() const { return m_address; }
    bool HasOwner(const std::string& name) const;
    // The method's reply as gdbus prints it; empty when the call fails.
    std::string Call(const std::string& destination, const std::string& objectPath,
                     const std::string& method, const std::vector<std::string>& arguments) const;

private:
    std::string m_address;
    std::unique_ptr<Process> m_daemon;
};

} // namespace vptest
