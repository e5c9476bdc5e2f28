// The text of a profile file, read and edited as lines that keep their own line ends,
// so that an edit changes only the lines it is about.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile {

// `text` with one change: the key set to `value`, or (value null) the key deleted, or
// (key null) the section deleted.
std::string edit(std::string_view text, std::string_view section, const char* key, const char* value);

// The value of a key: blanks around it and one pair of enclosing quotes removed.
std::optional<std::string> lookup(std::string_view text, std::string_view section, std::string_view key);

std::vector<std::string> sectionNames(std::string_view text);
std::vector<std::string> keyNames(std::string_view text, std::string_view section);

} // namespace platform::profile
