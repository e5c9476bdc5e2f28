// The SDL backend on a real X server: pixels reach the screen, the X server's own
// clicks, keys and close requests come back as the platform's input.
#include "backend/sdl/SdlBackend.h"
#include "XvfbSession.h"
#include "backend/sdl/src/SdlBeep.h"
#include "backend/sdl/src/SdlDriver.h"
#include "backend/sdl/src/SdlFrames.h"
#include "backend/sdl/src/SdlKeys.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

using testing::XvfbSession;

TEST(SdlInputMapping, KeysModifiersAndScale) {
    struct Key {
        SDL_Keycode sdl;
        UINT vk;
    };
    const Key keys[] = {{SDLK_RETURN, 0x0D}, {SDLK_KP_ENTER, 0x0D}, {SDLK_ESCAPE, 0x1B}, {SDLK_TAB, 0x09},
                        {SDLK_SPACE, 0x20},  {SDLK_a, 'A'},         {SDLK_c, 'C'},       {SDLK_7, '7'},
                        {SDLK_F1, 0x70},     {SDLK_DOWN, 0x28},     {SDLK_LCTRL, 0x11},  {SDLK_CAPSLOCK, 0}};
    for (const auto& k : keys)
        EXPECT_EQ(sdl::virtualKeyOf(k.sdl), k.vk) << SDL_GetKeyName(k.sdl);
    EXPECT_EQ(sdl::modifiersOf(KMOD_LSHIFT | KMOD_RCTRL), kModShift | kModControl);
    EXPECT_EQ(sdl::modifiersOf(KMOD_LALT | KMOD_NUM), kModAlt);

    const std::pair<float, int> dpis[] = {{0, 1}, {96, 1}, {120, 1}, {144, 1}, {168, 2}, {192, 2}, {288, 3}};
    for (auto [dpi, scale] : dpis)
        EXPECT_EQ(sdl::scaleForDpi(dpi), scale) << dpi;
}

// X11 keeps its GPU-free shared-memory surface; any other driver must let SDL draw
// through its renderer, or it gives no surface at all. Docks match the app id to the
// desktop entry, which is named in lower case.
TEST(SdlDriver, FramebufferHintAndApplicationId) {
    EXPECT_STREQ(sdl::framebufferAccelerationFor("x11"), "0");
    EXPECT_STREQ(sdl::framebufferAccelerationFor("wayland"), "1");
    EXPECT_STREQ(sdl::framebufferAccelerationFor("kmsdrm"), "1");
    const std::pair<const char*, const char*> ids[] = {{"MajLecteur", "majlecteur"},
                                                       {"/opt/majlecteur/MajLecteur", "majlecteur"},
                                                       {"MajLecteur.exe", "majlecteur"},
                                                       {"uiauto_sample", "uiauto_sample"}};
    for (auto [program, id] : ids)
        EXPECT_EQ(sdl::applicationIdFor(program), id) << program;
}

// Without a session bus to find, libdbus would start one on the X display for SDL's
// input-method support, leaving a daemon behind each run.
TEST(SdlDriver, SessionBusIsNamedOnlyByAnAddressOrARuntimeSocket) {
    char dir[] = "/tmp/sdl-bus-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    std::string socketPath = std::string(dir) + "/bus";
    EXPECT_FALSE(sdl::sessionBusNamed(nullptr, dir));
    // A plain file named "bus" is no bus.
    {
        std::FILE* f = std::fopen(socketPath.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_FALSE(sdl::sessionBusNamed(nullptr, dir));
    ::unlink(socketPath.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(sdl::sessionBusNamed(nullptr, dir));
    EXPECT_TRUE(sdl::sessionBusNamed("unix:path=/run/user/1000/bus", nullptr));
    EXPECT_FALSE(sdl::sessionBusNamed("", nullptr));
    EXPECT_FALSE(sdl::sessionBusNamed(nullptr, ""));
    ::close(fd);
    ::unlink(socketPath.c_str());
    ::rmdir(dir);
}

TEST(SdlBeep, SquareWaveKeepsItsPeriodAndLength) {
    auto wave = sdl::squareWave(1000, 10, 8000);
    ASSERT_EQ(wave.size(), 80u);
    for (std::size_t i = 0; i < wave.size(); ++i)
        EXPECT_EQ(wave[i] > 0, i % 8 < 4) << i;
    EXPECT_EQ(sdl::squareWave(440, 60'000, 8000).size(), 8000u * 3); // held to three seconds
    EXPECT_TRUE(sdl::squareWave(440, 0, 8000).empty());
}

TEST(SdlFrames, OnlyTheChangedAreaIsDrawn) {
    std::vector<std::uint32_t> frame(8 * 4, 0xC0C0C0u);
    sdl::Shadow shadow;
    EXPECT_TRUE(shadow.take(frame.data(), 8, 4)); // a first frame is drawn whole
    EXPECT_EQ(shadow.dirty, (sdl::Area{0, 0, 8, 4}));
    shadow.dirty.reset();
    EXPECT_FALSE(shadow.take(frame.data(), 8, 4)); // the same again: nothing to draw
    EXPECT_EQ(shadow.dirty, std::nullopt);

    frame[1 * 8 + 2] = 0;
    frame[2 * 8 + 6] = 0;
    EXPECT_TRUE(shadow.take(frame.data(), 8, 4));
    EXPECT_EQ(shadow.dirty, (sdl::Area{2, 1, 5, 2}));
    // Not drawn yet: a further change adds to it.
    frame[3 * 8 + 0] = 0;
    EXPECT_TRUE(shadow.take(frame.data(), 8, 4));
    EXPECT_EQ(shadow.dirty, (sdl::Area{0, 1, 7, 3}));
    EXPECT_EQ(shadow.pixels, frame);

    std::vector<std::uint32_t> other(4 * 8, 1u);
    EXPECT_TRUE(shadow.take(other.data(), 4, 8)); // a new size is drawn whole
    EXPECT_EQ(shadow.dirty, (sdl::Area{0, 0, 4, 8}));
    EXPECT_EQ(shadow.pixels, other);
}

TEST(SdlBackendChoice, NoDisplayMeansNoSdl) {
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(SdlBackend::open(), nullptr);
    // A driver that shows nothing is no display either.
    ::setenv("DISPLAY", ":93", 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    EXPECT_EQ(SdlBackend::open(), nullptr);
    ::unsetenv("SDL_VIDEODRIVER");
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

// What the backend handed back, in order.
class RecordingSink final : public InputSink {
public:
    struct Event {
        std::string kind;
        HWND hwnd;
        POINT at;
        UINT detail;
    };
    void mouseMove(HWND, POINT, UINT) override {}
    void mouseButton(HWND h, POINT p, MouseButton b, bool down, UINT) override {
        add({down ? "down" : "up", h, p, b == MouseButton::Left ? 1u : 2u});
    }
    void mouseWheel(HWND h, POINT p, int delta, UINT) override {
        add({"wheel", h, p, static_cast<UINT>(delta)});
    }
    void key(HWND h, UINT vk, bool down, UINT) override {
        if (down)
            add({"key", h, {}, vk});
    }
    void text(HWND, const std::string&) override {}
    void closeRequested(HWND h) override { add({"close", h, {}, 0}); }
    void exposed(HWND) override {}

    // Waits up to five seconds for an event of this kind and takes it.
    std::optional<Event> take(const std::string& kind) {
        std::unique_lock lock(m_mutex);
        std::optional<Event> found;
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
            for (auto it = m_events.begin(); it != m_events.end(); ++it)
                if (it->kind == kind) {
                    found = *it;
                    m_events.erase(m_events.begin(), it + 1);
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    void add(Event e) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(e);
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

class SdlRealWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_x = new XvfbSession(); }
    static void TearDownTestSuite() {
        delete s_x;
        s_x = nullptr;
    }
    void SetUp() override {
        if (!s_x->available())
            GTEST_SKIP() << s_x->why();
        m_backend = SdlBackend::open();
        ASSERT_NE(m_backend, nullptr);
        m_backend->attach(m_sink);
    }

    // Shows a window whose left half is red and right half blue, and waits for it.
    void showWindow(HWND hwnd, RECT client, const std::string& title) {
        TopLevelInfo info;
        info.title = title;
        info.clientOnScreen = client;
        info.visible = true;
        m_backend->windowCreated(hwnd, info);
        int w = client.right - client.left, h = client.bottom - client.top;
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixels[static_cast<std::size_t>(y * w + x)] = x < w / 2 ? 0xFF0000u : 0x0000FFu;
        int before = m_backend->framesShown();
        m_backend->present(hwnd, pixels.data(), w, h);
        for (int i = 0; i < 250 && m_backend->framesShown() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_GT(m_backend->framesShown(), before);
    }

    std::string windowIdOf(const std::string& title) {
        std::string out;
        for (int i = 0; i < 50 && out.empty(); ++i) {
            if (s_x->run({"xdotool", "search", "--name", title}, &out) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return out.substr(0, out.find('\n'));
    }

    static XvfbSession* s_x;
    RecordingSink m_sink;
    std::unique_ptr<SdlBackend> m_backend;
};

XvfbSession* SdlRealWindow::s_x = nullptr;

const HWND kMain = reinterpret_cast<HWND>(0x1001);
const HWND kBox = reinterpret_cast<HWND>(0x1002);

TEST_F(SdlRealWindow, PixelsTitleClicksAndKeys) {
    showWindow(kMain, {40, 30, 160, 110}, "Mise à jour du logiciel lecteur en v3.00");
    EXPECT_EQ(s_x->pixelAt(45, 35), 0xFF0000);
    EXPECT_EQ(s_x->pixelAt(155, 105), 0x0000FF);
    // A later frame that changes a corner reaches the screen; the rest stays.
    {
        std::vector<std::uint32_t> pixels(120 * 80);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                pixels[static_cast<std::size_t>(y * 120 + x)] = x < 60 ? 0xFF0000u : 0x0000FFu;
        for (int y = 70; y < 80; ++y)
            for (int x = 110; x < 120; ++x)
                pixels[static_cast<std::size_t>(y * 120 + x)] = 0x00FF00u;
        int before = m_backend->framesShown();
        m_backend->present(kMain, pixels.data(), 120, 80);
        for (int i = 0; i < 250 && m_backend->framesShown() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(s_x->pixelAt(155, 105), 0x00FF00);
        EXPECT_EQ(s_x->pixelAt(145, 95), 0x0000FF);
        EXPECT_EQ(s_x->pixelAt(45, 35), 0xFF0000);
    }

    std::string id = windowIdOf("logiciel lecteur en");
    ASSERT_FALSE(id.empty());
    std::string name;
    s_x->run({"xdotool", "getwindowname", id}, &name);
    EXPECT_EQ(name, "Mise à jour du logiciel lecteur en v3.00\n");

    // A beep plays on the side (or nowhere, without a sound device) and holds nothing up.
    m_backend->beep(880, 60);
    ASSERT_EQ(s_x->run({"xdotool", "mousemove", "--sync", "50", "50", "click", "1"}), 0);
    auto down = m_sink.take("down");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->hwnd, kMain);
    EXPECT_EQ(down->at.x, 10);
    EXPECT_EQ(down->at.y, 20);
    EXPECT_EQ(down->detail, 1u);
    EXPECT_TRUE(m_sink.take("up"));

    ASSERT_EQ(s_x->run({"xdotool", "windowfocus", "--sync", id, "key", "Return", "Escape"}), 0);
    auto enter = m_sink.take("key");
    auto esc = m_sink.take("key");
    ASSERT_TRUE(enter && esc);
    EXPECT_EQ(enter->detail, 0x0Du);
    EXPECT_EQ(esc->detail, 0x1Bu);
    s_x->screenshot(::testing::TempDir() + "sdl-window.png");

    IconImage icon;
    icon.width = 16;
    icon.height = 16;
    icon.argb.assign(256, 0xFF00A000u);
    m_backend->windowIcon(kMain, icon);
    std::pair<long, long> size;
    for (int i = 0; i < 100 && size.first == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        size = s_x->iconSize(id);
    }
    EXPECT_EQ(size, (std::pair<long, long>{16, 16}));
}

// A dense screen shows every platform pixel as a square of screen pixels, and input
// comes back in platform pixels.
TEST(SdlDenseScreen, WholePixelScaling) {
    XvfbSession dense(192);
    if (!dense.available())
        GTEST_SKIP() << dense.why();
    // Xvfb gives its density only through the core protocol, not through RandR.
    ::setenv("SDL_VIDEO_X11_XRANDR", "0", 1);
    auto backend = SdlBackend::open();
    ::unsetenv("SDL_VIDEO_X11_XRANDR");
    ASSERT_NE(backend, nullptr);
    ASSERT_EQ(backend->scale(), 2);
    RecordingSink sink;
    backend->attach(sink);
    TopLevelInfo info;
    info.title = "Dense";
    info.clientOnScreen = {20, 10, 80, 50};
    info.visible = true;
    backend->windowCreated(kMain, info);
    std::vector<std::uint32_t> pixels(60 * 40, 0x00FF00u);
    pixels[0] = 0xFF00FFu; // the top-left platform pixel
    backend->present(kMain, pixels.data(), 60, 40);
    for (int i = 0; i < 250 && backend->framesShown() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Origin at (40, 20) on screen; the first platform pixel covers 2 x 2 screen pixels.
    EXPECT_EQ(dense.pixelAt(41, 21), 0xFF00FF);
    EXPECT_EQ(dense.pixelAt(42, 21), 0x00FF00);
    EXPECT_EQ(dense.pixelAt(159, 99), 0x00FF00);
    ASSERT_EQ(dense.run({"xdotool", "mousemove", "--sync", "61", "41", "click", "1"}), 0);
    auto down = sink.take("down");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->at.x, 10);
    EXPECT_EQ(down->at.y, 10);
    backend->windowDestroyed(kMain);
}

TEST_F(SdlRealWindow, DisabledOwnerTakesNoClicksAndTheCloseButtonAsks) {
    showWindow(kMain, {0, 0, 200, 120}, "Owner");
    showWindow(kBox, {300, 300, 400, 360}, "Box");
    m_backend->windowEnabled(kMain, false);
    ASSERT_EQ(s_x->run({"xdotool", "mousemove", "--sync", "20", "20", "click", "1"}), 0);
    ASSERT_EQ(s_x->run({"xdotool", "mousemove", "--sync", "310", "310", "click", "1"}), 0);
    auto down = m_sink.take("down");
    ASSERT_TRUE(down);
    EXPECT_EQ(down->hwnd, kBox); // the owner's click was dropped

    // What a window manager sends when its close button is pressed.
    ASSERT_TRUE(s_x->askToClose(windowIdOf("Box")));
    auto close = m_sink.take("close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->hwnd, kBox);

    m_backend->windowDestroyed(kBox);
    m_backend->windowDestroyed(kMain);
}

} // namespace
} // namespace platform
