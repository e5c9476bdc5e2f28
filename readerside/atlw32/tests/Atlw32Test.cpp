// The reader service library against the emulated reader, through the real layer: a server
// started on demand, pseudo-terminals with their line settings, and the library loaded and
// unloaded at run time as the update tool does it.
#include "EmulatorProcess.h"
#include "LayerSandbox.h"
#include "ReaderService.h"
#include "firmware/Catalogue.h"
#include "firmware/Image.h"
#include "galss/Pieces.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using galss::testing::ChannelHolder;
using galss::testing::LayerSandbox;
using galss::testing::PseudoTerminal;
using readerside::emutest::EmulatorProcess;

namespace {

const fs::path kLibrary = galss::testing::binDirectory() / "atlw32.dll";

// atlw32.dll loaded for one run, with the seven functions looked up by name.
class Library {
public:
    Library() : m_handle(::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (m_handle != nullptr) {
            createState = symbol<atlw32::CreerEtatLecteur>("pvCreerEtatLecteur");
            consult = symbol<atlw32::ConsulterEtatLecteur>("usConsulterEtatLecteur");
            kernelVersion = symbol<atlw32::LecteurGetVersionNoyau>("usLecteurGetVersionNoyau");
            releaseState = symbol<atlw32::LibererEtatLecteur>("usLibererEtatLecteur");
            createRefusal = symbol<atlw32::CreerRefus>("pvCreerRefus");
            push = symbol<atlw32::MettreAJourApplication>("usMettreAJourApplication");
            releaseRefusal = symbol<atlw32::LibererRefus>("usLibererRefus");
        }
    }
    ~Library() {
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return m_handle != nullptr && consult != nullptr && push != nullptr; }

    // One probe call and the version query, as a probe run makes them.
    unsigned short probe(std::string* kernel = nullptr) const {
        void* state = createState();
        const unsigned short result = consult("Log_SV", "Vitale", state);
        char area[atlw32::kKernelVersionSize] = {};
        kernelVersion(state, area);
        if (kernel != nullptr) {
            kernel->assign(area, ::strnlen(area, sizeof area));
        }
        releaseState(state);
        return result;
    }

    unsigned short pushImage(const fs::path& image, const char* code = "3517") const {
        void* refusal = createRefusal();
        const unsigned char options[3] = {0x01, 0xFF, 0xFF};
        const unsigned short result = push("Log_SV", "Vitale", options, image.c_str(), code, refusal);
        releaseRefusal(refusal);
        return result;
    }

    atlw32::CreerEtatLecteur createState = nullptr;
    atlw32::ConsulterEtatLecteur consult = nullptr;
    atlw32::LecteurGetVersionNoyau kernelVersion = nullptr;
    atlw32::LibererEtatLecteur releaseState = nullptr;
    atlw32::CreerRefus createRefusal = nullptr;
    atlw32::MettreAJourApplication push = nullptr;
    atlw32::LibererRefus releaseRefusal = nullptr;

private:
    template <typename Function> Function symbol(const char* name) {
        return reinterpret_cast<Function>(::dlsym(m_handle, name));
    }
    void* m_handle;
};

fs::path shippedImage(const char* name) {
    return galss::testing::binDirectory() / name;
}

class ReaderService : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
        ASSERT_TRUE(library.loaded()) << ::dlerror();
    }

    // An emulated reader on COM<port>; the test is skipped while the emulator is not built.
    std::unique_ptr<EmulatorProcess> startReader(int port, std::vector<std::string> arguments) {
        auto reader = std::make_unique<EmulatorProcess>(sandbox.deviceFolder(), port, std::move(arguments));
        return reader;
    }

    bool traceHas(const std::string& text) const { return sandbox.trace().find(text) != std::string::npos; }

    LayerSandbox sandbox;
    Library library;
};

#define REQUIRE_READER(reader)                                                                               \
    if (!fs::exists(readerside::emutest::emulatorProgram())) {                                               \
        GTEST_SKIP() << "reader-emulator is not built";                                                      \
    }                                                                                                        \
    ASSERT_TRUE((reader)->started())

TEST_F(ReaderService, ProbeAnswersOnlyAtTheReadersPortAndSpeed) {
    PseudoTerminal silent(sandbox.deviceFolder(), 1);
    auto reader = startReader(2, {"--speed", "2"});
    REQUIRE_READER(reader);
    const struct {
        const char* index;
        const char* characteristics;
        unsigned short expected;
    } cases[] = {
        {"2", "19200,1,8,0,0", atlw32::READER_STATE_OK},  // answers; no card in it
        {"2", "9600,1,8,0,0", atlw32::READER_NO_ANSWER},  // wrong speed: the reader hears noise
        {"1", "19200,1,8,0,0", atlw32::READER_NO_ANSWER}, // a port where nothing answers
        {"3", "19200,1,8,0,0", atlw32::READER_NO_ANSWER}, // a port with no device
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.characteristics);
        sandbox.killServer();
        sandbox.setChannel(c.index, c.characteristics);
        std::string kernel;
        EXPECT_EQ(library.probe(&kernel), c.expected);
        EXPECT_EQ(kernel, c.expected == atlw32::READER_STATE_OK ? "VORLAN 2.10" : "");
    }
}

TEST_F(ReaderService, ProbeWithACardInTheReaderGivesZero) {
    auto reader = startReader(1, {"--card"});
    REQUIRE_READER(reader);
    EXPECT_EQ(library.probe(), atlw32::READER_OK);
    EXPECT_TRUE(traceHas("reader Vitale answers on port 1"));
}

TEST_F(ReaderService, PushFollowsTheReadersVersionRules) {
    auto reader =
        startReader(1, {"--speed", "2", "--version", "2.10", "--time-scale", "200", "--reboot-time", "2",
                        "--install-time", "2", "--flash", (sandbox.deviceFolder() / "flash").string()});
    REQUIRE_READER(reader);
    sandbox.setChannel("1", "19200,1,8,0,0");
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0211.TRS")), atlw32::READER_NOT_NEWER);
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0301.TRS")), atlw32::READER_NOT_PREPARED);
    ASSERT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_OK) << sandbox.trace();
    EXPECT_TRUE(traceHas("took KOTA0298.TRS"));

    // A prepared reader listens at 9600 only, once it is back.
    sandbox.killServer();
    sandbox.setChannel("1", "9600,1,8,0,0");
    ASSERT_TRUE(reader->sawScreen("Prêt pour la mise à jour"));
    EXPECT_EQ(library.probe(), atlw32::READER_STATE_OK);
    ASSERT_EQ(library.pushImage(shippedImage("KOTA0301.TRS")), atlw32::READER_OK) << sandbox.trace();

    // Installing an application leaves the reader at 9600 baud.
    ASSERT_TRUE(reader->sawScreen("VORLAN 3.00 - Lecteur prêt"));
    std::string kernel;
    EXPECT_EQ(library.probe(&kernel), atlw32::READER_STATE_OK);
    EXPECT_EQ(kernel, "VORLAN 3.00");
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_NOT_NEWER_ALT);
}

TEST_F(ReaderService, ABadImageNeverReachesTheLine) {
    const fs::path folder = sandbox.deviceFolder();
    auto damaged = readerside::firmware::readImageFile(shippedImage("KOTA0211.TRS").string()).value;
    damaged[damaged.size() / 2] ^= 0x01;
    std::ofstream(folder / "damaged.trs", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    readerside::firmware::ImageHeader other;
    other.family = "9999";
    other.version = {3, 0};
    const std::vector<std::uint8_t> payload(4096, 0x5A);
    const auto foreign = readerside::firmware::buildImage(other, payload);
    std::ofstream(folder / "foreign.trs", std::ios::binary)
        .write(reinterpret_cast<const char*>(foreign.data()), static_cast<std::streamsize>(foreign.size()));

    const struct {
        fs::path image;
        const char* code;
        unsigned short expected;
    } cases[] = {
        {folder / "damaged.trs", "3517", atlw32::READER_BAD_IMAGE},
        {folder / "foreign.trs", "3517", atlw32::READER_OTHER_MODEL},
        {shippedImage("KOTA0211.TRS"), "4000", atlw32::READER_OTHER_MODEL},
        {folder / "absent.trs", "3517", atlw32::READER_IMAGE_UNREADABLE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(library.pushImage(c.image, c.code), c.expected) << c.image;
    }
    EXPECT_FALSE(traceHas("pushing"));
    EXPECT_EQ(sandbox.serverPid(), 0); // the layer was never even asked
}

// A preparation image is not sent while an image that must follow it, beside it, is
// missing, damaged or cut short: the reader is never changed for an update that cannot end.
TEST_F(ReaderService, ADamagedImageBesideThePreparationStopsItBeforeTheLine) {
    auto reader = startReader(1, {"--flash", (sandbox.deviceFolder() / "flash").string()});
    REQUIRE_READER(reader);
    const struct {
        const char* name;
        const char* file;
        std::function<void(std::vector<std::uint8_t>&)> damage; // null: the file is absent
        unsigned short expected;
    } cases[] = {
        {"bit flipped in 3.00", "KOTA0301.TRS", [](auto& bytes) { bytes[bytes.size() / 2] ^= 0x01; },
         atlw32::READER_IMAGE_300_UNUSABLE},
        {"3.00 cut short", "KOTA0301.TRS", [](auto& bytes) { bytes.resize(bytes.size() - 1000); },
         atlw32::READER_IMAGE_300_UNUSABLE},
        {"header of 2.10 damaged", "KOTA0211.TRS", [](auto& bytes) { bytes[22] ^= 0x40; },
         atlw32::READER_IMAGE_210_UNUSABLE},
        {"3.00 missing", "KOTA0301.TRS", nullptr, atlw32::READER_IMAGE_300_UNUSABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = sandbox.deviceFolder() / "images";
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const auto& entry : readerside::firmware::kCatalogue) {
            fs::copy_file(shippedImage(std::string(entry.fileName).c_str()), folder / entry.fileName);
        }
        fs::remove(folder / c.file);
        if (c.damage) {
            auto bytes = readerside::firmware::readImageFile(shippedImage(c.file).string()).value;
            c.damage(bytes);
            std::ofstream(folder / c.file, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
        }
        EXPECT_EQ(library.pushImage(folder / "KOTA0298.TRS"), c.expected);
        EXPECT_TRUE(traceHas(std::string(c.file) + ": ")) << sandbox.trace();
    }
    EXPECT_FALSE(traceHas("pushing"));
    EXPECT_EQ(sandbox.serverPid(), 0); // the layer was never even asked
    reader.reset();                    // the emulator writes its flash as it goes
    std::ifstream flash(sandbox.deviceFolder() / "flash");
    std::string text((std::istreambuf_iterator<char>(flash)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("application"), std::string::npos) << text;
    EXPECT_EQ(text.find("prepared"), std::string::npos) << text;
}

// A port device the user may not open is told apart from a port where nobody answers, so
// the tool can say so instead of giving cable advice. Played as another user.
TEST(PortAccess, ADeviceTheUserMayNotOpenIsDeniedNotSilent) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "playing another user needs root";
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    ASSERT_EQ(::chown(slave.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(slave.c_str(), 0600), 0);
    void* pieces = ::dlopen((galss::testing::binDirectory() / "pssinw32.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(pieces, nullptr) << ::dlerror();
    const auto entry =
        reinterpret_cast<const galss::PortInterface* (*)()>(::dlsym(pieces, "galssPortInterface"));
    ASSERT_NE(entry, nullptr);
    const galss::PortInterface* port = entry();
    const auto openAs = [&](uid_t user) {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0) {
                ::_exit(100);
            }
            galss::Status status = galss::Status::Ok;
            galss::PortHolder holder;
            std::string error;
            const int fd = port->open(slave, galss::LineSettings{}, status, holder, error);
            ::_exit(fd >= 0 ? 0 : static_cast<int>(status));
        }
        int code = -1;
        ::waitpid(child, &code, 0);
        return WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    };
    EXPECT_EQ(openAs(4242), static_cast<int>(galss::Status::PortDenied));
    EXPECT_EQ(openAs(0), 0) << "its owner opens it";
    ::dlclose(pieces);
    ::close(master);
}

// The layer's runtime folder for the Windows directory made first by another user: its own
// result, not a layer merely unusable nor a reader that does not answer.
TEST_F(ReaderService, ARefusedRuntimeFolderIsItsOwnResult) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a folder to another user";
    }
    const fs::path folder = sandbox.runtimeFolder();
    fs::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 12345, 12345), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(library.probe(), atlw32::READER_LAYER_REFUSED);
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_LAYER_REFUSED);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(folder.string() + " belongs to user 12345"), std::string::npos) << said;
}

// Without WINDIR and HOME the library looks for the layer nowhere, least of all under /tmp.
TEST_F(ReaderService, WithoutWindirOrHomeTheLayerIsLookedForNowhere) {
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::unsetenv("WINDIR");
    ::unsetenv("HOME");
    ::testing::internal::CaptureStderr();
    const unsigned short result = library.probe();
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (!home.empty()) {
        ::setenv("HOME", home.c_str(), 1);
    }
    EXPECT_EQ(result, atlw32::READER_LAYER_UNAVAILABLE);
    EXPECT_NE(said.find("atlw32: no Windows directory: neither WINDIR nor HOME is set"), std::string::npos)
        << said;
}

TEST_F(ReaderService, RefusesBadArgumentsWithoutTouchingAnything) {
    void* state = library.createState();
    void* refusal = library.createRefusal();
    const unsigned char options[3] = {0x01, 0xFF, 0xFF};
    const unsigned char otherMode[3] = {0x02, 0xFF, 0xFF};
    const std::string image = shippedImage("KOTA0211.TRS").string();
    EXPECT_EQ(library.consult("Log_SV", "Vitale", nullptr), atlw32::READER_BAD_ARGUMENT);
    EXPECT_EQ(library.consult("Log_SV", "Vitale", refusal),
              atlw32::READER_BAD_ARGUMENT); // a handle of the other kind
    EXPECT_EQ(library.consult(nullptr, "Vitale", state), atlw32::READER_BAD_ARGUMENT);
    EXPECT_EQ(library.push("Log_SV", "Vitale", nullptr, image.c_str(), "3517", refusal),
              atlw32::READER_BAD_ARGUMENT);
    EXPECT_EQ(library.push("Log_SV", "Vitale", otherMode, image.c_str(), "3517", refusal),
              atlw32::READER_BAD_ARGUMENT);
    EXPECT_EQ(library.push("Log_SV", "Vitale", options, image.c_str(), "3517", state),
              atlw32::READER_BAD_ARGUMENT);
    EXPECT_EQ(library.push("Log_SV", "Vitale", options, nullptr, "3517", refusal),
              atlw32::READER_BAD_ARGUMENT);
    EXPECT_EQ(library.releaseState(state), atlw32::READER_OK);
    EXPECT_EQ(library.releaseRefusal(refusal), atlw32::READER_OK);
    EXPECT_EQ(library.releaseState(nullptr), atlw32::READER_BAD_ARGUMENT);
    EXPECT_EQ(sandbox.serverPid(), 0);
}

TEST_F(ReaderService, AReaderThatRefusesOrStopsAnsweringGivesItsCode) {
    {
        auto reader = startReader(1, {"--refuse", "F0C7", "--time-scale", "100"});
        REQUIRE_READER(reader);
        EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), 0xF0C7);
    }
    sandbox.killServer();
    sandbox.setChannel("1", "19200,1,8,0,0");
    auto reader = startReader(1, {"--speed", "2", "--stop-at", "60000", "--time-scale", "20"});
    REQUIRE_READER(reader);
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_NO_ANSWER) << sandbox.trace();
    EXPECT_TRUE(traceHas("the reader stopped answering after")) << sandbox.trace();
}

TEST_F(ReaderService, ADamagedLineCostsResendsButNeverTheUpdate) {
    // The reader flips a bit in every Nth byte, each way: queries, answers, image frames,
    // acks, the start and the end of the transfer all meet damage sooner or later.
    for (const char* every : {"4000", "1000"}) {
        SCOPED_TRACE(std::string("a bit flipped every ") + every + " bytes");
        sandbox.killServer();
        sandbox.setChannel("1", "19200,1,8,0,0");
        auto reader =
            startReader(1, {"--speed", "2", "--time-scale", "40", "--garble", every, "--reboot-time", "1"});
        REQUIRE_READER(reader);
        EXPECT_EQ(library.probe(), atlw32::READER_STATE_OK) << sandbox.trace();
        EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_OK) << sandbox.trace();
        EXPECT_TRUE(traceHas("bytes sent again")) << sandbox.trace();
        EXPECT_TRUE(reader->sawScreen("VORLAN 2.98 - Prêt pour la mise à jour", std::chrono::seconds(10)));
    }
}

TEST_F(ReaderService, AServerKilledInTheMiddleOfAPushFailsItCleanlyAndTheNextPushWorks) {
    auto reader = startReader(1, {"--speed", "2", "--time-scale", "50", "--reboot-time", "1"});
    REQUIRE_READER(reader);
    sandbox.setChannel("1", "19200,1,8,0,0");
    auto pushing =
        std::async(std::launch::async, [&] { return library.pushImage(shippedImage("KOTA0298.TRS")); });
    // A push that fails before the tenth is told at once, with its result and the trace.
    while (!reader->sawScreen("Réception de la version 2.98 : 10 %", std::chrono::milliseconds(100))) {
        ASSERT_EQ(pushing.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the push ended first, with " << pushing.get() << "\n"
            << sandbox.trace();
    }
    sandbox.killServer();
    EXPECT_EQ(pushing.get(), atlw32::READER_TRANSFER_ERROR) << sandbox.trace();
    EXPECT_TRUE(traceHas("the layer's channel broke off during the transfer"));
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_OK) << sandbox.trace();
}

TEST_F(ReaderService, AReaderUnpluggedInTheMiddleOfAPushGivesNoAnswerAndIsFoundAgainOnceBack) {
    auto reader = startReader(1, {"--speed", "2", "--time-scale", "20"});
    REQUIRE_READER(reader);
    sandbox.setChannel("1", "19200,1,8,0,0");
    auto pushing =
        std::async(std::launch::async, [&] { return library.pushImage(shippedImage("KOTA0298.TRS")); });
    ASSERT_TRUE(reader->sawScreen("Réception de la version 2.98 : 10 %")) << sandbox.trace();
    reader.reset();
    EXPECT_EQ(pushing.get(), atlw32::READER_NO_ANSWER) << sandbox.trace();
    EXPECT_TRUE(traceHas("lost the line on port 1"));
    EXPECT_EQ(library.probe(), atlw32::READER_NO_ANSWER);
    reader = startReader(1, {"--speed", "2", "--card"});
    ASSERT_TRUE(reader->started());
    EXPECT_EQ(library.probe(), atlw32::READER_OK);
}

TEST_F(ReaderService, AChannelOrPortHeldByAnotherApplicationGivesF099AndTheTraceNamesIt) {
    auto reader = startReader(1, {"--card"});
    REQUIRE_READER(reader);
    {
        ChannelHolder holder(sandbox.windowsDir());
        ASSERT_TRUE(holder.holding());
        EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_OSM_ACTIVE);
        EXPECT_EQ(library.probe(), atlw32::READER_OSM_ACTIVE);
        EXPECT_TRUE(traceHas("held by pid " + std::to_string(holder.pid()) + " (galss-channel-holder)"));
    }
    sandbox.killServer();
    const int taken = ::open((sandbox.deviceFolder() / "COM1").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_EQ(::flock(taken, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_OSM_ACTIVE);
    EXPECT_TRUE(traceHas("held by pid " + std::to_string(::getpid())));
    ::close(taken);
    EXPECT_EQ(library.probe(), atlw32::READER_OK);
}

// The layer's connection outlives a call while this library stays loaded: the channel is still
// free between calls, and a server stopped or killed between them is started again by the next.
TEST_F(ReaderService, BetweenCallsTheChannelIsFreeAndAServerStoppedInBetweenIsStartedAgain) {
    auto reader = startReader(1, {"--card"});
    REQUIRE_READER(reader);
    EXPECT_EQ(library.probe(), atlw32::READER_OK);
    {
        ChannelHolder holder(sandbox.windowsDir());
        EXPECT_TRUE(holder.holding());
    }
    EXPECT_EQ(library.probe(), atlw32::READER_OK);
    EXPECT_EQ(sandbox.stopCommand(), 0);
    EXPECT_EQ(library.probe(), atlw32::READER_OK);
    sandbox.killServer();
    EXPECT_EQ(library.probe(), atlw32::READER_OK);
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0211.TRS")), atlw32::READER_NOT_NEWER);
    EXPECT_EQ(library.probe(), atlw32::READER_OK);
}

TEST_F(ReaderService, WithoutTheClientLibraryOfTheLayerNothingIsReached) {
    fs::remove(sandbox.windowsDir() / "galssw32.dll");
    EXPECT_EQ(library.probe(), atlw32::READER_LAYER_UNAVAILABLE);
    EXPECT_EQ(library.pushImage(shippedImage("KOTA0298.TRS")), atlw32::READER_LAYER_UNAVAILABLE);
    EXPECT_TRUE(traceHas("galssw32.dll is missing from " + sandbox.windowsDir().string()));
}

// Mappings of this process whose path holds the text, with " (deleted)" when the file was replaced.
std::vector<std::string> mappingsOf(const std::string& text) {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        if (line.find(text) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// The layer's client library is loaded once for as long as this library is, not for every call,
// and the one in use is the file the Windows directory holds now.
TEST(ReaderServiceLoading, TheLayersClientLibraryStaysWhileThisLibraryIsAndFollowsAReplacedFile) {
    LayerSandbox sandbox;
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    PseudoTerminal silent(sandbox.deviceFolder(), 1);
    const fs::path client = sandbox.windowsDir() / "galssw32.dll";
    {
        const Library library;
        ASSERT_TRUE(library.loaded()) << ::dlerror();
        EXPECT_EQ(library.probe(), atlw32::READER_NO_ANSWER);
        EXPECT_FALSE(mappingsOf(client.string()).empty());

        // A replaced set: the file is another one at the same path.
        fs::copy_file(client, sandbox.windowsDir() / "galssw32.new");
        fs::rename(sandbox.windowsDir() / "galssw32.new", client);
        EXPECT_EQ(library.probe(), atlw32::READER_NO_ANSWER);
        const auto mapped = mappingsOf(client.string());
        EXPECT_FALSE(mapped.empty());
        for (const std::string& line : mapped) {
            EXPECT_EQ(line.find("(deleted)"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(mappingsOf(client.string()).empty());
}

// A reader that stays silent call after call adds one line and a count to the trace, not a line
// per call.
TEST(ReaderServiceLoading, ASilentReaderAskedAgainAndAgainAddsOneLineAndACount) {
    LayerSandbox sandbox;
    ::setenv("WINDIR", sandbox.windowsDir().c_str(), 1);
    PseudoTerminal silent(sandbox.deviceFolder(), 1);
    {
        const Library library;
        ASSERT_TRUE(library.loaded()) << ::dlerror();
        for (int call = 0; call < 3; ++call) {
            EXPECT_EQ(library.probe(), atlw32::READER_NO_ANSWER);
        }
    }
    const std::string trace = sandbox.trace();
    const auto first = trace.find("no answer from reader Vitale");
    ASSERT_NE(first, std::string::npos) << trace;
    EXPECT_EQ(trace.find("no answer from reader Vitale", first + 1), std::string::npos) << trace;
    EXPECT_NE(trace.find("atlw32[" + std::to_string(::getpid()) + "] \u2026 2 more times"), std::string::npos)
        << trace;
}

// Each run loads the library on a new thread, posts its result, then unloads it; the next run
// may load it while the previous thread is still unloading.
TEST_F(ReaderService, LoadsAndUnloadsFromNewThreadsWhileThePreviousRunStillUnloads) {
    PseudoTerminal silent(sandbox.deviceFolder(), 1);
    std::thread previous;
    int answered = 0;
    for (int run = 0; run < 12; ++run) {
        std::promise<unsigned short> posted;
        auto result = posted.get_future();
        std::thread worker([&posted, run] {
            void* handle = ::dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
            auto consult =
                reinterpret_cast<atlw32::ConsulterEtatLecteur>(::dlsym(handle, "usConsulterEtatLecteur"));
            auto create = reinterpret_cast<atlw32::CreerEtatLecteur>(::dlsym(handle, "pvCreerEtatLecteur"));
            auto release =
                reinterpret_cast<atlw32::LibererEtatLecteur>(::dlsym(handle, "usLibererEtatLecteur"));
            void* state = create();
            // Most runs touch nothing but the handles, so that loads and unloads overlap often.
            const unsigned short code = run % 4 == 0 ? consult("Log_SV", "Vitale", state)
                                                     : static_cast<unsigned short>(atlw32::READER_NO_ANSWER);
            release(state);
            posted.set_value(code);
            ::dlclose(handle);
        });
        answered += result.get() == atlw32::READER_NO_ANSWER ? 1 : 0;
        if (previous.joinable()) {
            previous.join();
        }
        previous = std::move(worker);
    }
    previous.join();
    EXPECT_EQ(answered, 12);
}

// The mappings of galssw32.dll in this process, as /proc/self/maps lists them.
std::vector<std::string> clientMappings() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("galssw32.dll") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

// A layer library swapped for another one between two calls is really the new one: every
// library unloads on its last release, so no mapping of the old file (now deleted) is left.
TEST_F(ReaderService, AfterTheSetIsSwappedTheNewClientLibraryIsTheOneMapped) {
    PseudoTerminal silent(sandbox.deviceFolder(), 1);
    const fs::path client = sandbox.windowsDir() / "galssw32.dll";
    EXPECT_EQ(library.probe(), atlw32::READER_NO_ANSWER);

    // The swap as the update tool makes it: the installed file moved out, another copied in.
    sandbox.killServer();
    const fs::path saved = sandbox.windowsDir() / "TMPSVTMP";
    fs::create_directory(saved);
    fs::copy_file(client, saved / "galssw32.dll");
    fs::remove(client);
    fs::copy_file(galss::testing::binDirectory() / "defaultgalss" / "galssw32.dll", client);
    struct stat installed {};
    ASSERT_EQ(::stat(client.c_str(), &installed), 0);

    // The library keeps the client loaded between calls: the call after the swap must have
    // let the old one go and mapped the new file.
    EXPECT_EQ(library.probe(), atlw32::READER_NO_ANSWER);
    const std::vector<std::string> seen = clientMappings();
    ASSERT_FALSE(seen.empty()) << "the call never mapped the client library";
    for (const std::string& line : seen) {
        EXPECT_EQ(line.find("(deleted)"), std::string::npos) << line;
        EXPECT_NE(line.find(" " + std::to_string(installed.st_ino) + " "), std::string::npos) << line;
    }
}

} // namespace
