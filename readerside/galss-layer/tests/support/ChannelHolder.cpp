// galss-channel-holder <windows directory>: opens channel 1 and holds it until its standard
// input closes, as another application using the reader would.
#include "SharedObject.h"
#include "galss/Client.h"
#include "galss/LayerFiles.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: galss-channel-holder <windows directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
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
    galss::Status status = galss::Status::Ok;
    galss::Channel* channel = client.open(dir, "holder", 10000, status, error);
    if (channel == nullptr) {
        std::printf("failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    client.close(channel);
    return 0;
}
