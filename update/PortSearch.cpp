// The search for the reader over five ports at two speeds, and the one writer of the
// channel settings in galss.ini.
#include "galss/ServerStop.h"
#include "galss/SetFileChecks.h"
#include "kernel/Kernel.h"
#include "update/LogWords.h"
#include "update/UpdaterProcedure.h"
#include "window/MessageBox.h"

#include <string>

namespace {

struct PortTry {
    int port;
    int speed;
};
// Both speeds are tried on a port before the next port: a reader on port 2 at speed 2 is reached
// on the fourth try.
constexpr PortTry PORT_TRIES[] = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1},
                                  {3, 2}, {4, 1}, {4, 2}, {5, 1}, {5, 2}};

constexpr const char* CHANNEL_SECTION = "CANAL1";
constexpr const char* GALSS_INI = "galss.ini";

} // namespace

bool CUpdaterProcedure::SearchReaderPorts() {
    for (const PortTry& attempt : PORT_TRIES) {
        if (!SetChannel(attempt.speed, attempt.port)) {
            // A try would reach that server, at its old settings: no try can be trusted.
            m_window.LogText(("Le serveur GALSS (processus " + std::to_string(m_nStuckServerId) +
                              ") ne s'arrête pas : la recherche du lecteur est interrompue\r\n")
                                 .c_str());
            return false;
        }
        const std::string announce = "Essai de connexion sur le port " + std::to_string(attempt.port) +
                                     " (Vitesse " + std::to_string(attempt.speed) + "): ";
        m_window.LogText(announce.c_str());
        const ReaderResult result = m_window.RunProbe(PROBE_DETECTION);
        if (result == READER_OK) {
            m_window.LogText(LOG_SUCCESS);
            return true;
        }
        m_window.LogText(LOG_FAILURE);
        StopIfLayerRefused(result);
        if (result == READER_PORT_DENIED) {
            m_bPortDenied = true;
            m_window.LogText(
                ("Le port " + std::to_string(attempt.port) + " ne peut pas être ouvert : accès refusé\r\n")
                    .c_str());
        }
    }
    return false;
}

bool CUpdaterProcedure::SetChannel(int speed, int port) {
    m_nStuckServerId = StopGalssServer();
    bool written = true;
    if (speed != 0)
        written = WritePrivateProfileStringA(CHANNEL_SECTION, "Caracteristiques",
                                             speed == 2 ? "19200,1,8,0,0" : "9600,1,8,0,0", GALSS_INI);
    if (written && port != 0) {
        static const char* const INDEX[] = {"1", "1", "2", "3", "4", "5"};
        written = WritePrivateProfileStringA(CHANNEL_SECTION, "Index",
                                             port >= 1 && port <= 5 ? INDEX[port] : "1", GALSS_INI);
    }
    if (!written)
        ChannelNotWritten(GetLastError());
    return m_nStuckServerId == 0;
}

void CUpdaterProcedure::ChannelNotWritten(DWORD error) {
    // A probe now would run on settings other than the ones the log names, and a wait
    // for the prepared reader at the wrong speed would never end: the run stops here.
    const std::string sentence =
        "Impossible d'écrire le port et la vitesse du lecteur dans galss.ini : " + FileErrorText(error) + ".";
    m_window.LogText((sentence + "\r\n").c_str());
    m_record.NoteOutcome(OUTCOME_CHANNEL_NOT_WRITTEN, 0);
    m_window.ShowBox((sentence +
                      "\n\nLa mise à jour ne peut être effectuée. La configuration GALSS de votre PC va être "
                      "remise en place.\n\nLe programme va se terminer")
                         .c_str(),
                     nullptr, MB_ICONERROR);
    ExitUpdater();
}
