// Whether WebKit's sandbox can run here.
#pragma once

namespace vp {

// Tries bubblewrap in the background; the first call of WhyNoSandbox does too.
void StartSandboxProbe();
// Why pages cannot run in the sandbox, or "" when they can; waits for the probe.
const char* WhyNoSandbox();

} // namespace vp
