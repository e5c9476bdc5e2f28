// A shared object for the loader tests: one function to look up.
extern "C" int kernelTestAnswer() {
    return 42;
}
