// A shared object that opens but is no engine of ours: it has no entry point.
extern "C" int foreign_engine_version() {
    return 1;
}
