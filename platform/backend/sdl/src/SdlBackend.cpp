// The SDL display's start and stop: the SDL thread that owns SDL and every native
// window is started here, and comes up only with a driver that shows something.
// Window threads queue commands for it and wake it; they never wait for it.
#include "backend/sdl/src/SdlEngine.h"

#include "backend/sdl/src/SdlDriver.h"
#include "backend/sdl/src/SdlKeys.h"

#include <cstdlib>
#include <cstring>
#include <sys/eventfd.h>

namespace platform {

namespace {

bool displayNamed() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

} // namespace

bool SdlBackend::Engine::start(std::promise<std::string>& started) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        started.set_value(std::string("SDL video: ") + SDL_GetError());
        return false;
    }
    // These drivers show nothing and poll all the time: headless is the way to show nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || !std::strcmp(driver, "dummy") || !std::strcmp(driver, "offscreen") ||
        !std::strcmp(driver, "evdev")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        started.set_value(std::string("SDL offers no display, only '") + (driver ? driver : "?") + "'");
        return false;
    }
    x11Driver = !std::strcmp(driver, "x11");
    // Read when a window first asks for its surface, so the driver can choose it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, sdl::framebufferAccelerationFor(driver));
    float dpi = 0;
    if (SDL_GetDisplayDPI(0, &dpi, nullptr, nullptr) == 0)
        owner.m_scale = sdl::scaleForDpi(dpi);
    // Characters come from the keys, as on the platform; SDL's text events would double them.
    SDL_StopTextInput();
    wakeEvent = SDL_RegisterEvents(1);
    if (wakeEvent == static_cast<Uint32>(-1)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        started.set_value("SDL has no event left to wake its thread with");
        return false;
    }
    started.set_value({});
    return true;
}

void SdlBackend::Engine::run(std::promise<std::string>& started) {
    if (!start(started))
        return;
    loop();
    windows.clear();
    beeper.close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

SdlBackend::SdlBackend() : m_engine(std::make_unique<Engine>(*this)) {}

std::unique_ptr<SdlBackend> SdlBackend::open() {
    if (!displayNamed())
        return nullptr;
    // Docks find the menu entry, and its icon, by this name. SDL reads it when video
    // starts; a name the user set wins.
    std::string id = sdl::applicationIdFor(program_invocation_short_name);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", id.c_str(), 0);
    ::setenv("SDL_VIDEO_X11_WMCLASS", id.c_str(), 0);
    // No session bus to be found: SDL must not make libdbus start one on the display.
    if (!sdl::sessionBusNamed(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR")))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", sdl::kNoSessionBus, 1);
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    std::promise<std::string> started;
    auto result = started.get_future();
    Engine* engine = backend->m_engine.get();
    engine->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (engine->wakeFd < 0)
        return nullptr;
    engine->thread = std::thread([engine, &started] { engine->run(started); });
    if (std::string problem = result.get(); !problem.empty()) {
        std::fprintf(stderr, "%s: no window can be shown on this display (%s)\n",
                     program_invocation_short_name, problem.c_str());
        engine->thread.join();
        backend->m_engine.reset();
        return nullptr;
    }
    return backend;
}

SdlBackend::~SdlBackend() {
    if (!m_engine)
        return;
    {
        std::lock_guard lock(m_engine->mutex);
        m_engine->stopping = true;
    }
    m_engine->post([] {});
    m_engine->thread.join();
}

void SdlBackend::beep(DWORD frequency, DWORD milliseconds) {
    m_engine->post(
        [e = m_engine.get(), frequency, milliseconds] { e->beeper.play(frequency, milliseconds); });
}

void SdlBackend::setClipboardText(const std::string& utf8) {
    m_engine->post([utf8] {
        if (SDL_SetClipboardText(utf8.c_str()) != 0)
            std::fprintf(stderr, "%s: the clipboard refused the text: %s\n", program_invocation_short_name,
                         SDL_GetError());
    });
}

} // namespace platform
