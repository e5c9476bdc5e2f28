// Start-up of the idle dialog on Wayland (sway, headless, software renderer) against X11
// (Xvfb), run in turn so both see the same load, both as the same unprivileged user.
// Prints each run's figures, the medians, and each display's CPU and memory at rest. Usage:
// display_wayland_startup [RUNS] (7)
#include "WaylandSession.h"
#include "XvfbSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <time.h>
#include <vector>

namespace {

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

double valueOf(const std::string& out, const std::string& key) {
    auto at = out.find(key + "=");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + key.size() + 1);
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    platform::testing::XvfbSession x;
    platform::testing::WaylandSession wayland;
    if (!x.available() || !wayland.available()) {
        std::printf("skipped: %s\n", (!x.available() ? x.why() : wayland.why()).c_str());
        return 0;
    }
    const std::map<std::string, std::map<std::string, std::string>> displays = {
        {"x11", {{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""}}},
        {"wayland", {}},
    };
    std::map<std::string, std::map<std::string, std::vector<double>>> figures;
    // One warm-up each (keymaps, disk cache, the compositor's first client), then in turn.
    for (int run = 0; run <= runs; ++run)
        for (const auto& [name, env] : displays) {
            auto withClock = env;
            withClock["UI_BACKEND"] = "sdl";
            withClock["BENCH_SPAWNED_NS"] = std::to_string(monotonicNs());
            std::string out;
            wayland.run({IDLE_PROGRAM, "1"}, &out, withClock);
            if (run == 0)
                continue;
            for (const char* key : {"backend_open_ms", "dialog_made_ms", "first_frame_ms", "peak_rss_kb"}) {
                double v = valueOf(out, key);
                if (v >= 0)
                    figures[name][key].push_back(v);
            }
            std::printf(
                "%-8s run %d: backend %.1f ms, dialog %.1f ms, first frame %.1f ms, peak rss %.0f kB\n",
                name.c_str(), run, valueOf(out, "backend_open_ms"), valueOf(out, "dialog_made_ms"),
                valueOf(out, "first_frame_ms"), valueOf(out, "peak_rss_kb"));
            std::fflush(stdout);
        }
    // Then what each costs at rest: the picture animating, the clock ticking.
    for (const auto& [name, env] : displays) {
        auto idle = env;
        idle["UI_BACKEND"] = "sdl";
        std::string out;
        wayland.run({IDLE_PROGRAM, "20"}, &out, idle);
        std::printf("idle %-8s: %.2f%% of a core over %.0f s, rss %.0f kB\n", name.c_str(),
                    valueOf(out, "idle_cpu_percent"), valueOf(out, "idle_seconds"), valueOf(out, "rss_kb"));
    }
    for (const auto& [name, byKey] : figures)
        std::printf("median %-8s: backend %.1f ms, dialog %.1f ms, first frame %.1f ms, peak rss %.0f kB\n",
                    name.c_str(), median(byKey.at("backend_open_ms")), median(byKey.at("dialog_made_ms")),
                    median(byKey.at("first_frame_ms")), median(byKey.at("peak_rss_kb")));
    return 0;
}
