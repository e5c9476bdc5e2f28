// The registry of built-in modules that LoadLibraryA consults before any file. The
// process walkers live here ("PSAPI.DLL", "VDMDBG.DLL", "Kernel32.DLL"); tests add
// their own, which is how a fake of a library the program loads by name is put in
// place:
//
//     platform::ScopedModule fake("atlw32.dll", {
//         {"usConsulterEtatLecteur", platform::exportOf(&fakeConsult)}, ...});
//
// Names match without regard to case; a later registration hides an earlier one of the
// same name (a test can stand in for a built-in) until it is destroyed. Handles loaded
// from a registration stay usable after it is destroyed, until freed.
#pragma once

#include "kernel/Types.h"

#include <map>
#include <memory>
#include <string>

namespace platform {

// Function name (exact case) -> function.
using ExportTable = std::map<std::string, FARPROC>;

// Any function pointer as GetProcAddress hands it out; the caller casts it back.
template <typename Function> FARPROC exportOf(Function* function) {
    return reinterpret_cast<FARPROC>(function);
}

struct BuiltinModule;

// Registers a module for the life of the object. Thread-safe.
class ScopedModule {
public:
    ScopedModule(std::string name, ExportTable exports);
    ~ScopedModule();
    ScopedModule(const ScopedModule&) = delete;
    ScopedModule& operator=(const ScopedModule&) = delete;

    // LoadLibraryA calls that gave this module, FreeLibrary calls that released it, and
    // the references open now (loads - frees).
    int loads() const;
    int frees() const;
    int references() const { return loads() - frees(); }

private:
    std::shared_ptr<BuiltinModule> m_module;
};

} // namespace platform
