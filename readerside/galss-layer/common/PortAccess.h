// Whether this user may open a serial device, and the remedy when not: the group that owns
// the device (dialout on Debian) must count the user among its members, when that group
// may open it at all. And a device that is gone, said as such rather than as a reader
// that does not answer.
#pragma once

#include <string>

namespace galss {

// Empty when the device can be opened for reading and writing, or does not exist; otherwise
// a sentence naming the user, the device and the command that lets the user in.
std::string portAccessAdvice(const std::string& device);

// "DEVICE: device missing or unplugged" (with where a link points) when the device is not
// there, or a link names one that is gone; empty when it is there.
std::string portMissingProblem(const std::string& device);

// What is wrong with the port that galss.ini of the Windows directory names, as the layer's
// own pieces read the settings and name the device: a device that is gone, else one the user
// may not open; empty when there is nothing to tell.
std::string configuredPortAdvice(const std::string& windowsDir);

} // namespace galss
