// Which backend runs: forced by UI_BACKEND, otherwise the first display backend that
// works. A display backend adds itself to the list below, ahead of the headless one,
// which runs only when asked for.
#include "backend/Backend.h"
#include "backend/HeadlessBackend.h"
#include "backend/sdl/SdlBackend.h"

#include <cerrno>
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
        if (candidate.name != "headless")
            if (auto backend = candidate.open())
                return backend;
    // An invisible window nobody asked for would wait for clicks that never come.
    std::fprintf(stderr,
                 "%s: no display found (DISPLAY and WAYLAND_DISPLAY unset or unreachable): run it on a "
                 "desktop, or set UI_BACKEND=headless with UI_AUTOMATION=<socket> to drive it without one\n",
                 program_invocation_short_name);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

std::unique_ptr<Backend> openBackend() {
    return choose();
}

} // namespace platform
