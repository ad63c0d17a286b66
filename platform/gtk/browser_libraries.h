#pragma once

namespace vp {

// The libraries WebKit needs, but not WebKit itself, opened on a worker thread once the
// first window's frame is drawn: their relocations are most of what opening the engine
// would cost the main thread. The engine is opened after they are in.
void StartLoadingEngineLibraries();
void FinishLoadingEngineLibraries();

} // namespace vp
