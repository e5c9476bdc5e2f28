// Whether this user may open a serial device, and the remedy when not: the group that owns
// the device (dialout on Debian) must count the user among its members, when that group
// may open it at all.
#pragma once

#include <string>

namespace galss {

// Empty when the device can be opened for reading and writing, or does not exist; otherwise
// a sentence naming the user, the device and the command that lets the user in.
std::string portAccessAdvice(const std::string& device);

// The advice for the port that galss.ini of the Windows directory names, as the layer's own
// pieces read the settings and name the device; empty when there is nothing to advise.
std::string configuredPortAdvice(const std::string& windowsDir);

} // namespace galss
