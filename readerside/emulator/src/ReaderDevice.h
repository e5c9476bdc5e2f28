// The emulated reader's behaviour, apart from the line: it takes decoded requests, answers
// them, keeps its flash, reboots and installs, and shows its screen. No I/O of its own;
// time comes in with every call, so the whole life of a reader can be driven from a test.
#pragma once

#include "emulator/src/Flash.h"
#include "firmware/Sha256.h"
#include "protocol/Frame.h"
#include "protocol/ImageReceiver.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace readerside::emulator {

struct DeviceTiming {
    double timeScale = 1.0; // 10 = everything ten times faster than a real reader
    std::chrono::milliseconds reboot{20000};
    std::chrono::milliseconds install{40000};

    std::chrono::steady_clock::duration scaled(std::chrono::milliseconds d) const;
};

struct DeviceFaults {
    std::optional<std::uint32_t> stopAt; // image offset at which the reader stops answering (once)
    std::optional<std::chrono::milliseconds> stopFor; // then a watchdog reboot; silent for good if absent
    std::optional<std::uint16_t> refuseCode;          // refuse every image with this code
    bool noReturn = false;                            // after an accepted image it never comes back
};

class ReaderDevice {
public:
    using Clock = std::chrono::steady_clock;
    using Screen = std::function<void(const std::string&)>;
    using Persist = std::function<void(const FlashState&)>;

    ReaderDevice(FlashState flash, DeviceTiming timing, DeviceFaults faults, bool cardPresent, Screen screen,
                 Persist persist);

    // Shows the screen of the state it boots into.
    void start(Clock::time_point now);
    // The speed the reader's line runs at now.
    unsigned listenBaud() const;
    // False while it reboots, installs, hangs or has gone for good.
    bool hearing() const { return m_phase == Phase::Running; }
    // A request heard on the line; the encoded answers are appended to `out`.
    void onFrame(const protocol::Frame& frame, Clock::time_point now, std::vector<std::uint8_t>& out);
    // Ends reboots, installations and hangs whose time has come.
    void tick(Clock::time_point now);
    std::optional<Clock::time_point> nextEvent() const;

    const FlashState& flash() const { return m_flash; }
    const FlashState& running() const { return m_running; }

private:
    enum class Phase { Running, Rebooting, Installing, Hung, Gone };

    struct Transfer {
        firmware::ImageKind kind;
        firmware::ImageVersion version;
        firmware::Digest digest;
        protocol::ImageReceiver receiver;
        firmware::Sha256 hash;
        int shownPercent = 0;
    };

    void onStatus(std::uint16_t seq, std::vector<std::uint8_t>& out);
    void onVersion(std::uint16_t seq, std::vector<std::uint8_t>& out);
    void onTransferStart(const protocol::Frame& frame, std::vector<std::uint8_t>& out);
    void onTransferData(const protocol::Frame& frame, Clock::time_point now, std::vector<std::uint8_t>& out);
    void onTransferEnd(const protocol::Frame& frame, Clock::time_point now, std::vector<std::uint8_t>& out);
    protocol::ReaderCode admit(firmware::ImageKind kind, firmware::ImageVersion version) const;
    void enter(Phase phase, Clock::time_point until);
    void boot(Clock::time_point now);
    void save(const FlashState& flash);
    void showIdleScreen();

    FlashState m_flash;   // what the reader boots into
    FlashState m_running; // what it runs now
    DeviceTiming m_timing;
    DeviceFaults m_faults;
    bool m_cardPresent;
    Screen m_screen;
    Persist m_persist;
    Phase m_phase = Phase::Running;
    std::optional<Clock::time_point> m_phaseEnd;
    std::optional<firmware::ImageVersion> m_installing;
    std::optional<Transfer> m_transfer;
};

} // namespace readerside::emulator
