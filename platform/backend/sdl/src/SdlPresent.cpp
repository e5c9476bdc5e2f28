// Presenting: window threads hand over frames, only what changed is kept, and the SDL
// thread copies that part, scaled, to each window's surface.

#include "backend/sdl/src/SdlEngine.h"

namespace platform {

using sdl::Clock;
using sdl::NativeWindow;

void SdlBackend::present(HWND hwnd, const std::uint32_t* pixels, int width, int height) {
    presentPart(hwnd, pixels, width, height, RECT{0, 0, width, height});
}

void SdlBackend::presentPart(HWND hwnd, const std::uint32_t* pixels, int width, int height,
                             const RECT& changed) {
    if (!pixels || width <= 0 || height <= 0)
        return;
    bool wake;
    {
        // Only what changed since the last frame is kept for drawing, looked for in the
        // part the window system says changed; frames not yet drawn add up instead of
        // queueing.
        std::lock_guard lock(m_engine->mutex);
        const sdl::Area part{static_cast<int>(changed.left), static_cast<int>(changed.top),
                             static_cast<int>(changed.right - changed.left),
                             static_cast<int>(changed.bottom - changed.top)};
        if (!m_engine->shadows[hwnd].take(pixels, width, height, part))
            return;
        wake = !std::exchange(m_engine->framesPending, true);
    }
    if (wake)
        m_engine->post([] {});
}

void SdlBackend::Engine::drawChanged() {
    std::vector<std::pair<HWND, SDL_Rect>> updates;
    {
        std::lock_guard lock(mutex);
        for (auto& [hwnd, shadow] : shadows) {
            auto dirty = std::exchange(shadow.dirty, std::nullopt);
            auto* native = find(hwnd);
            if (!dirty || !native)
                continue;
            if (auto rect = blit(*native, shadow, *dirty))
                updates.emplace_back(hwnd, *rect);
        }
    }
    // Outside the lock: this waits for the display server.
    for (auto& [hwnd, rect] : updates) {
        auto* native = find(hwnd);
        if (!native)
            continue;
        if (SDL_UpdateWindowSurfaceRects(native->window, &rect, 1) == 0)
            ++owner.m_framesShown;
        else
            report(*native, "its pixels cannot be put on screen");
    }
}

void SdlBackend::Engine::drawWhole(NativeWindow& native, HWND hwnd) {
    std::optional<SDL_Rect> rect;
    {
        std::lock_guard lock(mutex);
        auto it = shadows.find(hwnd);
        if (it == shadows.end())
            return;
        it->second.dirty.reset();
        rect = blit(native, it->second, {0, 0, it->second.width, it->second.height});
    }
    if (!rect)
        return;
    if (SDL_UpdateWindowSurfaceRects(native.window, &*rect, 1) == 0)
        ++owner.m_framesShown;
    else
        report(native, "its pixels cannot be put on screen");
}

std::optional<SDL_Rect> SdlBackend::Engine::blit(NativeWindow& native, const sdl::Shadow& frame,
                                                 sdl::Area a) {
    if (!native.shown || frame.pixels.empty())
        return std::nullopt;
    int s = native.scale;
    int w = frame.width * s, h = frame.height * s;
    int cw = 0, ch = 0;
    SDL_GetWindowSize(native.window, &cw, &ch);
    bool whole = false;
    if (cw != w || ch != h) {
        setFixedSize(native, w, h);
        whole = true;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(native.window);
    if (!surface) {
        report(native, "SDL gives it no surface to draw on");
        return std::nullopt;
    }
    // A new surface starts blank.
    whole = whole || surface != native.surface;
    native.surface = surface;
    if (whole)
        a = {0, 0, frame.width, frame.height};
    if (a.empty())
        return std::nullopt;
    // In screen pixels, clipped to what the surface holds (it follows a resize late).
    SDL_Rect rect{a.x * s, a.y * s, std::min(a.width * s, surface->w - a.x * s),
                  std::min(a.height * s, surface->h - a.y * s)};
    if (rect.w <= 0 || rect.h <= 0)
        return std::nullopt;
    // Whole-pixel scaling into rows of the screen's size, then SDL converts the format.
    std::vector<std::uint32_t> scaled;
    const std::uint32_t* source = frame.pixels.data() + static_cast<std::size_t>(a.y) * frame.width + a.x;
    int pitch = frame.width * 4;
    if (s > 1) {
        scaled.resize(static_cast<std::size_t>(rect.w) * static_cast<std::size_t>(rect.h));
        for (int y = 0; y < rect.h; ++y)
            for (int x = 0; x < rect.w; ++x)
                scaled[static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.w) +
                       static_cast<std::size_t>(x)] =
                    frame.pixels[static_cast<std::size_t>((rect.y + y) / s) *
                                     static_cast<std::size_t>(frame.width) +
                                 static_cast<std::size_t>((rect.x + x) / s)];
        source = scaled.data();
        pitch = rect.w * 4;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        report(native, "its surface cannot be locked");
        return std::nullopt;
    }
    auto* target = static_cast<std::uint8_t*>(surface->pixels) + rect.y * surface->pitch +
                   rect.x * surface->format->BytesPerPixel;
    SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_RGB888, source, pitch, surface->format->format, target,
                      surface->pitch);
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    return rect;
}

} // namespace platform
