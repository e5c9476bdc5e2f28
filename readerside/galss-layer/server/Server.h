// The running server: owns the serial port of channel 1, lends it to one client at a time
// over the local socket, and stops when asked.
#pragma once

#include "ServerPieces.h"

#include <chrono>
#include <list>
#include <string>
#include <vector>

namespace galss {

class Server {
public:
    Server(Trace trace, ServerPieces& pieces, LayerSettings settings, int listenFd, int signalFd);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the port at start; a failure is traced and the port is tried again by the next client.
    void openPort();
    // Serves until stopped by a client, a signal or idleness.
    void run();

private:
    using Clock = std::chrono::steady_clock;

    struct Connection {
        int fd = -1;
        int pid = 0;
        std::string who; // "pid 1234 (program)", read from /proc once per connection
        std::vector<std::uint8_t> in;
        std::vector<std::uint8_t> out;
        bool session = false;
        bool closing = false; // close once out is sent or the deadline passes
        Clock::time_point deadline;
    };

    void accept();
    void receive(Connection& connection);
    void handle(Connection& connection, const Message& message);
    void handleOpen(Connection& connection, const std::string& clientName);
    void handleStop(Connection& connection, std::uint64_t requestTicks);
    void send(Connection& connection, MessageType type, const std::vector<std::uint8_t>& payload);
    void refuse(Connection& connection, Status status, int holderPid, const std::string& text);
    void flush(Connection& connection);
    void closeSoon(Connection& connection);
    void endSession(Connection& connection, const char* why);
    void readLine(bool hungUp);
    void writeLine();
    void lineLost(const std::string& why);
    void closePort();
    bool reopenIfChanged(std::string& error, Status& status, int& holder);
    Connection* sessionConnection();
    int pollTimeoutMs() const;
    const std::string& who(Connection& connection);

    Trace m_trace;
    ServerPieces& m_pieces;
    LayerSettings m_settings;
    std::string m_portPath;
    LineSettings m_portLine;
    int m_listenFd;
    int m_signalFd;
    int m_portFd = -1;
    std::vector<std::uint8_t> m_lineOut;
    std::list<Connection> m_connections;
    unsigned long long m_startTicks;
    bool m_stopping = false;
    Clock::time_point m_idleSince;
};

} // namespace galss
