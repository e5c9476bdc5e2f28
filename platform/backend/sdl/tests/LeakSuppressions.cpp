// Leak checks of programs that use SDL: the D-Bus library SDL loads keeps a buffer
// for the life of the process, which the leak checker reports at exit. Nothing else is
// hidden.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
