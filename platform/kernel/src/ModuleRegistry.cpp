// The registry of built-in modules.
#include "BuiltinModule.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace platform {

namespace {

// Keeps the list of built-in modules, filled from platformModules on first use, and finds one by
// name without regard to case. A ScopedModule adds an entry for its own lifetime. This mutex
// guards the list, so it must be held before registry() is called.
std::mutex g_registryMutex;

// Oldest first; lookups go from the back, so newer registrations hide older ones.
std::vector<std::shared_ptr<BuiltinModule>>& registry() {
    // Never destroyed: a worker may still load its library while the program ends.
    static auto* modules = new std::vector<std::shared_ptr<BuiltinModule>>(platformModules());
    return *modules;
}

// The casts matter because tolower is undefined for the negative values a plain char can hold.
// Names of different lengths compare unequal.
bool sameName(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

std::shared_ptr<BuiltinModule> findBuiltinModule(std::string_view name) {
    std::lock_guard lock(g_registryMutex);
    auto& modules = registry();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        if (sameName((*it)->name, name))
            return *it;
    return nullptr;
}

ScopedModule::ScopedModule(std::string name, ExportTable exports)
    : m_module(std::make_shared<BuiltinModule>()) {
    m_module->name = std::move(name);
    m_module->exports = std::move(exports);
    std::lock_guard lock(g_registryMutex);
    registry().push_back(m_module);
}

ScopedModule::~ScopedModule() {
    std::lock_guard lock(g_registryMutex);
    auto& modules = registry();
    // Removal goes by pointer, not by name, so an older module of the same name stays and becomes
    // visible again.
    modules.erase(std::remove(modules.begin(), modules.end(), m_module), modules.end());
}

int ScopedModule::loads() const {
    return m_module->loads.load();
}

int ScopedModule::frees() const {
    return m_module->frees.load();
}

} // namespace platform
