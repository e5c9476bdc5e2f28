// Requests, replies and the command table shared by the automation server and uiauto.
#include "automation/remote/Protocol.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::remote {

namespace {

// The sizes are compared first because this form of std::equal walks `b` for the length of `a` and
// would read past a shorter `b`.
bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values other than EOF, which a plain char above
               // 127 can be, hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool isOneOf(std::string_view word, std::initializer_list<std::string_view> choices) {
    return std::any_of(choices.begin(), choices.end(), [&](auto c) { return equalsNoCase(word, c); });
}

// Whole-string match: from_chars takes no sign or leading space, reports 70000 as too big by the
// 0xFFFF test, and stops early on "12a", which the end test catches. Empty text fails through
// `ec`. The window side converts the text again with atoi and relies on this check.
bool isControlId(std::string_view text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc{} && end == text.data() + text.size() && value <= 0xFFFF;
}

bool isSeconds(const std::string& text) {
    // Letting only digits and dots through keeps out what strtod would otherwise take: signs,
    // exponents, hex, "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos)
        return false;
    char* end = nullptr;
    double seconds = std::strtod(text.c_str(), &end);
    // A second dot stops strtod early, so "1.2.3" leaves `end` at ".3" and fails; a lone "."
    // converts nothing and fails the same way.
    return *end == '\0' && seconds > 0 && seconds <= 3600;
}

// Argument counts leave out the command itself, and both bounds are inclusive. `usage` serves the
// full help text as well as the error for a wrong count.
struct CommandSpec {
    std::string_view name;
    std::size_t minArgs;
    std::size_t maxArgs;
    std::string_view usage;
};

// As the program sees them; `shot` travels without its file name, which uiauto keeps.
constexpr CommandSpec kCommands[] = {
    {"windows", 0, 0, "windows"},
    {"get", 1, 1, "get ID"},
    {"box", 0, 0, "box"},
    {"click", 1, 1, "click ID"},
    {"key", 1, 1, "key Enter|Esc|Tab|Space"},
    {"answer", 1, 1, "answer OK|YES|NO"},
    {"wait-box", 1, 1, "wait-box SECONDS"},
    {"log", 0, 0, "log"},
    {"shot", 0, 1, "shot FILE.png [box]"},
};

// Returns 0 once a read will not block, which includes a hang-up: the recv that follows reports
// that. Returns -1 with errno set otherwise.
int waitReadable(int fd, Deadline deadline) {
    for (;;) {
        // Worked out afresh each round, so interrupted or shortened polls cannot stretch the
        // deadline. Less than one millisecond left rounds down to zero and counts as expired.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        pollfd p{fd, POLLIN, 0};
        // The cap keeps the count within poll's int; when a slice ends with nothing to read, the
        // loop goes round and checks the deadline again.
        int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (n > 0)
            return 0;
        if (n < 0 && errno != EINTR)
            return -1;
    }
}

} // namespace

std::string formatRequest(const Request& request) {
    std::string line = request.command;
    for (const auto& arg : request.args)
        line += '\t' + arg;
    return line + '\n';
}

// Splits at every tab and keeps empty fields: "click\t12\r" gives command "click" with argument
// "12", while "box\t" gives one empty argument, which checkRequest then refuses as one too many.
std::optional<Request> parseRequest(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        fields.emplace_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    // The loop stores at least one field even for an empty line, so front() is valid here.
    if (fields.front().empty())
        return std::nullopt;
    Request request{std::move(fields.front()), {}};
    request.args.assign(std::make_move_iterator(fields.begin() + 1), std::make_move_iterator(fields.end()));
    return request;
}

// Command names must match exactly, but key and answer words match in any case. The count is
// tested before the content, so the commands that need an argument are known to have one when
// `arg` is examined.
std::string checkRequest(const Request& request) {
    auto known = std::find_if(std::begin(kCommands), std::end(kCommands),
                              [&](const CommandSpec& c) { return c.name == request.command; });
    if (known == std::end(kCommands))
        return "unknown command '" + request.command + "'";
    if (request.args.size() < known->minArgs || request.args.size() > known->maxArgs)
        return "usage: " + std::string(known->usage);
    const std::string arg = request.args.empty() ? std::string() : request.args.front();
    if ((request.command == "get" || request.command == "click") && !isControlId(arg))
        return "'" + arg + "' is not a control identifier (a number from 0 to 65535)";
    if (request.command == "key" && !isOneOf(arg, {"Enter", "Esc", "Tab", "Space"}))
        return "unknown key '" + arg + "' (use Enter, Esc, Tab or Space)";
    if (request.command == "answer" && !isOneOf(arg, {"OK", "YES", "NO"}))
        return "unknown answer '" + arg + "' (use OK, YES or NO)";
    if (request.command == "wait-box" && !isSeconds(arg))
        return "'" + arg + "' is not a number of seconds (more than 0, at most 3600)";
    // Only the word "box" may follow on the socket; a file name sent here is refused.
    if (request.command == "shot" && !request.args.empty() && arg != "box")
        return "usage: " + std::string(known->usage);
    return {};
}

std::string usageText() {
    std::string text = "usage: uiauto SOCKET COMMAND [ARGUMENT...]\ncommands:\n";
    for (const auto& c : kCommands)
        text += "  " + std::string(c.usage) + "\n";
    return text;
}

// The length counts the bytes of the body, which the caller sends straight after: a five-byte
// success gives "OK 5\n".
std::string formatReplyHead(const Reply& reply) {
    return (reply.ok ? "OK " : "ERR ") + std::to_string(reply.body.size()) + "\n";
}

std::string escapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        // The escape character must be escaped too: C:\temp travels as C:\\temp, or the reader
        // would turn its \t into a tab.
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Inverse of escapeValue. Each backslash consumes the character after it, so an escaped backslash
// followed by n stays a backslash and an n instead of becoming a line feed.
std::string unescapeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has no partner and is kept as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char c = value[++i];
        // An unknown escape yields its character, which is also how a doubled backslash becomes
        // one.
        out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
    }
    return out;
}

// Takes no deadline: a stalled peer blocks it unless the socket has a send timeout, as the server
// sets on its connections.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that would
        // end the process. send may take only part of the data, so the loop continues with the
        // rest.
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool readLine(int fd, std::string& line, std::size_t maxLength, Deadline deadline) {
    // Byte by byte: a line is short, and nothing after it may be taken from the socket.
    line.clear();
    for (;;) {
        if (waitReadable(fd, deadline) < 0)
            return false;
        char c;
        ssize_t n = ::recv(fd, &c, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // End of stream sets no errno, so one is chosen: ECONNRESET between lines, EPROTO in
            // the middle of one.
            if (n == 0)
                errno = line.empty() ? ECONNRESET : EPROTO;
            return false;
        }
        if (c == '\n')
            return true;
        // Tested after the line end, so a line of exactly `maxLength` characters still passes.
        if (line.size() == maxLength) {
            errno = EMSGSIZE;
            return false;
        }
        line += c;
    }
}

// Never asks for more than is missing, so bytes after the body stay in the socket. A zero length
// succeeds without touching it. After a failure `data` has its full size but is only partly
// filled.
bool readExact(int fd, std::string& data, std::size_t length, Deadline deadline) {
    data.resize(length);
    std::size_t have = 0;
    while (have < length) {
        if (waitReadable(fd, deadline) < 0)
            return false;
        ssize_t n = ::recv(fd, data.data() + have, length - have, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EPROTO;
            return false;
        }
        have += static_cast<std::size_t>(n);
    }
    return true;
}

// An ERR answer is still a reply, returned with `ok` false; nullopt means that no well-formed
// reply arrived. One deadline covers head and body together.
std::optional<Reply> readReply(int fd, Deadline deadline, std::string& error) {
    std::string head;
    if (!readLine(fd, head, 64, deadline)) {
        error = errno == ETIMEDOUT ? "no answer in time" : "the connection ended without an answer";
        return std::nullopt;
    }
    Reply reply;
    std::string_view rest;
    if (head.starts_with("OK ")) {
        rest = std::string_view(head).substr(3);
    } else if (head.starts_with("ERR ")) {
        reply.ok = false;
        rest = std::string_view(head).substr(4);
    } else {
        error = "unexpected answer '" + head + "'";
        return std::nullopt;
    }
    std::size_t length = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), length);
    // The whole rest must be a number, and its limit is tested before readExact allocates that
    // many bytes on the peer's word.
    if (ec != std::errc{} || end != rest.data() + rest.size() || length > kMaxReplyBody) {
        error = "unexpected answer '" + head + "'";
        return std::nullopt;
    }
    if (!readExact(fd, reply.body, length, deadline)) {
        error = errno == ETIMEDOUT ? "the answer did not come in time" : "the answer was cut short";
        return std::nullopt;
    }
    return reply;
}

} // namespace platform::remote
