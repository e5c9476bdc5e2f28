// channel-grabber <windows directory>: another program that wants the reader. It waits
// until the layer's log shows the channel given to someone, then takes the channel the
// moment it is free again and holds it until its standard input closes.
#include "galss/Client.h"
#include "galss/LayerFiles.h"

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: channel-grabber <windows directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (;;) {
        std::ifstream log(galss::runtimeFile(dir, galss::kTraceFile));
        const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
        if (text.find("channel 1 given to") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void* library = ::dlopen((dir + "/galssw32.dll").c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = const galss::ClientInterface* (*)();
    auto entry =
        library != nullptr ? reinterpret_cast<Entry>(::dlsym(library, "galssClientInterface")) : nullptr;
    if (entry == nullptr) {
        std::printf("failed: %s\n", ::dlerror());
        return 1;
    }
    const galss::ClientInterface& client = *entry();
    galss::Channel* channel = nullptr;
    while (channel == nullptr) {
        galss::Status status = galss::Status::Ok;
        std::string detail;
        channel = client.open(dir, "grabber", 2000, status, detail);
        if (channel == nullptr && status != galss::Status::ChannelBusy) {
            std::printf("failed: %s\n", detail.c_str());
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
