// galss-channel-holder [--next] <windows directory>: another program using the reader. It
// opens channel 1 and holds it until its standard input closes. With --next it first waits
// until the layer's log shows the channel given to someone, then takes the channel the
// moment it is free again.
#include "SharedObject.h"
#include "galss/Client.h"
#include "galss/LayerFiles.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// True once standard input has closed: the test no longer wants the channel held.
bool inputClosed(int waitMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, waitMs) <= 0)
        return false;
    char byte = 0;
    return ::read(STDIN_FILENO, &byte, 1) <= 0;
}

bool channelGivenToSomeone(const std::string& dir) {
    std::ifstream log(galss::runtimeFile(dir, galss::kTraceFile));
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    return text.find("channel 1 given to") != std::string::npos;
}

} // namespace

int main(int argc, char** argv) {
    const bool next = argc == 3 && std::string_view(argv[1]) == "--next";
    if (argc != 2 && !next) {
        std::fprintf(stderr, "usage: galss-channel-holder [--next] <windows directory>\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
    while (next && !channelGivenToSomeone(dir)) {
        if (inputClosed(1)) {
            std::printf("failed: nobody took the channel\n");
            return 1;
        }
    }
    std::string error;
    const galss::SharedObject library =
        galss::SharedObject::load(galss::inDirectory(dir, galss::kClientFile), error);
    const auto entry =
        reinterpret_cast<const galss::ClientInterface* (*)()>(library.symbol("galssClientInterface"));
    if (entry == nullptr) {
        std::printf("failed: %s\n", error.c_str());
        return 1;
    }
    const galss::ClientInterface& client = *entry();
    galss::Channel* channel = nullptr;
    for (;;) {
        galss::Status status = galss::Status::Ok;
        channel = client.open(dir, "holder", next ? 2000 : 10000, status, error);
        if (channel != nullptr)
            break;
        // Waiting its turn, it asks again for as long as the channel is busy.
        if (!next || status != galss::Status::ChannelBusy) {
            std::printf("failed: %s\n", error.c_str());
            return 1;
        }
    }
    std::printf("held\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    client.close(channel);
    return 0;
}
