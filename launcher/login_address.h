// Where the launcher's login page is: the installation's setting, else the build's.
#pragma once

#include "platform/cstring.h"

#include <string>

// The configured address when it is an http or https address; otherwise the fallback,
// with the reason in complaint.
CString ChooseLoginAddress(const CString& configured, const CString& fallback,
                           std::string* complaint);

// Reads login_url in [platform] of the installation's settings.
CString LoginPageAddress();
