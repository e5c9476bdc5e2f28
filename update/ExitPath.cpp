// The one way the tool ends itself, and the operator's "Quitter".
#include "galss/Paths.h"
#include "galss/ServerStop.h"
#include "galss/SetFileChecks.h"
#include "update/SleepLock.h"
#include "update/UpdaterProcedure.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <cstdlib>

namespace {

constexpr const char* QUIT_TEXT = "Etes-vous sûr de vouloir quitter le programme de mise à jour?\r\n"
                                  "Votre lecteur risque de ne plus être opérationnel.";
constexpr const char* QUIT_TITLE = "Mise à jour 3.00";
constexpr const char* NOTICE_TEXT =
    "L'installation a détecté que la configuration de votre progiciel de santé ne permet pas de communiquer "
    "avec votre lecteur.\n\nSi nécessaire, reportez vous à la documentation de votre progiciel de santé pour "
    "une éventuelle reconfiguration, ou au guide d'installation du lecteur accessible dans : Menu démarrer > "
    "Programmes > VORLAN";
constexpr const char* NOTICE_TITLE = "Configuration PC";

} // namespace

void CUpdaterProcedure::ConfirmQuit() {
    if (m_window.ShowBox(QUIT_TEXT, QUIT_TITLE, MB_YESNO | MB_ICONQUESTION) == IDYES)
        ExitUpdater();
}

void CUpdaterProcedure::ExitUpdater() {
    m_window.FinishReaderCall();
    // Nothing is updated from here on, and the notice may wait long for the operator.
    ReleaseSleepLock();
    // A copy that never held the Windows directory leaves the other's server alone: it
    // may be in the middle of a push. Nor is a stop command started from a directory
    // other users may write: the program there may be theirs.
    if (ClaimWindowsDirectory() == CLAIM_HELD && FolderOthersMayChange(GetWindowsDir()).empty())
        StopGalssServer();
    if (m_bGalssReplaced) {
        m_window.ShowBox(NOTICE_TEXT, NOTICE_TITLE, MB_OK | MB_ICONINFORMATION);
        RestoreGalssFiles();
    }
    EndProgram();
}

void CUpdaterProcedure::EndProgram() {
    m_record.NoteRunEnded(m_readerBefore, m_readerAfter);
    m_window.EndProcess();
    std::quick_exit(0); // the window's EndProcess never comes back; this keeps the promise visible
}
