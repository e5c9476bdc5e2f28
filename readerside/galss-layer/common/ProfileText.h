// galss.ini as the layer reads it, shared by the settings piece and galss-ports so that both
// see the same keys: sections and keys without regard to case, the first of a name winning,
// a value's surrounding quotes dropped, a UTF-8 byte order mark at the start ignored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace galss {

using Profile = std::map<std::string, std::map<std::string, std::string>>;

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Profile parseProfile(std::string_view text);

// The value of `name` in `section` (both lower case), or nothing.
std::optional<std::string> profileKey(const Profile& profile, const char* section, const char* name);

enum class SettingsRead { Ok, Missing, NotAFile, Unreadable };

// Reads the whole of a settings file without ever waiting: a FIFO or a device in its place
// is refused (NotAFile), never opened for good.
SettingsRead readSettingsFile(const std::string& path, std::string& text);

} // namespace galss
