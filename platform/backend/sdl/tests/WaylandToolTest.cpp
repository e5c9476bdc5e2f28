// MajLecteur on a real Wayland compositor: its window shows, floats as a dialog, carries
// the menu entry's app id, shows the same pixels as under X11, and answers uiauto.
#include "WaylandSession.h"
#include "XvfbSession.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::testing::fileText;
using platform::testing::HelperProgram;
using platform::testing::ProgramOptions;
using platform::testing::WaylandSession;
using platform::testing::WaylandWindow;
using platform::testing::XvfbSession;

constexpr const char* kTitle = "Mise à jour du logiciel lecteur en v3.00";
// As the pictures of the controls are compared: a channel may be this far off, and
// this share of the pixels may differ.
constexpr int kChannelTolerance = 48;
constexpr double kPixelsAllowed = 0.005;

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};

std::optional<Picture> readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return std::nullopt;
    image.format = PNG_FORMAT_BGRA;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    Picture p{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    p.rgb.resize(static_cast<std::size_t>(p.width) * p.height);
    for (std::size_t i = 0; i < p.rgb.size(); ++i)
        p.rgb[i] = (std::uint32_t(buffer[i * 4 + 2]) << 16) | (std::uint32_t(buffer[i * 4 + 1]) << 8) |
                   buffer[i * 4];
    return p;
}

bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kChannelTolerance)
            return false;
    return true;
}

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

std::string valueOf(const std::string& reply, const std::string& key) {
    auto at = reply.find(key + "=");
    if (at == std::string::npos)
        return "";
    at += key.size() + 1;
    return reply.substr(at, reply.find('\n', at) - at);
}

Rect rectOf(const std::string& reply) {
    Rect r;
    std::sscanf(valueOf(reply, "rect").c_str(), "%d,%d,%d,%d", &r.left, &r.top, &r.right, &r.bottom);
    return r;
}

// The build tree may sit under a folder only root may enter; the compositor's user runs
// copies of the two programs from a folder anyone may read.
const std::string& runnableCopy(const char* program) {
    struct Folder {
        std::string path;
        ~Folder() {
            std::error_code error;
            if (!path.empty())
                fs::remove_all(path, error);
        }
    };
    static std::map<std::string, std::string> copies;
    static Folder folderOfCopies;
    std::string& folder = folderOfCopies.path;
    if (folder.empty()) {
        char name[] = "/tmp/wayland-test-programs-XXXXXX";
        if (::mkdtemp(name) != nullptr && ::chmod(name, 0755) == 0)
            folder = name;
    }
    auto [it, added] = copies.try_emplace(program, program);
    if (added && !folder.empty()) {
        const fs::path copy = fs::path(folder) / fs::path(program).filename();
        std::error_code error;
        fs::copy_file(program, copy, fs::copy_options::overwrite_existing, error);
        if (!error && ::chmod(copy.c_str(), 0755) == 0)
            it->second = copy.string();
    }
    return it->second;
}

// One run of the tool on one display, driven through its automation socket. `runner`
// runs a program on that display (as the display's user).
class ToolOnDisplay {
public:
    using Runner = std::function<int(const std::vector<std::string>&, std::string*)>;
    ToolOnDisplay(Runner runner, std::string socket)
        : m_run(std::move(runner)), m_socket(std::move(socket)) {}

    int uiauto(std::vector<std::string> words, std::string* out = nullptr) const {
        words.insert(words.begin(), {runnableCopy(UIAUTO_PROGRAM), m_socket});
        return m_run(words, out);
    }
    // Asks until the answer holds `expected` or fifteen seconds pass.
    std::string await(const std::vector<std::string>& words, const std::string& expected) const {
        std::string out;
        for (int i = 0; i < 300; ++i) {
            if (uiauto(words, &out) == 0 && out.find(expected) != std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return out;
    }
    // The parts of the dialog that move on their own: the picture and the blinking button.
    std::vector<Rect> moving() const {
        std::vector<Rect> rects;
        for (const char* id : {"1007", "101", "1011"}) {
            std::string reply;
            uiauto({"get", id}, &reply);
            rects.push_back(rectOf(reply));
        }
        return rects;
    }

private:
    Runner m_run;
    std::string m_socket;
};

// How many pixels of the window differ between the two screens, outside `moving`.
int differing(const Picture& a, int ax, int ay, const Picture& b, int bx, int by, int width, int height,
              const std::vector<Rect>& moving) {
    int count = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool skip = false;
            for (const auto& r : moving)
                skip = skip || r.holds(x, y);
            if (!skip && !near(a.at(ax + x, ay + y), b.at(bx + x, by + y)))
                ++count;
        }
    return count;
}

// Takes the compositor's screenshot until the view shows `reference` (from its point
// (rx, ry)) or five seconds pass: a view is in the tree a moment before its first frame
// is on screen. Returns the pixels that still differ.
int matchOnScreen(const WaylandSession& wayland, const std::string& shot, const WaylandWindow& view,
                  const Picture& reference, int rx, int ry, const std::vector<Rect>& moving) {
    int off = view.width * view.height;
    for (int i = 0; i < 50 && off > kPixelsAllowed * view.width * view.height; ++i) {
        if (i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto seen = wayland.screenshot(shot) ? readPng(shot) : std::nullopt;
        if (!seen || view.x + view.width > seen->width || view.y + view.height > seen->height)
            continue;
        off = differing(*seen, view.x, view.y, reference, rx, ry, view.width, view.height, moving);
    }
    return off;
}

// The tool runs in a process group of its own, with `env` over this process's, and is
// killed with its group when the test leaves, however it leaves.
ProgramOptions toolOptions(const std::map<std::string, std::string>& env, const std::string& out) {
    ProgramOptions options;
    options.env = env;
    options.output = out;
    options.errorsWithOutput = true;
    options.outputMode = 0644;
    options.noInput = false;
    options.ownGroup = true;
    options.stopSignal = SIGKILL;
    return options;
}

TEST(WaylandWindow, ToolShowsFloatsMatchesX11AndIsDriven) {
    WaylandSession wayland;
    if (!wayland.available())
        GTEST_SKIP() << "no Wayland compositor for this test: " << wayland.why();
    XvfbSession x11;
    if (!x11.available())
        GTEST_SKIP() << "no X server to compare with: " << x11.why();
    std::string out = ::testing::TempDir();

    // The X11 picture: the same program, the same pixels, on Xvfb.
    std::string xSocket = out + "wayland-test-x11-" + std::to_string(::getpid()) + ".sock";
    fs::path xWindows = out + "wayland-test-windows-x11-" + std::to_string(::getpid());
    fs::create_directories(xWindows);
    HelperProgram xTool({TOOL_PROGRAM}, toolOptions({{"UI_BACKEND", "sdl"},
                                                     {"UI_AUTOMATION", xSocket},
                                                     {"WINDIR", xWindows.string()},
                                                     {"DISPLAY", x11.display()}},
                                                    out + "wayland-test-x11.log"));
    ASSERT_GT(xTool.pid(), 0);
    ToolOnDisplay onX([&](const auto& argv, std::string* o) { return x11.run(argv, o); }, xSocket);
    ASSERT_NE(onX.await({"windows"}, kTitle).find(kTitle), std::string::npos);
    const auto xWindow = x11.findWindow("logiciel lecteur");
    ASSERT_TRUE(xWindow) << "the tool's window is not on the X screen";
    int xLeft = xWindow->x, xTop = xWindow->y, xWidth = xWindow->width, xHeight = xWindow->height;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string xShot = out + "wayland-test-x11.png";
    ASSERT_TRUE(x11.screenshot(xShot));
    auto moving = onX.moving();
    onX.uiauto({"key", "Esc"});
    xTool.stop();

    // The same on sway, as the compositor's user.
    std::string socket = wayland.folder() + "/automation.sock";
    std::string windows = wayland.folder() + "/windows";
    ASSERT_EQ(wayland.run({"mkdir", windows}), 0);
    std::string log = out + "wayland-test-tool.log";
    HelperProgram tool(wayland.start({runnableCopy(TOOL_PROGRAM)},
                                     {{"UI_BACKEND", "sdl"}, {"UI_AUTOMATION", socket}, {"WINDIR", windows}},
                                     log),
                       true, SIGKILL);
    ASSERT_GT(tool.pid(), 0);
    ToolOnDisplay onWayland([&](const auto& argv, std::string* o) { return wayland.run(argv, o); }, socket);
    ASSERT_NE(onWayland.await({"windows"}, kTitle).find(kTitle), std::string::npos) << fileText(log);

    // On screen, and a dialog: floating, not tiled over the whole output.
    std::vector<WaylandWindow> views;
    for (int i = 0; i < 100 && views.empty(); ++i) {
        views = platform::testing::waylandWindows(wayland.tree(), "majlecteur");
        if (views.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(views.size(), 1u) << "no view with the app id majlecteur:\n" << wayland.tree() << fileText(log);
    EXPECT_TRUE(views[0].floating);
    EXPECT_EQ(views[0].width, xWidth);
    EXPECT_EQ(views[0].height, xHeight);
    auto expected = readPng(xShot);
    ASSERT_TRUE(expected);
    std::string shot = out + "wayland-test-sway.png";
    int off = matchOnScreen(wayland, shot, views[0], *expected, xLeft, xTop, moving);
    EXPECT_LE(off, static_cast<int>(kPixelsAllowed * xWidth * xHeight))
        << "pictures in " << shot << " and " << xShot;

    // Driven from outside: the quit question comes as a box above the dialog, and "No" goes back.
    ASSERT_EQ(onWayland.uiauto({"click", "1002"}), 0);
    std::string box;
    ASSERT_EQ(onWayland.uiauto({"wait-box", "10"}, &box), 0);
    EXPECT_NE(valueOf(box, "text").find("Etes-vous sûr de vouloir quitter"), std::string::npos) << box;
    EXPECT_EQ(valueOf(box, "buttons"), "YES,NO");
    std::vector<WaylandWindow> withBox;
    for (int i = 0; i < 100 && withBox.size() < 2; ++i) {
        withBox = platform::testing::waylandWindows(wayland.tree(), "majlecteur");
        if (withBox.size() < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(withBox.size(), 2u);
    EXPECT_TRUE(withBox[0].floating && withBox[1].floating);
    // The box's own pixels, as the program drew them, are what the screen shows.
    std::string boxPicture = wayland.folder() + "/box.png";
    ASSERT_EQ(onWayland.uiauto({"shot", boxPicture, "box"}), 0);
    auto drawn = readPng(boxPicture);
    ASSERT_TRUE(drawn);
    const WaylandWindow& boxView = withBox[0].width < withBox[1].width ? withBox[0] : withBox[1];
    // The picture has the box's frame and caption; the native window shows its client area.
    int frame = (drawn->width - boxView.width) / 2, caption = drawn->height - boxView.height - frame;
    ASSERT_GE(frame, 0);
    ASSERT_GE(caption, 0);
    std::string boxShot = out + "wayland-test-sway-box.png";
    EXPECT_LE(matchOnScreen(wayland, boxShot, boxView, *drawn, frame, caption, {}),
              static_cast<int>(kPixelsAllowed * boxView.width * boxView.height))
        << "the box is not on screen as drawn: " << boxShot;
    ASSERT_EQ(onWayland.uiauto({"answer", "NO"}), 0);
    EXPECT_NE(onWayland.uiauto({"box"}), 0);

    // Esc ends the idle dialog, and the program with it.
    ASSERT_EQ(onWayland.uiauto({"key", "Esc"}), 0);
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(tool.pid(), &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(::kill(tool.pid(), 0) != 0) << "the tool did not end";
    tool.stop();
    EXPECT_EQ(fileText(log).find("cannot be seen"), std::string::npos) << fileText(log);
}

} // namespace
