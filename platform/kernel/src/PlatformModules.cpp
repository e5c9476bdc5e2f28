// The modules this platform carries in its registry: the process walkers.
#include "BuiltinModule.h"
#include "kernel/Psapi.h"
#include "kernel/Toolhelp.h"
#include "kernel/Vdmdbg.h"

namespace platform {

namespace {

// Builds the built-in modules the registry starts from, each a name with a table from export names
// to functions linked into this platform. A program that loads one by name and asks for an export
// reaches those functions without any library file. Each call to platformModules makes new
// entries, so their counters are not shared between lists.
std::shared_ptr<BuiltinModule> module(std::string name, ExportTable exports) {
    auto entry = std::make_shared<BuiltinModule>();
    entry->name = std::move(name);
    entry->exports = std::move(exports);
    return entry;
}

} // namespace

std::vector<std::shared_ptr<BuiltinModule>> platformModules() {
    return {
        module("PSAPI.DLL", {{"EnumProcesses", exportOf(&EnumProcesses)},
                             {"EnumProcessModules", exportOf(&EnumProcessModules)},
                             {"GetModuleFileNameExA", exportOf(&GetModuleFileNameExA)}}),
        module("VDMDBG.DLL", {{"VDMEnumTaskWOWEx", exportOf(&VDMEnumTaskWOWEx)}}),
        module("Kernel32.DLL", {{"CreateToolhelp32Snapshot", exportOf(&CreateToolhelp32Snapshot)},
                                {"Process32First", exportOf(&Process32First)},
                                {"Process32Next", exportOf(&Process32Next)}}),
    };
}

} // namespace platform
