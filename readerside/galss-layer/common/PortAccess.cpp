// Access checks are made as the user (access(2) uses the real ids), so they say what the server,
// started by this user, will meet.
#include "PortAccess.h"

#include "SharedObject.h"
#include "galss/LayerFiles.h"
#include "galss/Pieces.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace galss {

namespace fs = std::filesystem;

std::string portAccessAdvice(const std::string& device) {
    struct stat info {};
    // stat follows links, so the group and mode used below are the device's own. A device that
    // cannot be examined gets no advice here, just like one that opens; portMissingProblem speaks
    // for the absent one.
    if (::stat(device.c_str(), &info) != 0 || ::access(device.c_str(), R_OK | W_OK) == 0) {
        return {};
    }
    // The real user id, to name the same user that access(2) tested. An id without a passwd entry
    // is shown as a number.
    const passwd* user = ::getpwuid(::getuid());
    const std::string name = user != nullptr ? user->pw_name : std::to_string(::getuid());
    // Joining the device's group helps only when that group may read and write it.
    if ((info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) {
        // Mode 0600 leads here, and so does 0640, since the group needs both bits; 0660 goes on to
        // the group advice. The mask leaves four octal digits, which fit with their NUL.
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "user " + name + " may not open " + device + ": no group may open it (mode " + mode +
               "), so only the administrator can give the user access to it";
    }
    const group* owner = ::getgrgid(info.st_gid);
    if (owner == nullptr) {
        return "user " + name + " may not open " + device + ": its group, id " + std::to_string(info.st_gid) +
               ", has no name here; ask the administrator to add the user to it";
    }
    const std::string groupName = owner->gr_name;
    return "user " + name + " may not open " + device + ": add the user to the group " + groupName +
           " (sudo adduser " + name + " " + groupName + "), then log in again";
}

std::string portMissingProblem(const std::string& device) {
    struct stat info {};
    if (::stat(device.c_str(), &info) == 0) {
        return {};
    }
    // Saved at once, because later calls may change errno. Only ENOENT and ENOTDIR show that the
    // device is gone; after another failure, such as a folder that may not be searched, nothing is
    // claimed.
    const int cause = errno;
    if (cause != ENOENT && cause != ENOTDIR) {
        return {};
    }
    std::string named = device;
    std::error_code error;
    // Fails without throwing when the path is no link, and the plain name stays. Otherwise the
    // target is shown as the link stores it.
    if (const fs::path target = fs::read_symlink(device, error); !error) {
        named += " (a link to " + target.string() + ")";
    }
    return named + ": device missing or unplugged";
}

std::string configuredPortAdvice(const std::string& windowsDir) {
    const Trace trace(windowsDir, "galss-ports");
    // Both pieces stay in locals until the return, because their api pointers lead into the loaded
    // objects.
    const auto settingsPiece =
        loadPiece<SettingsInterface>(trace, kSettingsFile, "galssSettingsInterface", kPieceVersion);
    const auto portPiece = loadPiece<PortInterface>(trace, kPortFile, "galssPortInterface", kPieceVersion);
    if (!settingsPiece || !portPiece) {
        return {};
    }
    LayerSettings settings;
    std::string error;
    if (settingsPiece.api->read(windowsDir, settings, error) != Status::Ok) {
        return {};
    }
    const std::string device = portPiece.api->devicePath(settings);
    // Asked first, because portAccessAdvice is silent about a device that does not exist.
    if (std::string missing = portMissingProblem(device); !missing.empty()) {
        return missing;
    }
    return portAccessAdvice(device);
}

} // namespace galss
