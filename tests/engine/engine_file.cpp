// The engine file a test build of the program looks for beside itself.
namespace vp {
extern const char kBrowserEngineFile[];
extern const char kBrowserEngineFile[] = VEILPANE_TEST_ENGINE_FILE;
} // namespace vp
