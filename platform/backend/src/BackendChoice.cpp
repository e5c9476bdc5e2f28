// Which backend runs: forced by UI_BACKEND, otherwise the first that works. A display
// backend adds itself to the list below, ahead of the headless one.
#include "backend/Backend.h"
#include "backend/HeadlessBackend.h"
#include "backend/sdl/SdlBackend.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>

namespace platform {

namespace {

struct Candidate {
    std::string_view name;
    // Returns a working backend, or null when it cannot run here.
    std::function<std::unique_ptr<Backend>()> open;
};

std::vector<Candidate> candidates() {
    return {
        {"sdl", []() -> std::unique_ptr<Backend> { return SdlBackend::open(); }},
        {"headless", [] { return std::make_unique<HeadlessBackend>(); }},
    };
}

std::unique_ptr<Backend> choose() {
    const char* forced = std::getenv("UI_BACKEND");
    auto list = candidates();
    if (forced && *forced) {
        for (auto& candidate : list)
            if (candidate.name == forced)
                if (auto backend = candidate.open())
                    return backend;
        std::fprintf(stderr, "UI_BACKEND=%s cannot be used here; running headless\n", forced);
        return std::make_unique<HeadlessBackend>();
    }
    for (auto& candidate : list)
        if (auto backend = candidate.open())
            return backend;
    return std::make_unique<HeadlessBackend>();
}

} // namespace

std::unique_ptr<Backend> openBackend() { return choose(); }

} // namespace platform
