// reader-line-client: talks to a reader directly on a serial port, for a person at a shell.
//   reader-line-client PORT BAUD status|version
//   reader-line-client PORT BAUD push IMAGE
// --time-scale X (before PORT) shortens the waits for an emulator running faster than real.
#include "client/LineClient.h"

#include "firmware/Image.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace readerside;

// Reads the arguments, opens the port through LineClient, runs one command on it and prints the
// outcome. Argument counts are checked before the port is opened, but an unknown command is
// noticed only afterwards. The exit code is 0 for an answer or a taken image, 1 when the port, the
// reader or the image fails, and 2 for wrong usage.
int main(int argc, char** argv) {
    int i = 1;
    double scale = 1.0;
    if (argc > 2 && std::string(argv[1]) == "--time-scale") {
        scale = std::atof(argv[2]);
        i = 3;
    }
    // Counts what is left after the option: "--time-scale 10 PORT 9600 push IMAGE" has argc 7 and
    // i 3, which leaves the four that push needs. The first test also ensures that argv[i + 2]
    // exists.
    if (argc - i < 3 || (std::string(argv[i + 2]) == "push" && argc - i < 4)) {
        std::fprintf(stderr,
                     "usage: reader-line-client [--time-scale X] PORT BAUD status|version|push IMAGE\n");
        return 2;
    }
    const std::string port = argv[i];
    const unsigned baud = static_cast<unsigned>(std::atoi(argv[i + 1]));
    const std::string command = argv[i + 2];
    std::string error;
    auto client = client::LineClient::open(port, protocol::LineSettings{baud}, error);
    if (!client) {
        std::fprintf(stderr, "reader-line-client: %s\n", error.c_str());
        return 1;
    }
    // atof gives 0 for text that is no number, and setTimeScale turns that into 1.0.
    client->setTimeScale(scale);
    if (command == "status") {
        const auto s = client->status();
        if (!s) {
            std::printf("no answer\n");
            return 1;
        }
        std::printf("state %d, version %u.%02u, card %s\n", static_cast<int>(s->state), s->major, s->minor,
                    (s->flags & protocol::kStatusCardPresent) ? "yes" : "no");
        return 0;
    }
    if (command == "version") {
        const auto v = client->version();
        if (!v) {
            std::printf("no answer\n");
            return 1;
        }
        // The precision stops printing after 12 characters, even if no terminating null came
        // before.
        std::printf("version %u.%02u, kernel \"%.12s\"\n", v->major, v->minor, v->kernel.data());
        return 0;
    }
    if (command == "push") {
        const auto image = firmware::readImageFile(argv[i + 3]);
        if (!image) {
            std::fprintf(stderr, "reader-line-client: %s\n",
                         std::string(firmware::describe(image.error)).c_str());
            return 1;
        }
        const auto r = client->push(image.value);
        // Indexed by the numeric value of Outcome, so the order must stay that of the enum.
        const char* outcomes[] = {"taken", "refused", "no answer", "bad image"};
        // A push that ends before the data phase leaves transferSeconds at 0, so the rate is
        // printed as 0 instead of dividing by it.
        std::printf("%s, code 0x%04X, %zu bytes in %.1f s (%.0f bytes/s, %zu sent again), reboot %u ms\n",
                    outcomes[static_cast<int>(r.outcome)], r.code, r.payloadBytes, r.transferSeconds,
                    r.transferSeconds > 0 ? r.payloadBytes / r.transferSeconds : 0.0, r.resentBytes,
                    r.rebootMilliseconds);
        return r.outcome == client::PushResult::Outcome::Taken ? 0 : 1;
    }
    std::fprintf(stderr, "reader-line-client: unknown command %s\n", command.c_str());
    return 2;
}
