// A module of the built-in registry, as the loader sees it.
#pragma once

#include "kernel/ModuleRegistry.h"

#include <atomic>
#include <string_view>
#include <vector>

namespace platform {

struct BuiltinModule {
    std::string name;
    ExportTable exports;
    std::atomic<int> loads{0};
    std::atomic<int> frees{0};
};

// The newest registration of `name` (any case), or null.
std::shared_ptr<BuiltinModule> findBuiltinModule(std::string_view name);

// The modules this platform carries: the process walkers.
std::vector<std::shared_ptr<BuiltinModule>> platformModules();

} // namespace platform
