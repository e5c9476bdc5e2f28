// The line protocol spoken between the automation server inside a program and the
// `uiauto` client: what a request and a reply look like on the socket, the commands
// both sides know, and the escaping used in `key=value` reply lines.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::remote {

// A request is one line: the command, then its arguments, separated by tabs.
struct Request {
    std::string command;
    std::vector<std::string> args;
    bool operator==(const Request&) const = default;
};

// A reply: "OK <length>\n" or "ERR <length>\n", then exactly <length> bytes (the data,
// or the error message).
struct Reply {
    bool ok = true;
    std::string body;
    static Reply success(std::string body = {}) { return {true, std::move(body)}; }
    static Reply failure(std::string message) { return {false, std::move(message)}; }
};

constexpr std::size_t kMaxRequestLine = 4096;
constexpr std::size_t kMaxReplyBody = 64u << 20;

std::string formatRequest(const Request& request);
// `line` without its line end. Empty when the line holds no command.
std::optional<Request> parseRequest(std::string_view line);
// Empty when the request names a known command with fitting arguments, else why not.
std::string checkRequest(const Request& request);
std::string usageText();

std::string formatReplyHead(const Reply& reply);

// Reply lines are `key=value`; values escape backslash, tab, CR and LF.
std::string escapeValue(std::string_view value);
std::string unescapeValue(std::string_view value);

// Blocking socket helpers with a deadline. They return false (errno set; ETIMEDOUT
// when the deadline passed) on failure or end of stream.
using Deadline = std::chrono::steady_clock::time_point;
bool writeAll(int fd, std::string_view data);
bool readLine(int fd, std::string& line, std::size_t maxLength, Deadline deadline);
bool readExact(int fd, std::string& data, std::size_t length, Deadline deadline);
// Reads a reply: head, then body. Sets `error` to a sentence on failure.
std::optional<Reply> readReply(int fd, Deadline deadline, std::string& error);

} // namespace platform::remote
