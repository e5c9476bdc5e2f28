// The Ansible rollout over a simulated fleet on this machine: four hosts, each with its
// own Windows directory, port folder and emulated reader, its tool unpacked from the
// built package and run in a PID namespace of its own. The real ansible-playbook plays
// the role; the summary, each report and each Windows directory are checked.
#include "Stage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>

namespace scenario {
namespace {

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct Host {
    const char* name;
    int setPort;                       // the port the PC's set names
    std::optional<ReaderSetup> reader; // none: no reader at all
    const char* outcome;
    const char* portSpeed;
    const char* version; // the reader's version afterwards
};

TEST(Fleet, RolloutInBatchesWithASummary) {
    if (run("command -v ansible-playbook > /dev/null") != 0)
        GTEST_SKIP() << "ansible-playbook is not installed (scripts/setup installs ansible-core)";
    Stage controller("fleet");
    const fs::path packages = controller.root / "packages";
    fs::create_directories(packages);
    ASSERT_EQ(run("cpack -G DEB --config " + quoted(fs::path(PACKAGE_BUILD_DIR) / "CPackConfig.cmake") +
                  " -B " + quoted(packages) + " > " + quoted(controller.root / "cpack.log") + " 2>&1"),
              0)
        << slurp(controller.root / "cpack.log");
    fs::path deb;
    for (const auto& entry : fs::directory_iterator(packages))
        if (entry.path().filename().string().rfind("majlecteur_", 0) == 0 &&
            entry.path().extension() == ".deb")
            deb = entry.path();
    ASSERT_FALSE(deb.empty());

    // The canary first: it must succeed for the rollout to go on.
    const std::vector<Host> fleet = {
        {"pc-reaches", 1, ReaderSetup{1, 1}, "updated", "1/9600", "3.00"},
        {"pc-wrong-port", 1, ReaderSetup{3, 2}, "updated", "3/19200", "3.00"},
        {"pc-at-300", 1, ReaderSetup{1, 1, "3.00"}, "already-at-target", "1/9600", "3.00"},
        {"pc-no-reader", 4, std::nullopt, "no-reader", "-", ""},
    };
    std::vector<std::unique_ptr<Stage>> hosts;
    std::vector<FolderImage> before;
    std::ostringstream inventory, hostsFirstFailing;
    for (const Host& host : fleet) {
        hosts.push_back(std::make_unique<Stage>(std::string("fleet-") + host.name));
        Stage& stage = *hosts.back();
        stage.installGalssSet(host.setPort, 1);
        before.push_back(stage.windowsImage());
        if (host.reader)
            stage.startReader(*host.reader);
        std::ostringstream& out = host.reader ? inventory : hostsFirstFailing;
        out << "    " << host.name << ":\n"
            << "      ansible_connection: local\n"
            << "      ansible_python_interpreter: /usr/bin/python3\n"
            << "      majlecteur_install: unpack\n"
            << "      majlecteur_package: " << deb.string() << "\n"
            << "      majlecteur_root: " << (stage.root / "host").string() << "\n"
            << "      majlecteur_windir: " << stage.windows.string() << "\n"
            << "      majlecteur_report: " << (stage.root / "report.json").string() << "\n"
            << "      majlecteur_command_prefix: [unshare, --pid, --fork, --mount-proc, --kill-child]\n"
            << "      majlecteur_poll: 1\n"
            << "      majlecteur_environment:\n"
            << "        GALSS_PERIPHERIQUES: " << stage.devices.string() << "\n";
    }
    // The canary, then the three others in one batch; the failing host is a third of it.
    std::ofstream(controller.root / "inventory.yml") << "readers:\n  hosts:\n"
                                                     << inventory.str() << hostsFirstFailing.str();
    std::ofstream(controller.root / "canary-fails.yml") << "readers:\n  hosts:\n"
                                                        << hostsFirstFailing.str() << inventory.str();
    const auto playbook = [&](const std::string& inventoryFile, const fs::path& reports,
                              const std::string& logName) {
        return run("ANSIBLE_LOCAL_TEMP=" + quoted(controller.root / "ansible-tmp") +
                   " ANSIBLE_REMOTE_TEMP=" + quoted(controller.root / "ansible-tmp") + " ANSIBLE_NOCOLOR=1" +
                   " ansible-playbook -i " + quoted(controller.root / inventoryFile) + " " +
                   quoted(fs::path(ANSIBLE_DIR) / "update-readers.yml") +
                   " -e majlecteur_fetch_dir=" + quoted(reports) +
                   " -e '{\"majlecteur_batches\": [1, 3]}' -e majlecteur_max_fail_percentage=34 > " +
                   quoted(controller.root / logName) + " 2>&1");
    };

    // A failing canary stops the rollout: nobody else is touched, and the table says so.
    const fs::path stopped = controller.root / "stopped";
    EXPECT_NE(playbook("canary-fails.yml", stopped, "canary.log"), 0);
    const std::string stoppedSummary = slurp(stopped / "summary.txt");
    EXPECT_NE(stoppedSummary.find("no-reader"), std::string::npos) << slurp(controller.root / "canary.log");
    for (const Host& host : fleet)
        if (host.reader) {
            EXPECT_FALSE(fs::exists(stopped / (std::string(host.name) + ".json"))) << host.name;
            EXPECT_NE(stoppedSummary.find(std::string(host.name) +
                                          std::string(24 - std::strlen(host.name), ' ') + " not run"),
                      std::string::npos)
                << stoppedSummary;
        }

    const fs::path reports = controller.root / "reports";
    const int status = playbook("inventory.yml", reports, "ansible.log");
    const std::string log = slurp(controller.root / "ansible.log");
    // One host failed (no reader): the playbook says so, and the rest went on.
    EXPECT_NE(status, 0) << log;
    const std::string summary = slurp(reports / "summary.txt");
    ASSERT_FALSE(summary.empty()) << log;
    EXPECT_NE(log.find("pc-no-reader"), std::string::npos);

    for (std::size_t i = 0; i < fleet.size(); ++i) {
        const Host& host = fleet[i];
        Stage& stage = *hosts[i];
        SCOPED_TRACE(host.name);
        // The summary's row.
        std::istringstream lines(summary);
        std::string line, row;
        while (std::getline(lines, line))
            if (line.rfind(std::string(host.name) + " ", 0) == 0)
                row = line;
        EXPECT_NE(row.find(host.outcome), std::string::npos) << summary;
        EXPECT_NE(row.find(std::string(" ") + host.portSpeed + " "), std::string::npos) << summary;
        EXPECT_NE(row.find(" s"), std::string::npos) << "no duration: " << summary;
        // The fetched report, and the PC's set as it began.
        const fs::path report = reports / (std::string(host.name) + ".json");
        ASSERT_TRUE(fs::exists(report)) << log;
        const auto json = nlohmann::json::parse(slurp(report));
        EXPECT_EQ(json["outcome"], host.outcome);
        EXPECT_EQ(differences(before[i], stage.windowsImage()), "");
        EXPECT_FALSE(fs::exists(stage.backup));
        if (host.reader) {
            stage.stopReader();
            EXPECT_EQ(stage.flash()["version"], host.version);
        }
    }
    if (HasFailure())
        std::printf("%s\n", log.c_str());
}

} // namespace
} // namespace scenario
