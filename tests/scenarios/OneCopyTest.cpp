// One copy of the tool per Windows directory: a second copy started on the directory a
// first one is working on refuses to start and touches nothing, whoever runs it and
// however it names the directory, and a copy that was killed never stands in the way of
// the next.
#include "Stage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace scenario {
namespace {

using namespace std::chrono_literals;

constexpr const char* kApp = "MajLecteur";
constexpr const char* kAlreadyRunning = "MajLecteur est déjà en cours d'exécution";

class OneCopy : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        stage = std::make_unique<Stage>(info->name());
        stage->installProgram();
    }
    std::unique_ptr<Stage> stage;
};

// A careless user: the first copy searches the ports with the default set in place (the
// PC's set in TMPSVTMP); a second copy on the same directory is started and its
// "Mise à jour 3.00" clicked; then both are quit, the second killed if it will not go.
TEST_F(OneCopy, SecondCopyRefusesAndThePcSetSurvives) {
    stage->installGalssSet(4, 2); // and no reader anywhere: the search runs long
    const FolderImage before = stage->windowsImage();
    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    auto box = stage->op().waitBox(30);
    ASSERT_TRUE(box);
    stage->op().answer("OK"); // the no-reader box: on to the default set and the search
    ASSERT_TRUE(stage->waitForLog("Essai de connexion sur le port 1", 30s));
    const FolderImage saved = [&] {
        FolderImage image;
        for (const auto& entry : fs::directory_iterator(stage->backup))
            image[entry.path().filename().string()] = slurp(entry.path());
        return image;
    }();
    ASSERT_EQ(saved.size(), kGalssFiles.size()) << "the first copy has not saved the PC's set yet";

    Stage::Copy second = stage->startCopy("second");
    ASSERT_GT(second.pid, 0);
    ASSERT_TRUE(second.op.click(kStart));
    const auto refusal = second.op.waitBox(10);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title, kApp);
    EXPECT_NE(refusal->text.find(kAlreadyRunning), std::string::npos) << refusal->text;
    EXPECT_NE(refusal->text.find(stage->windows.string()), std::string::npos) << refusal->text;
    second.op.answer("OK");
    // Back to idle, nothing tried, the first copy's backup as it was.
    for (int i = 0; i < 100 && !second.op.box() && second.op.text(kLog).empty(); ++i)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(second.op.text(kLog).find("Essai de connexion"), std::string::npos) << second.op.text(kLog);
    EXPECT_EQ(slurp(stage->root / "second.err").find(kAlreadyRunning) != std::string::npos, true)
        << "standard error says nothing";
    for (const auto& [name, bytes] : saved)
        EXPECT_EQ(slurp(stage->backup / name), bytes) << name << " in TMPSVTMP changed";

    // The second copy quits (or is killed), while the first goes on searching.
    if (second.op.click(kQuit)) {
        if (auto question = second.op.waitBox(10))
            second.op.answer("YES");
    }
    if (!waitFor(second.pid, 10s)) {
        ::kill(second.pid, SIGKILL);
        waitFor(second.pid, 5s);
    }
    // The first copy is still at work (searching, or at a box between two searches) and
    // is the one that puts the PC's set back: "Quitter" as soon as it takes the click.
    EXPECT_FALSE(waitFor(stage->toolPid(), 0ms)) << "the first copy ended with the second";
    const auto quitFirst = [](const Box& shown) {
        return shown.title == "Mise à jour 3.00" ? std::string("YES") : std::string("OK");
    };
    for (int i = 0; i < 200 && !stage->op().box() && !stage->op().click(kQuit); ++i)
        std::this_thread::sleep_for(50ms);
    const Outcome outcome = stage->playToEnd(quitFirst);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_TRUE(outcome.ending.exited && outcome.ending.code == 0) << outcome.ending.describe();
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage->backup)) << "TMPSVTMP left behind";
    if (HasFailure())
        std::printf("log pane:\n%s\n%s", outcome.log.c_str(), stage->diagnostics().c_str());
}

// A first copy killed while it held the directory: the next copy starts its procedure.
TEST_F(OneCopy, KilledCopyDoesNotBlockTheNext) {
    stage->installGalssSet(1, 1);
    stage->startReader({1, 1});
    stage->startTool();
    ::kill(stage->toolPid(), SIGKILL);
    ASSERT_TRUE(waitFor(stage->toolPid(), 5s));

    stage->startTool();
    ASSERT_TRUE(stage->op().click(kStart));
    ASSERT_TRUE(stage->waitForLog("Essai de connexion avec votre configuration d'origine: Succès", 30s))
        << stage->op().text(kLog) << "\n"
        << stage->diagnostics();
    const auto open = stage->op().box();
    EXPECT_FALSE(open && open->text.find(kAlreadyRunning) != std::string::npos);
}

constexpr uid_t kOtherUser = 65534;

// An unattended copy on `windir`, its command started through `prefix` (env, setpriv).
pid_t startUnattendedOn(Stage& stage, const fs::path& windir, const std::vector<std::string>& prefix,
                        const std::string& name) {
    SpawnRequest request;
    request.argv = prefix;
    request.argv.push_back((stage.program / "MajLecteur").string());
    request.argv.push_back("--unattended");
    request.extraEnv = {"WINDIR=" + windir.string(), "UI_BACKEND=headless",
                        "GALSS_PERIPHERIQUES=" + stage.devices.string()};
    request.stdoutFile = (stage.root / (name + ".out")).string();
    request.stderrFile = (stage.root / (name + ".err")).string();
    return spawn(request).pid;
}

std::vector<std::string> asOtherUser() {
    const std::string id = std::to_string(kOtherUser);
    return {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "--"};
}

FolderImage backupImage(const Stage& stage) {
    FolderImage image;
    for (const auto& entry : fs::directory_iterator(stage.backup))
        image[entry.path().filename().string()] = slurp(entry.path());
    return image;
}

// While a first copy searches with the PC's set in TMPSVTMP, second copies come on the
// same directory by every other way: another spelling, a link, with another runtime
// folder or none, and as another user. Each is refused (another-instance), the saved set
// stays as it was, and the first copy, stopped, puts the PC's set back byte for byte.
class EveryWayIn : public ::testing::TestWithParam<bool> {};

TEST_P(EveryWayIn, MeetsTheOneLockAndThePcSetSurvives) {
    const bool firstIsOtherUser = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user needs root to start it";
    Stage stage(firstIsOtherUser ? "onecopy-other-first" : "onecopy-root-first");
    stage.installProgram();
    stage.installGalssSet(4, 2);
    stage.addSilentPorts(5); // each try waits its whole answer time: the search runs long
    fs::create_directory_symlink(stage.windows, stage.root / "link");
    const fs::path otherRuntime = stage.root / "run-other";
    fs::create_directory(otherRuntime);
    ::chmod(stage.root.c_str(), 0755);
    ::chmod(otherRuntime.c_str(), 0700);
    ASSERT_EQ(::chown(otherRuntime.c_str(), kOtherUser, kOtherUser), 0);
    if (firstIsOtherUser) {
        // The operator's own directory and ports; root comes as the administrator's tools do.
        for (const auto& entry : fs::recursive_directory_iterator(stage.windows))
            ASSERT_EQ(::lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::chown(stage.windows.c_str(), kOtherUser, kOtherUser), 0);
        for (int port = 1; port <= 5; ++port)
            ASSERT_EQ(::chown(fs::canonical(stage.devices / ("COM" + std::to_string(port))).c_str(),
                              kOtherUser, kOtherUser),
                      0);
    }
    const FolderImage before = stage.windowsImage();
    std::vector<std::string> firstPrefix;
    if (firstIsOtherUser) {
        firstPrefix = asOtherUser();
        firstPrefix.insert(firstPrefix.begin(), {"/usr/bin/env", "XDG_RUNTIME_DIR=" + otherRuntime.string()});
    }
    const pid_t first = startUnattendedOn(stage, stage.windows, firstPrefix, "first");
    ASSERT_GT(first, 0);
    for (int i = 0; i < 3000 && slurp(stage.root / "first.out").find("Essai de connexion sur le port 1") ==
                                    std::string::npos;
         ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(slurp(stage.root / "first.out").find("Essai de connexion sur le port 1"), std::string::npos)
        << slurp(stage.root / "first.out") << slurp(stage.root / "first.err");
    const FolderImage saved = backupImage(stage);
    ASSERT_EQ(saved.size(), kGalssFiles.size());

    struct Way {
        const char* name;
        fs::path windir;
        std::vector<std::string> prefix;
    };
    const fs::path dotted = stage.root.string() + "/./windows";
    std::vector<Way> ways = {
        {"the same path", stage.windows, {}},
        {"with /./", dotted, {}},
        {"through a link", stage.root / "link", {}},
        {"without XDG_RUNTIME_DIR", stage.windows, {"/usr/bin/env", "-u", "XDG_RUNTIME_DIR"}},
        {"with another XDG_RUNTIME_DIR",
         stage.windows,
         {"/usr/bin/env", "XDG_RUNTIME_DIR=" + otherRuntime.string()}},
    };
    if (firstIsOtherUser) {
        ways.push_back({"as root", stage.windows, {"/usr/bin/env", "-u", "XDG_RUNTIME_DIR"}});
    } else {
        std::vector<std::string> other = asOtherUser();
        ways.push_back({"as another user", dotted, other});
    }
    int n = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        const std::string name = "second" + std::to_string(++n);
        const pid_t second = startUnattendedOn(stage, way.windir, way.prefix, name);
        ASSERT_GT(second, 0);
        const auto ended = waitFor(second, 30s);
        ASSERT_TRUE(ended) << "the second copy did not end";
        EXPECT_TRUE(ended->exited && ended->code == 21)
            << ended->describe() << "\n"
            << slurp(stage.root / (name + ".out")) << slurp(stage.root / (name + ".err"));
        EXPECT_NE(slurp(stage.root / (name + ".err")).find(kAlreadyRunning), std::string::npos);
        EXPECT_EQ(slurp(stage.root / (name + ".out")).find("Essai de connexion"), std::string::npos);
        EXPECT_EQ(differences(saved, backupImage(stage)), "") << "TMPSVTMP changed";
        EXPECT_FALSE(waitFor(first, 0ms)) << "the first copy ended with the second";
    }

    ::kill(first, SIGTERM);
    const auto ended = waitFor(first, 60s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited && ended->code == 13) << ended->describe();
    EXPECT_EQ(differences(before, stage.windowsImage()), "");
    EXPECT_FALSE(fs::exists(stage.backup)) << "TMPSVTMP left behind";
    if (HasFailure())
        std::printf("first copy:\n%s\n%s", slurp(stage.root / "first.out").c_str(),
                    stage.diagnostics().c_str());
}

INSTANTIATE_TEST_SUITE_P(OneCopy, EveryWayIn, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OtherUserFirst" : "RootFirst"; });

// A Windows directory whose path is long and accented: the update runs through it, and a
// second copy on it is refused.
TEST_F(OneCopy, ALongAccentedWindowsDirectoryWorks) {
    // About 170 bytes in all: short enough to be named as it stands, too long once its
    // accents and separators are spelled out in a file name.
    const char* const words[] = {"Répertoire ", "des ", "données ", "de ", "l'été "};
    std::string name;
    for (std::size_t i = 0; (stage->root / name / "windows").string().size() < 170; ++i)
        name += words[i % 5];
    stage->windows = stage->root / name / "windows";
    stage->backup = stage->windows / "TMPSVTMP";
    fs::create_directories(stage->windows);
    ASSERT_LE(stage->windows.string().size(), 182u);
    stage->installGalssSet(1, 1);
    stage->startReader({1, 1});
    const FolderImage before = stage->windowsImage();
    const pid_t first = startUnattendedOn(*stage, stage->windows, {}, "first");
    ASSERT_GT(first, 0);
    for (int i = 0;
         i < 3000 && slurp(stage->root / "first.out").find("Essai de connexion") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);
    const pid_t second = startUnattendedOn(*stage, stage->windows, {}, "second");
    const auto secondEnded = waitFor(second, 30s);
    ASSERT_TRUE(secondEnded);
    EXPECT_TRUE(secondEnded->exited && secondEnded->code == 21) << secondEnded->describe();
    const auto ended = waitFor(first, 120s);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited && ended->code == 0)
        << ended->describe() << "\n"
        << slurp(stage->root / "first.out") << slurp(stage->root / "first.err");
    EXPECT_EQ(differences(before, stage->windowsImage()), "");
    stage->stopReader();
    EXPECT_EQ(stage->flash()["version"], "3.00");
}

} // namespace
} // namespace scenario
