// The automation socket's client side, for scenarios.
#include "Operator.h"

#include "automation/remote/Protocol.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace scenario {

namespace {

// Talks to a Unix stream socket one request at a time: ask() connects, writes one formatted
// request, reads one reply before a deadline and closes the descriptor. The other methods build on
// ask() and its Answer, where reached tells a refusal from silence, and those that need values
// split the body with fields(). Nothing is kept between calls, so two requests in a row may see
// two different states of the window.
int connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its ending zero as well: with the 108 bytes Linux gives sun_path,
    // 107 characters still fit and 108 are refused.
    if (path.size() >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::map<std::string, std::string> fields(const std::string& body) {
    std::map<std::string, std::string> out;
    std::istringstream lines(body);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        // Only the first '=' splits, so "text=a=b" has the key "text" and the raw value "a=b". A
        // line without one is skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = platform::remote::unescapeValue(line.substr(eq + 1));
    }
    return out;
}

Answer Operator::ask(const std::string& command, const std::vector<std::string>& args) const {
    Answer answer;
    const int fd = connectTo(m_socket);
    if (fd < 0)
        return answer;
    double waitSeconds = 0;
    if (command == "wait-box" && !args.empty())
        waitSeconds = std::strtod(args[0].c_str(), nullptr);
    // The time asked of wait-box comes on top of the 30 seconds each reply gets: "0.5" gives
    // readReply() 30.5 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30) +
                          std::chrono::milliseconds(static_cast<long>(waitSeconds * 1000));
    std::string error;
    std::optional<platform::remote::Reply> reply;
    if (platform::remote::writeAll(fd, platform::remote::formatRequest({command, args})))
        reply = platform::remote::readReply(fd, deadline, error);
    ::close(fd);
    if (!reply)
        return answer;
    answer.reached = true;
    answer.ok = reply->ok;
    answer.body = reply->body;
    return answer;
}

std::string Operator::text(int controlId) const {
    const Answer a = ask("get", {std::to_string(controlId)});
    // A missing "text" key also gives "", because operator[] creates the entry.
    return a.ok ? fields(a.body)["text"] : std::string();
}

bool Operator::click(int controlId) const {
    const Answer answer = ask("click", {std::to_string(controlId)});
    if (!answer.ok)
        std::cerr << "click on " << controlId
                  << " refused: " << (answer.reached ? answer.body : "nobody answered") << "\n";
    return answer.ok;
}

bool Operator::clickWhenIdle(int controlId, double seconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        // Tried before the clock is looked at, so even a limit of 0 makes one attempt. While a box
        // is open no click is sent.
        if (!box() && ask("click", {std::to_string(controlId)}).ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

std::optional<Box> Operator::box() const {
    const Answer a = ask("box");
    if (!a.ok)
        return std::nullopt;
    auto f = fields(a.body);
    return Box{f["title"], f["text"]};
}

std::optional<Box> Operator::waitBox(double seconds) const {
    std::ostringstream s;
    s << seconds;
    if (!ask("wait-box", {s.str()}).ok)
        return std::nullopt;
    // The first reply only tells that the wait succeeded; title and text come from this second
    // request, which gives nothing if the box has closed since.
    return box();
}

bool Operator::answer(const std::string& button) const {
    // Read before answering, since the loop below recognises the box by its title and text. With
    // no box here the loop is skipped.
    const auto shown = box();
    const bool answered = ask("answer", {button}).ok;
    // The answered box closes on the window thread: wait until it is gone (or another box
    // stands in its place), so that nobody reads it again as a new one. A box that took
    // no answer is waited for as long, so a caller that loops on boxes does not spin.
    for (int i = 0; shown && i < 150; ++i) {
        const auto still = box();
        if (!still || !(*still == *shown))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return answered;
}

bool Operator::shot(const std::string& pngFile, bool box) const {
    const Answer a = box ? ask("shot", {"box"}) : ask("shot");
    if (!a.ok)
        return false;
    // Opened only after a good reply, so a refused shot leaves an earlier file as it was.
    std::ofstream out(pngFile, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out.write(a.body.data(), static_cast<std::streamsize>(a.body.size())));
}

bool Operator::windowShown(const std::string& title) const {
    const Answer a = ask("windows");
    return a.ok && a.body.find(title) != std::string::npos;
}

} // namespace scenario
