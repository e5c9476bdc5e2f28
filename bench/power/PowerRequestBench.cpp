// The cost of taking and releasing the inhibitor lock (a power request set, then cleared)
// against the logind stand-in on a private bus, and of finding there is no logind.
// The stand-in is Python: real logind answers faster, so these are upper figures.
#include "LogindStandIn.h"
#include "ReasonRequest.h"
#include "kernel/Handles.h"
#include "power/Power.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using platform::testing::makeReasonRequest;

void BM_TakeAndReleaseWithLogind(benchmark::State& state) {
    static auto logind = std::make_unique<platform::testing::LogindStandIn>();
    if (!logind->available()) {
        state.SkipWithError(("no logind stand-in: " + logind->why()).c_str());
        return;
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", logind->address().c_str(), 1);
    HANDLE request = makeReasonRequest();
    for (auto _ : state) {
        if (!PowerSetRequest(request, PowerRequestSystemRequired)) {
            state.SkipWithError("the lock was refused");
            break;
        }
        PowerClearRequest(request, PowerRequestSystemRequired);
    }
    CloseHandle(request);
}
BENCHMARK(BM_TakeAndReleaseWithLogind)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NoLogind(benchmark::State& state) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
    HANDLE request = makeReasonRequest();
    for (auto _ : state)
        benchmark::DoNotOptimize(PowerSetRequest(request, PowerRequestSystemRequired));
    CloseHandle(request);
}
BENCHMARK(BM_NoLogind)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
