// The search for the reader over five ports at two speeds, and the one writer of the
// channel settings in galss.ini.
#include "galss/ServerStop.h"
#include "kernel/Kernel.h"
#include "update/LogWords.h"
#include "update/UpdaterProcedure.h"

#include <string>

namespace {

struct PortTry {
    int port;
    int speed;
};
constexpr PortTry PORT_TRIES[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1},
                                  {3, 2}, {4, 1}, {4, 2}, {5, 1}, {5, 2}};

constexpr const char* CHANNEL_SECTION = "CANAL1";
constexpr const char* GALSS_INI = "galss.ini";

} // namespace

bool CUpdaterProcedure::SearchReaderPorts() {
    for (const PortTry& attempt : PORT_TRIES) {
        SetChannel(attempt.speed, attempt.port);
        const std::string announce = "Essai de connexion sur le port " + std::to_string(attempt.port) +
                                     " (Vitesse " + std::to_string(attempt.speed) + "): ";
        LogText(announce.c_str());
        const ReaderResult result = RunProbe(PROBE_DETECTION);
        if (result == READER_OK) {
            LogText(LOG_SUCCESS);
            return true;
        }
        LogText(LOG_FAILURE);
        if (result == READER_PORT_DENIED) {
            m_bPortDenied = true;
            LogText(
                ("Le port " + std::to_string(attempt.port) + " ne peut pas être ouvert : accès refusé\r\n")
                    .c_str());
        }
    }
    return false;
}

void CUpdaterProcedure::SetChannel(int speed, int port) {
    StopGalssServer();
    if (speed != 0)
        WritePrivateProfileStringA(CHANNEL_SECTION, "Caracteristiques",
                                   speed == 2 ? "19200,1,8,0,0" : "9600,1,8,0,0", GALSS_INI);
    if (port != 0) {
        static const char* const INDEX[] = {"1", "1", "2", "3", "4", "5"};
        WritePrivateProfileStringA(CHANNEL_SECTION, "Index", port >= 1 && port <= 5 ? INDEX[port] : "1",
                                   GALSS_INI);
    }
}
