// The client side of the automation socket.
#include "Client.h"

#include "automation/remote/Protocol.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace uiauto {

namespace {

using platform::remote::Request;

// How long a request may take beyond what it asks to wait for.
constexpr auto kAnswerLimit = std::chrono::seconds(30);

// Hands the code back so that a caller can report and leave in one statement, `return fail(...)`.
int fail(int code, const std::string& message) {
    std::fprintf(stderr, "uiauto: %s\n", message.c_str());
    return code;
}

// -1 and a sentence in `error` when nobody answers.
int connectTo(const std::string& path, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its closing zero must both fit, so a path exactly as long as sun_path is
    // refused as well. This check is what keeps the memcpy below, which copies size + 1 bytes,
    // inside the array.
    if (path.size() >= sizeof address.sun_path) {
        error = "the socket path '" + path + "' is too long";
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot make a socket: ") + std::strerror(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The text for errno is built before the socket is closed, because close may set errno
        // itself.
        error = "cannot reach a program at '" + path + "': " + std::strerror(errno) +
                " (is it running with UI_AUTOMATION set to this path?)";
        ::close(fd);
        return -1;
    }
    return fd;
}

// The stream buffers its data, so a full disk may only show when it is flushed; the flush is part
// of the result for that reason.
bool saveFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out.write(data.data(), static_cast<std::streamsize>(data.size())) && out.flush();
}

} // namespace

int run(const std::vector<std::string>& args) {
    if (args.size() < 2)
        return fail(kUsage, "missing " + std::string(args.empty() ? "socket and command" : "command") + "\n" +
                                platform::remote::usageText());
    const std::string& socketPath = args[0];
    Request request{args[1], {args.begin() + 2, args.end()}};
    // Runs before `shot` takes its file name out of the list, so that name is held to the same
    // rule.
    for (const auto& arg : request.args)
        if (arg.find_first_of("\t\r\n") != std::string::npos)
            return fail(kUsage, "arguments may not hold tabs or line ends");

    // The picture is saved here, by uiauto, with the caller's rights: the program
    // only sends its bytes.
    std::string shotFile;
    if (request.command == "shot") {
        if (request.args.empty() || request.args.size() > 2)
            return fail(kUsage, "usage: shot FILE.png [box]");
        shotFile = request.args.front();
        // The file name stays on this side: `shot box.png box` goes out as `shot box`. The request
        // is checked after this step, in the form in which it is sent.
        request.args.erase(request.args.begin());
    }
    if (auto problem = platform::remote::checkRequest(request); !problem.empty())
        return fail(kUsage, problem);

    // A `wait-box` adds its own waiting time, cut to whole seconds, plus one to make up for the
    // cut: `wait-box 10` gets 30 + 10 + 1 = 41 seconds and `wait-box 0.3` gets 31.
    auto limit = kAnswerLimit;
    if (request.command == "wait-box")
        limit += std::chrono::seconds(static_cast<long>(std::strtod(request.args[0].c_str(), nullptr)) + 1);

    std::string error;
    int fd = connectTo(socketPath, error);
    if (fd < 0)
        return fail(kUnreachable, error);
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::optional<platform::remote::Reply> reply;
    // A failed write doesn't end the run here. Its errno is put into words at once, before
    // readReply can change it, and that text is used only if no reply can be read either.
    bool sent = platform::remote::writeAll(fd, platform::remote::formatRequest(request));
    std::string sendError = sent ? "" : std::string("cannot send the request: ") + std::strerror(errno);
    // A server that refuses us answers and closes at once, maybe before our request is
    // through: its answer is still there to read.
    reply = platform::remote::readReply(fd, deadline, error);
    if (!reply && !sent)
        error = sendError;
    ::close(fd);
    if (!reply)
        return fail(kUnreachable, error);
    if (!reply->ok)
        return fail(kRefused, reply->body);

    // For `shot` the body is the picture's bytes; they go to the file and nothing is printed.
    if (!shotFile.empty()) {
        if (!saveFile(shotFile, reply->body))
            return fail(kRefused, "cannot write '" + shotFile + "': " + std::strerror(errno));
        return kDone;
    }
    // Written by length, so zero bytes in the body don't cut it short. A line end is added only
    // when the body has text that doesn't already end with one.
    std::fwrite(reply->body.data(), 1, reply->body.size(), stdout);
    if (!reply->body.empty() && reply->body.back() != '\n')
        std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? kDone : fail(kRefused, "cannot write the answer");
}

} // namespace uiauto
