// The reader's rules: which image it takes in which state, and what a push does to it.
//
// A reader running an application takes the preparation image only when it is newer than
// the application (2.10 yes; 3.00 refuses it as older). A prepared reader takes either
// application image (3.00, or 2.10 to go back). Writing an application erases the old one,
// so a reader powered off from then until its installation ends boots into "interrupted",
// where it asks for the previous version and takes only the preparation image again.
// Installing an application resets the line to its factory speed, 9600 baud.
#include "emulator/src/ReaderDevice.h"

#include "firmware/Catalogue.h"
#include "protocol/Messages.h"

#include <algorithm>
#include <cstdio>

namespace readerside::emulator {

using protocol::MessageType;
using protocol::ReaderCode;
using protocol::ReaderState;
using namespace std::chrono_literals;

namespace {

// The version stored while the old application is erased and the new one isn't installed yet.
constexpr firmware::ImageVersion kNoSoftware{0, 0};
constexpr std::uint16_t kReaderMaxChunk = protocol::kMaxPayload - 4;
constexpr std::uint8_t kReaderMaxWindow = 8;

// Appends to out, so one frame can be answered by several replies in order, as a good image is by
// its result and then the reboot notice.
void reply(std::vector<std::uint8_t>& out, MessageType type, std::uint16_t seq,
           const std::vector<std::uint8_t>& payload) {
    protocol::appendFrame(out, protocol::typeByte(type), seq, payload);
}

// Pads to four digits: 0x1F becomes "001F".
std::string hex4(std::uint16_t code) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", code);
    return text;
}

} // namespace

// Divides by the scale: 40 s at scale 10 becomes 4 s. A scale of zero or less counts as 1.
std::chrono::steady_clock::duration DeviceTiming::scaled(std::chrono::milliseconds d) const {
    const double scale = timeScale > 0 ? timeScale : 1.0;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double, std::milli>(static_cast<double>(d.count()) / scale));
}

// Two copies of the state start out equal. m_flash is what a restart would find; m_running is what
// the reader booted with and answers from. They part when a transfer changes the flash, and boot()
// makes them equal again.
ReaderDevice::ReaderDevice(FlashState flash, DeviceTiming timing, DeviceFaults faults, bool cardPresent,
                           Screen screen, Persist persist)
    : m_flash(flash), m_running(flash), m_timing(timing), m_faults(faults), m_cardPresent(cardPresent),
      m_screen(std::move(screen)), m_persist(std::move(persist)) {}

void ReaderDevice::start(Clock::time_point) {
    showIdleScreen();
}

// Follows m_running, so a change of speed or state in flash doesn't move the line until the next
// boot.
unsigned ReaderDevice::listenBaud() const {
    // The preparation software and the boot loader speak at 9600 only.
    if (m_running.state != ReaderState::Application)
        return 9600;
    return m_running.speedCode == 2 ? 19200 : 9600;
}

// Sends each frame to its handler, which appends any replies to out. While the reader reboots,
// installs or hangs, frames are dropped without an answer, so the host sees silence.
void ReaderDevice::onFrame(const protocol::Frame& frame, Clock::time_point now,
                           std::vector<std::uint8_t>& out) {
    if (m_phase != Phase::Running)
        return;
    switch (static_cast<MessageType>(frame.type)) {
    case MessageType::StatusQuery:
        onStatus(frame.seq, out);
        return;
    case MessageType::VersionQuery:
        onVersion(frame.seq, out);
        return;
    case MessageType::TransferStart:
        onTransferStart(frame, out);
        return;
    case MessageType::TransferData:
        onTransferData(frame, now, out);
        return;
    case MessageType::TransferEnd:
        onTransferEnd(frame, now, out);
        return;
    case MessageType::TransferAbort:
        // Dropping the transfer doesn't restore the flash: if an application image had been
        // started, the old application stays erased, and a reboot would come up interrupted. The
        // reply is the same whether or not a transfer was going on.
        if (m_transfer) {
            m_transfer.reset();
            showIdleScreen();
        }
        reply(out, MessageType::TransferResult, frame.seq, protocol::encodeCode(ReaderCode::TransferFailed));
        return;
    default:
        reply(out, MessageType::ErrorReply, frame.seq, protocol::encodeCode(ReaderCode::Unexpected));
        return;
    }
}

// Reports the software that is running, not the flash: a prepared reader still says prepared while
// an application image comes in, though its flash already says interrupted.
void ReaderDevice::onStatus(std::uint16_t seq, std::vector<std::uint8_t>& out) {
    const protocol::StatusReply status{
        m_running.state, m_running.version.major, m_running.version.minor,
        static_cast<std::uint8_t>(m_cardPresent ? protocol::kStatusCardPresent : 0)};
    reply(out, MessageType::StatusReply, seq, protocol::encode(status));
}

void ReaderDevice::onVersion(std::uint16_t seq, std::vector<std::uint8_t>& out) {
    protocol::VersionReply version{m_running.version.major, m_running.version.minor, {}};
    const std::string kernel = m_running.state == ReaderState::Interrupted
                                   ? std::string("VORLAN BOOT")
                                   : "VORLAN " + m_running.version.text();
    // Cuts the text to the field's size; a shorter text leaves the rest as initialised above.
    std::copy_n(kernel.begin(), std::min(kernel.size(), version.kernel.size()), version.kernel.begin());
    reply(out, MessageType::VersionReply, seq, protocol::encode(version));
}

ReaderCode ReaderDevice::admit(firmware::ImageKind kind, firmware::ImageVersion version) const {
    if (m_running.state == ReaderState::Application) {
        // Version comes before kind, so an older application image is refused as older, not as
        // unprepared.
        if (version == m_running.version)
            return ReaderCode::SameVersion;
        if (version < m_running.version)
            return ReaderCode::OlderVersion;
        return kind == firmware::ImageKind::Preparation ? ReaderCode::Ok : ReaderCode::NotPrepared;
    }
    // No version test here, which is what makes going back to 2.10 possible. Another preparation
    // image is accepted too.
    if (m_running.state == ReaderState::Prepared)
        return ReaderCode::Ok;
    // Interrupted: only the preparation image brings it back.
    return kind == firmware::ImageKind::Preparation ? ReaderCode::Ok : ReaderCode::NotPrepared;
}

// Checks the announcement from the outside in: payload, header, family, then state and version.
// The flash is touched only once all of them have passed, so a refused image leaves the installed
// software as it was.
void ReaderDevice::onTransferStart(const protocol::Frame& frame, std::vector<std::uint8_t>& out) {
    m_transfer.reset(); // a new start drops whatever transfer was going on
    const auto start = protocol::decodeTransferStart(frame.payload);
    if (!start) {
        reply(out, MessageType::ErrorReply, frame.seq, protocol::encodeCode(ReaderCode::Unexpected));
        return;
    }
    // Takes a plain number because the refusal fault may use a code that ReaderCode doesn't name.
    // Chunk size and window go out as 0.
    const auto refuse = [&](std::uint16_t code) {
        reply(out, MessageType::TransferReady, frame.seq,
              protocol::encode(protocol::TransferReady{static_cast<ReaderCode>(code), 0, 0}));
        m_screen("Image refusée (" + hex4(code) + ")");
        showIdleScreen();
    };
    // Comes before the header is looked at, so this fault refuses good and bad images alike.
    if (m_faults.refuseCode) {
        refuse(*m_faults.refuseCode);
        return;
    }
    // The header must have exactly its fixed size and agree with the announced total; the receiver
    // below is sized from that total.
    const auto header = firmware::parseHeader(start->imageHeader);
    if (!header || start->imageHeader.size() != firmware::kImageHeaderSize ||
        header.value.payloadLength != start->totalLength) {
        refuse(static_cast<std::uint16_t>(ReaderCode::BadImage));
        return;
    }
    if (header.value.family != firmware::kFamilyCode) {
        refuse(static_cast<std::uint16_t>(ReaderCode::WrongFamily));
        return;
    }
    const ReaderCode code = admit(header.value.kind, header.value.version);
    if (code != ReaderCode::Ok) {
        refuse(static_cast<std::uint16_t>(code));
        return;
    }

    // Marks the flash interrupted before the first data byte, so losing power from here on boots
    // into that state. previous is carried over, because the interrupted screen asks for it. When
    // an earlier attempt has already erased the application, there is nothing more to save.
    if (header.value.kind == firmware::ImageKind::Application && m_flash.state != ReaderState::Interrupted) {
        FlashState erased = m_flash;
        erased.state = ReaderState::Interrupted;
        erased.version = kNoSoftware;
        save(erased);
    }
    // Grants what the host asked for within the reader's limits and never 0: a window of 20
    // becomes 8, a chunk size of 0 becomes 1. The host has to go by the values in this reply.
    const protocol::TransferReady ready{
        ReaderCode::Ok,
        std::min<std::uint16_t>(std::max<std::uint16_t>(start->chunkSize, 1), kReaderMaxChunk),
        std::min<std::uint8_t>(std::max<std::uint8_t>(start->window, 1), kReaderMaxWindow)};
    // Chunks past a damaged one are kept, as far ahead as the host may have data in flight.
    m_transfer.emplace(
        Transfer{header.value.kind, header.value.version, header.value.digest,
                 protocol::ImageReceiver(start->totalLength,
                                         static_cast<std::uint32_t>(ready.chunkSize) * ready.window),
                 firmware::Sha256(), 0});
    reply(out, MessageType::TransferReady, frame.seq, protocol::encode(ready));
    m_screen("Réception de la version " + header.value.version.text() + " : 0 %");
}

// Passes the chunk through the receiver into the running hash, then acknowledges. The stop fault
// sits between the two, so the chunk that reaches its limit is taken but never acknowledged.
void ReaderDevice::onTransferData(const protocol::Frame& frame, Clock::time_point now,
                                  std::vector<std::uint8_t>& out) {
    const auto data = protocol::decodeTransferData(frame.payload);
    if (!m_transfer || !data)
        return; // stale data of a transfer that ended: acknowledging it would only confuse
    Transfer& t = *m_transfer;
    // The hash gets what the receiver releases, not the bytes of this frame: chunks may come twice
    // or ahead of their turn, while the digest depends on order.
    t.hash.update(t.receiver.accept(data->offset, data->bytes));
    if (m_faults.stopAt && t.receiver.expected() >= *m_faults.stopAt) {
        // Cleared so that the fault strikes once and a second attempt can get through.
        m_faults.stopAt.reset();
        m_transfer.reset();
        if (m_faults.stopFor)
            enter(Phase::Hung, now + m_timing.scaled(*m_faults.stopFor));
        else
            enter(Phase::Hung, Clock::time_point::max());
        return;
    }
    // Acknowledges how far the receiver has got, not this frame's own offset, so a gap shows as a
    // number that stops rising.
    reply(out, MessageType::DataAck, frame.seq, protocol::encodeU32(t.receiver.expected()));
    // An empty image counts as complete, which also avoids dividing by zero.
    const int percent =
        t.receiver.total() == 0 ? 100 : static_cast<int>(100.0 * t.receiver.expected() / t.receiver.total());
    // Redraws only when a new ten is reached: going from 19 to 20 shows 20 %, and a jump from 9 to
    // 34 shows 30 %.
    if (percent / 10 > t.shownPercent / 10) {
        t.shownPercent = percent;
        m_screen("Réception de la version " + t.version.text() + " : " + std::to_string(percent / 10 * 10) +
                 " %");
    }
}

void ReaderDevice::onTransferEnd(const protocol::Frame& frame, Clock::time_point now,
                                 std::vector<std::uint8_t>& out) {
    const auto total = protocol::decodeU32(frame.payload);
    if (!m_transfer) {
        reply(out, MessageType::TransferResult, frame.seq, protocol::encodeCode(ReaderCode::Unexpected));
        return;
    }
    // The transfer ends here whatever the result, so after a failure the host must begin again
    // with a new start.
    Transfer t = std::move(*m_transfer);
    m_transfer.reset();
    ReaderCode code = ReaderCode::Ok;
    // The digest is compared only when the host's total matches and all bytes are there. A short
    // transfer thus reports TransferFailed, and BadImage means the content itself is wrong.
    if (!total || *total != t.receiver.total() || !t.receiver.complete())
        code = ReaderCode::TransferFailed;
    else if (const auto digest = t.hash.finish(); digest != t.digest)
        code = ReaderCode::BadImage;
    reply(out, MessageType::TransferResult, frame.seq, protocol::encodeCode(code));
    if (code != ReaderCode::Ok) {
        m_screen("Image refusée (" + hex4(static_cast<std::uint16_t>(code)) + ")");
        showIdleScreen();
        return;
    }

    // The time announced to the host: reboot alone for a preparation image, reboot plus
    // installation for an application. With 20 s and 40 s that is 60 s, or 6000 ms at scale 10.
    std::chrono::milliseconds down = m_timing.reboot;
    if (t.kind == firmware::ImageKind::Preparation) {
        FlashState prepared = m_flash;
        // Remembered only when leaving an application. A reader coming from interrupted keeps the
        // older value, since its running version is not an application.
        if (m_running.state == ReaderState::Application)
            prepared.previous = m_running.version;
        prepared.state = ReaderState::Prepared;
        prepared.version = t.version;
        save(prepared);
    } else {
        // Not saved yet: the flash goes on saying interrupted until the installation ends in
        // tick().
        m_installing = t.version;
        down += m_timing.install;
    }
    const auto scaledDown = std::chrono::duration_cast<std::chrono::milliseconds>(m_timing.scaled(down));
    reply(out, MessageType::RebootNotice, frame.seq,
          protocol::encode(protocol::RebootNotice{static_cast<std::uint32_t>(scaledDown.count())}));
    m_screen("Redémarrage...");
    // Covers the reboot only; tick() adds the installation after it.
    enter(Phase::Rebooting, now + m_timing.scaled(m_timing.reboot));
}

// Moves to the next phase once the current one's time is up, at most one step per call. Each new
// deadline counts from now, so a late call pushes the later phases back as well.
void ReaderDevice::tick(Clock::time_point now) {
    if (!m_phaseEnd || now < *m_phaseEnd)
        return;
    switch (m_phase) {
    case Phase::Rebooting:
        // Tested before the installation, so with this fault an application image is never
        // installed and the flash stays interrupted.
        if (m_faults.noReturn) {
            enter(Phase::Gone, Clock::time_point::max());
            return;
        }
        if (m_installing) {
            m_screen("Installation de la version " + m_installing->text() + "...");
            enter(Phase::Installing, now + m_timing.scaled(m_timing.install));
            return;
        }
        boot(now);
        return;
    case Phase::Installing: {
        // The new state is saved before boot(), which copies the flash into m_running; the other
        // way round the reader would come up interrupted.
        FlashState installed = m_flash;
        installed.state = ReaderState::Application;
        installed.version = *m_installing;
        installed.previous = *m_installing;
        installed.speedCode = 1;
        m_installing.reset();
        save(installed);
        boot(now);
        return;
    }
    // The transfer was dropped when the reader hung, so nothing is left to install. It boots as
    // interrupted if an application image was coming in, and unchanged if it was a preparation
    // image.
    case Phase::Hung:
        // The watchdog restarts it from flash.
        m_screen("Redémarrage...");
        enter(Phase::Rebooting, now + m_timing.scaled(m_timing.reboot));
        return;
    case Phase::Running:
    case Phase::Gone:
        return;
    }
}

// Hides the deadline that never comes, so the line loop doesn't work out a wait from the largest
// time point.
std::optional<ReaderDevice::Clock::time_point> ReaderDevice::nextEvent() const {
    if (!m_phaseEnd || *m_phaseEnd == Clock::time_point::max())
        return std::nullopt;
    return m_phaseEnd;
}

void ReaderDevice::enter(Phase phase, Clock::time_point until) {
    m_phase = phase;
    m_phaseEnd = until;
}

// The one place where stored state becomes running state; version, answers and line speed change
// together here. Clearing the deadline keeps tick() idle until the next image.
void ReaderDevice::boot(Clock::time_point) {
    m_phase = Phase::Running;
    m_phaseEnd.reset();
    m_running = m_flash;
    showIdleScreen();
}

// Updates the copy in memory first, then the file if a persist function was given. m_running is
// left alone, so what is saved shows only after the next boot.
void ReaderDevice::save(const FlashState& flash) {
    m_flash = flash;
    if (m_persist)
        m_persist(m_flash);
}

// Describes the running software. The interrupted text names the previous version, because the
// running one is then only the 0.0 placeholder.
void ReaderDevice::showIdleScreen() {
    switch (m_running.state) {
    case ReaderState::Application:
        m_screen("VORLAN " + m_running.version.text() + " - Lecteur prêt");
        return;
    case ReaderState::Prepared:
        m_screen("VORLAN " + m_running.version.text() + " - Prêt pour la mise à jour");
        return;
    case ReaderState::Interrupted:
        m_screen("Installation interrompue - Rechargez la version " + m_running.previous.text());
        return;
    }
}

} // namespace readerside::emulator
