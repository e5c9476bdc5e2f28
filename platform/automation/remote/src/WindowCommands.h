// What each automation request does to the windows. Every function here runs on the
// window thread and returns the reply to send.
#pragma once

#include "automation/remote/Protocol.h"

#include <optional>

namespace platform::remote {

Reply listWindows();
Reply describeControl(int id);
// The open message box, or nothing when none is open.
std::optional<Reply> describeBox();
Reply clickControl(int id);
Reply pressNamedKey(const std::string& name);
Reply answerOpenBox(const std::string& answer);
Reply mainLog();
Reply picture(bool ofBox);

} // namespace platform::remote
