// When the bridge runs, and its thread: the window-event hook feeds a store from the
// first window on; the first event starts the thread, which serves the store.
#include "accessibility/Accessibility.h"

#include "accessibility/SnapshotFeed.h"

#ifdef PLATFORM_ATK_BRIDGE
#include "accessibility/src/atk/AtkBridge.h"
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace platform::accessibility {

namespace {

#ifdef PLATFORM_ATK_BRIDGE

bool turnedOff() {
    const char* off = std::getenv("NO_AT_BRIDGE");
    return off && std::atoi(off) == 1;
}

// A session bus named, or the user's bus at its usual place.
bool sessionBusKnown() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

// Lives as long as the process: the thread may still be serving while it exits.
struct Service {
    SnapshotStore store;
    std::unique_ptr<SnapshotFeed> feed;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    std::atomic<bool> running{false};
};

Service* g_service = nullptr;

// At exit, the loop is told to stop and given a moment to leave the bus.
void stopAtExit() {
    Service& service = *g_service;
    atk::stop();
    std::unique_lock lock(service.mutex);
    service.ended.wait_for(lock, std::chrono::milliseconds(300), [&] { return service.finished; });
}

void serve(Service& service) {
    atk::run(service.store, [&](bool reached) {
        service.running.store(reached);
        if (reached)
            std::atexit(stopAtExit);
        else
            service.store.close(); // no bus: the window thread stops reading for nobody
    });
    service.running.store(false);
    std::lock_guard lock(service.mutex);
    service.finished = true;
    service.ended.notify_all();
}

#endif

} // namespace

bool bridgeBuilt() {
#ifdef PLATFORM_ATK_BRIDGE
    return true;
#else
    return false;
#endif
}

bool bridgeRunning() {
#ifdef PLATFORM_ATK_BRIDGE
    return g_service && g_service->running.load();
#else
    return false;
#endif
}

void startFromEnvironment() {
#ifdef PLATFORM_ATK_BRIDGE
    if (g_service || turnedOff() || !sessionBusKnown())
        return;
    g_service = new Service;
    Service* service = g_service;
    service->feed = std::make_unique<SnapshotFeed>(service->store, [service] {
        if (turnedOff())
            return false;
        std::thread([service] { serve(*service); }).detach();
        return true;
    });
#endif
}

} // namespace platform::accessibility
