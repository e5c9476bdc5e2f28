// The operator of a scenario: speaks to the tool's automation socket as uiauto does,
// one request per connection.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace scenario {

struct Answer {
    bool reached = false; // somebody answered at the socket
    bool ok = false;
    std::string body; // the data, or the program's error message
};

// The `key=value` lines of an answer, unescaped.
std::map<std::string, std::string> fields(const std::string& body);

struct Box {
    std::string title;
    std::string text;
    bool operator==(const Box&) const = default;
};

class Operator {
public:
    explicit Operator(std::string socketPath) : m_socket(std::move(socketPath)) {}

    Answer ask(const std::string& command, const std::vector<std::string>& args = {}) const;

    // The text of a control of the main window ("" when it cannot be read).
    std::string text(int controlId) const;
    bool click(int controlId) const;
    // Clicks once the box just answered is gone and the window takes clicks again: the box
    // closes and the window is enabled a moment after the answer.
    bool clickWhenIdle(int controlId, double seconds = 5) const;
    // The open message box, if one is open.
    std::optional<Box> box() const;
    // Waits up to `seconds` for a box; nothing when none opened in time.
    std::optional<Box> waitBox(double seconds) const;
    // Answers the open box (OK, YES or NO) and returns once that box has closed.
    bool answer(const std::string& button) const;
    bool shot(const std::string& pngFile, bool box = false) const;
    bool windowShown(const std::string& title) const;

private:
    std::string m_socket;
};

} // namespace scenario
