// The update procedure: detection, preparation push, wait, update push, wait.
#include "galss/GalssFileSet.h"
#include "galss/ReaderCalls.h"
#include "update/LogWords.h"
#include "update/SleepLock.h"
#include "update/UpdaterProcedure.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <cstdio>
#include <string>

namespace {

// Has no line end of its own: the probe runs with this text showing, then LOG_SUCCESS or
// LOG_FAILURE completes the line.
constexpr const char* DETECTION_TRY = "Essai de connexion avec votre configuration d'origine: ";
// Opens a framed heading with its upper row of hashes. PREPARATION_HEADING, or a version line
// followed by UPDATE_HEADING, brings the lower row.
constexpr const char* BANNER = "\r\n\r\n####################################\r\n";
constexpr const char* PREPARATION_HEADING =
    "    PREPARATION DE LA MISE A JOUR\r\n####################################\r\n"
    " Cette étape dure environ 7 minutes\r\n";
// The version lines end without a line break because UPDATE_HEADING begins with one.
constexpr const char* VERSION_LINE_300 = "           MISE A JOUR 3.00 en cours";
constexpr const char* VERSION_LINE_210 = "           MISE A JOUR 2.10 en cours";
constexpr const char* UPDATE_HEADING =
    "\r\n####################################\r\nCette étape dure environ 17 minutes\r\n";
constexpr const char* NO_READER_ADVICE =
    "Vérifiez qu'une autre application n'utilise pas le port COM du PC auquel est relié le lecteur\n\n"
    "Vérifiez que vous possédez les droits d'administrateur sur l'ordinateur.\n\n"
    "Vérifiez les branchements du terminal :\nalimentation et branchement de son port COM1 au PC\n\n"
    "Vous pouvez consulter le Guide d'Installation page 4\n"
    "Il est accessible dans : Menu démarrer > Programmes > VORLAN";
constexpr const char* NO_READER_TITLE = "Lecteur SESAM-Vitale non détecté:";
constexpr const char* FATAL_NO_READER = "Impossible de détecter le lecteur. La mise à jour ne peut être "
                                        "effectuée.\n\nLe programme va se terminer";
// A port whose device the user may not open: its own cause, instead of the cable advice.
constexpr const char* PORT_DENIED_LINE =
    "Le port série du lecteur ne peut pas être ouvert : accès refusé\r\n";
constexpr const char* PORT_DENIED_TEXT =
    "Le port série du lecteur ne peut pas être ouvert : accès refusé.\n\n"
    "Votre compte n'a pas le droit d'utiliser ce port. Demandez à l'administrateur de l'ordinateur de "
    "vous donner accès au port série du lecteur, puis relancez la mise à jour.";
// A server that outlives its termination would answer every try with its old settings.
constexpr const char* SERVER_STUCK_FORMAT =
    "Le serveur GALSS (galsvw32.exe, processus %lu) ne s'arrête pas : les ports du lecteur ne peuvent pas "
    "être essayés.\n\nRedémarrez l'ordinateur, puis relancez la mise à jour.";
constexpr const char* FINAL_TEXT =
    "Les cinq étapes de la mise à jour sont terminées.\n\n"
    "Si la mise à jour s'est bien déroulée, votre lecteur affiche maintenant son écran de repos.\n\n"
    "Si votre lecteur affiche un écran vous demandant de recharger la version précédente ou de télécharger "
    "un fichier logiciel, revenez à la version 2.10 ou redémarrez le lecteur.";
constexpr const char* FINAL_TITLE = "Fin de la procédure de mise à jour";

// Push failures, by result: preparation push first, update push second.
constexpr const char* NO_ANSWER_TEXT[2] = {
    "Une erreur est survenue pendant la diffusion de la préparation de la mise à jour: pas de réponse du "
    "matériel distant",
    "Une erreur est survenue pendant la diffusion de la mise à jour: pas de réponse du matériel distant"};
constexpr const char* NOT_NEWER_TEXT =
    "La version du logiciel lecteur que vous essayez de charger est identique ou antérieure à celle de votre "
    "lecteur.\nIl est impossible d'effectuer cette mise à jour.\nCliquez sur \"OK\" pour terminer "
    "l'installation.";
constexpr const char* NOT_NEWER_TITLE = "Avertissement";
constexpr const char* OSM_TEXT[2] = {
    "Une erreur est survenue pendant la diffusion de la préparation de la mise à jour.\nVérifiez qu'un outil "
    "de "
    "sécurisation de messagerie (OSM) n'est pas activé. Dans ce cas, fermez l'OSM et relancer la mise à "
    "jour.",
    "Une erreur est survenue pendant la diffusion de la mise à jour.\nVérifiez qu'un outil de sécurisation "
    "de "
    "messagerie (OSM) n'est pas activé. Dans ce cas, fermez l'OSM et relancer la mise à jour."};
constexpr const char* OTHER_FAILURE_FORMAT[2] = {
    "Une erreur est survenue pendant la diffusion de la préparation de la mise à jour (0x%04X)",
    "Une erreur est survenue pendant la diffusion de la mise à jour (0x%04X)"};

// Which image file a failure is about, in words, added below the failure's own text.
std::string ImageFileWords(ReaderResult result, FirmwareTarget pushed) {
    // The numbers in the file names are not the version numbers (0211 goes with 2.10, 0301 with
    // 3.00), so the name cannot be built from VersionOfTarget.
    const char* pushedName = pushed == TARGET_PREPARATION   ? "KOTA0298.TRS"
                             : pushed == TARGET_VERSION_210 ? "KOTA0211.TRS"
                                                            : "KOTA0301.TRS";
    // The first two results name their file themselves, whatever was being pushed. The next two
    // only say that the pushed image is at fault, so the name comes from the pushed target.
    switch (result) {
    case READER_IMAGE_300_UNUSABLE:
        return "\n\nLe fichier KOTA0301.TRS (version 3.00), à côté du programme, est absent, illisible ou "
               "endommagé. Le lecteur n'a pas été modifié : réinstallez le programme de mise à jour.";
    case READER_IMAGE_210_UNUSABLE:
        return "\n\nLe fichier KOTA0211.TRS (version 2.10), à côté du programme, est absent, illisible ou "
               "endommagé. Le lecteur n'a pas été modifié : réinstallez le programme de mise à jour.";
    case READER_BAD_IMAGE:
        return std::string("\n\nLe fichier ") + pushedName +
               ", à côté du programme, est endommagé : réinstallez le programme de mise à jour.";
    case READER_IMAGE_UNREADABLE:
        return std::string("\n\nLe fichier ") + pushedName +
               ", à côté du programme, est absent ou illisible : réinstallez le programme de mise à jour.";
    default:
        // Empty, so that FailPush can append the result to its text without testing it.
        return std::string();
    }
}

// Pause between two probes whose worker could not start, so the endless waits neither
// spin nor freeze the window.
constexpr DWORD THREAD_RETRY_PAUSE_MS = 1000;

} // namespace

// Returns only when a probe answers READER_OK; there is no time limit and no count of tries. The
// channel must therefore be right before the call. Each success overwrites m_readerAfter, so after
// the first wait it describes the prepared reader and after the second the updated one.
void CUpdaterProcedure::WaitForReader(ProbeMode mode) {
    for (;;) {
        ReaderResult result = m_window.RunProbe(mode);
        if (result == READER_OK) {
            m_readerAfter = ReadKernelVersion(g_kernelVersion);
            return;
        }
        if (result == READER_THREAD_FAILED)
            m_window.KeepAlive(THREAD_RETRY_PAUSE_MS);
    }
}

// One probe with the GALSS settings as they stand, without touching the channel. The log line is
// closed before StopIfLayerRefused, which may end the run with a message of its own.
bool CUpdaterProcedure::TryInstalledSet() {
    m_window.LogText(DETECTION_TRY);
    const ReaderResult result = m_window.RunProbe(PROBE_DETECTION);
    m_window.LogText(result == READER_OK ? LOG_SUCCESS : LOG_FAILURE);
    StopIfLayerRefused(result);
    if (result == READER_PORT_DENIED) {
        // Only ever set here, never cleared: a later try that fails for another reason must not
        // hide this cause from ShowNoReaderBox.
        m_bPortDenied = true;
        m_window.LogText(PORT_DENIED_LINE);
    }
    return result == READER_OK;
}

void CUpdaterProcedure::ShowNoReaderBox() {
    m_window.ShowBox(m_bPortDenied ? PORT_DENIED_TEXT : NO_READER_ADVICE, NO_READER_TITLE, MB_ICONERROR);
}

// SearchReaderPorts returns false both for a stuck server and for ten fruitless tries. The process
// number that SetChannel left tells them apart: 0 means the server stopped, and the caller goes on
// to its no-reader box. Call this straight after a failed search, before that box.
void CUpdaterProcedure::EndIfServerStuck() {
    if (m_nStuckServerId == 0)
        return;
    char text[400];
    std::snprintf(text, sizeof text, SERVER_STUCK_FORMAT, static_cast<unsigned long>(m_nStuckServerId));
    m_record.NoteOutcome(OUTCOME_CANNOT_RUN, 0);
    m_window.ShowBox(text, nullptr, MB_ICONERROR);
    ExitUpdater();
}

// Common end of both pushes. It undoes the display and the sleep lock, records the outcome, then
// shows the box for the result. A reader that is not older ends the program, as does any failure
// in unattended mode; otherwise the window is made ready for another start and the method returns,
// so the caller must return too.
void CUpdaterProcedure::FailPush(ReaderResult result, bool preparation, FirmwareTarget pushed) {
    ReleaseSleepLock();
    m_window.SelectAnimation(ANIM_IDLE);
    m_window.StopClock();
    m_window.SetStepState(IDC_STEP1, STEP_PENDING);
    m_window.SetStepState(IDC_STEP2, STEP_PENDING);
    // A failed preparation push has only touched steps 1 and 2. By the time the update push fails,
    // steps 3 and 4 have been set as well; step 5 is not set until that push succeeds.
    if (!preparation) {
        m_window.SetStepState(IDC_STEP3, STEP_PENDING);
        m_window.SetStepState(IDC_STEP4, STEP_PENDING);
    }
    // Index into the two-entry text tables: 0 for the preparation, 1 for the update.
    const int which = preparation ? 0 : 1;
    // Recorded before any box is shown, so the outcome is already noted while the box waits and
    // before ExitUpdater is reached.
    m_record.NoteOutcome(result == READER_NOT_NEWER || result == READER_NOT_NEWER_ALT
                             ? NotNewerOutcome(preparation)
                             : OUTCOME_PUSH_FAILED,
                         result);
    switch (result) {
    case READER_NO_ANSWER:
        m_window.ShowBox(NO_ANSWER_TEXT[which], nullptr, MB_ICONERROR);
        break;
    case READER_NOT_NEWER:
    case READER_NOT_NEWER_ALT:
        m_window.ShowBox(NOT_NEWER_TEXT, NOT_NEWER_TITLE, MB_ICONINFORMATION);
        // There is no break here: the code counts on ExitUpdater not returning, otherwise the OSM
        // box would follow.
        ExitUpdater();
    case READER_OSM_ACTIVE:
        m_window.ShowBox(OSM_TEXT[which], nullptr, MB_ICONERROR);
        break;
    default: {
        // Holds only the sentence with the code in at least four hexadecimal digits. The words
        // about the image file are joined on as a std::string, so their length does not count
        // against this buffer.
        char text[160];
        std::snprintf(text, sizeof text, OTHER_FAILURE_FORMAT[which], static_cast<unsigned>(result));
        m_window.ShowBox((text + ImageFileWords(result, pushed)).c_str(), nullptr, MB_ICONERROR);
        break;
    }
    }
    // Nobody is there to start again: the run ends, with the PC's set put back.
    if (m_window.IsUnattended())
        ExitUpdater();
    m_window.SetButtonStates(true, true, true);
    m_window.ResumeBlink();
    // Nothing to put back when the reader was found with the installed set. The flag is cleared
    // along with the restore so that it keeps matching the files in place.
    if (m_bGalssReplaced) {
        RestoreGalssFiles();
        m_bGalssReplaced = FALSE;
    }
    // This path goes back to the idle window instead of through ExitUpdater, so the run is closed
    // here. After a failed preparation push m_readerAfter is still blank; after a failed update
    // push it describes the prepared reader.
    m_record.NoteRunEnded(m_readerBefore, m_readerAfter);
}

RunOutcome CUpdaterProcedure::NotNewerOutcome(bool preparation) const {
    // The version of its own software: a prepared reader names the preparation's.
    if (m_readerBefore.m_nVersion >= 0 && m_readerBefore.m_strState == "application")
        return m_readerBefore.m_nVersion > VersionOfTarget(m_runTarget) ? OUTCOME_NEWER_THAN_TARGET
                                                                        : OUTCOME_ALREADY_AT_TARGET;
    // Otherwise: a reader that refuses the preparation image runs at least the
    // preparation's version, which is newer than 2.10.
    return preparation && m_runTarget == TARGET_VERSION_210 ? OUTCOME_NEWER_THAN_TARGET
                                                            : OUTCOME_ALREADY_AT_TARGET;
}

// Runs the five steps in order on the calling thread, with RunProbe and RunPush giving each result
// back before the next step. Once the checks have passed, it returns only through FailPush; every
// other ending, success included, goes through ExitUpdater.
void CUpdaterProcedure::RunUpdate(FirmwareTarget target) {
    // Before anything looks at the GALSS set, the recovery of an interrupted run included.
    if (!CheckBeforeStart()) {
        // The run has not been noted as started and the blink has not been held, so neither
        // NoteRunEnded nor ResumeBlink is needed, unlike in FailPush.
        m_window.SetButtonStates(true, true, true);
        return;
    }
    m_runTarget = target;
    // A failed push leaves the window open for another start, so what the reader said in the
    // earlier run must not reach this one's reports.
    m_readerBefore = ReaderSelfReport();
    m_readerAfter = ReaderSelfReport();
    m_record.NoteProcedureStarted(target);
    m_window.HoldBlink();
    // A port the user may not open, once met, is the cause every no-reader box of this
    // run gives, whatever the tries after it find.
    m_bPortDenied = false;
    RecoverInterruptedBackup();
    // Counted after the recovery, so that it describes the set as the recovery leaves it.
    const int missing = SurveyGalssFiles();
    ReportUnusableGalssFiles();
    m_window.SetStepState(IDC_STEP1, STEP_ACTIVE);
    m_window.SelectAnimation(ANIM_DETECTING);

    // Step 1: the installed configuration first, twice, unless there is none.
    bool found = false;
    bool installedSet = false;
    // Only a wholly absent set skips these tries; with even one file present, the installed
    // configuration is tried.
    if (missing != GALSS_FILE_COUNT) {
        found = TryInstalledSet();
        if (!found) {
            // The box stands between the two tries, giving the operator time to check the cable or
            // close the other application. A second failure shows none, as the port search comes
            // next.
            ShowNoReaderBox();
            found = TryInstalledSet();
        }
        installedSet = found;
    }
    // A successful search does not set found. Passing the end of this block is itself the proof
    // that a reader answered, since every failure inside it ends the run.
    if (!found) {
        // The PC's set is changed only once all of it is saved.
        if (!BackupGalssFiles()) {
            m_record.NoteOutcome(OUTCOME_SET_NOT_SAVED, 0);
            // Must not return: the next statement would put the default files over a set that was
            // not saved.
            ExitUpdater();
        }
        InstallDefaultGalssFiles();
        // The search stops at the first try that answers, which leaves that port and speed in
        // galss.ini for the pushes that follow.
        if (!SearchReaderPorts()) {
            EndIfServerStuck();
            ShowNoReaderBox();
            // Starts again from port 1 at speed 1, so up to twenty probes are made before the run
            // gives up.
            if (!SearchReaderPorts()) {
                EndIfServerStuck();
                m_record.NoteOutcome(OUTCOME_NO_READER, 0);
                m_window.ShowBox(FATAL_NO_READER, nullptr, MB_ICONERROR);
                ExitUpdater();
            }
        }
    }
    // Taken now because later probes refill g_kernelVersion. NotNewerOutcome relies on this copy
    // if a push is refused.
    m_readerBefore = ReadKernelVersion(g_kernelVersion);
    m_record.NoteReaderFound(installedSet);
    m_window.SelectAnimation(ANIM_CONNECTED);
    m_window.SetStepState(IDC_STEP1, STEP_DONE);
    m_window.SetStepState(IDC_STEP2, STEP_ACTIVE);

    // Step 2: the preparation image.
    m_window.LogText(BANNER);
    m_window.LogText(PREPARATION_HEADING);
    m_window.SelectAnimation(ANIM_SENDING);
    // Asked for just before the first push and kept through both; FailPush or the end of step 5
    // lets it go. A warning is only logged, and the update goes on.
    if (const char* warning = m_window.TakeSleepLock())
        m_window.LogText(warning);
    if (ReaderResult result = m_window.RunPush(TARGET_PREPARATION); result != READER_OK) {
        FailPush(result, true, TARGET_PREPARATION);
        return;
    }
    m_window.SetStepState(IDC_STEP2, STEP_DONE);
    m_window.SetStepState(IDC_STEP3, STEP_ACTIVE);
    m_window.SelectAnimation(ANIM_WAITING);

    // Step 3: the prepared reader talks at 9600 baud.
    SetChannel(1, 0);
    // A reader found at speed 2 has left 19200 in galss.ini, and this wait would never end at that
    // speed. The call above writes 9600; its port argument 0 leaves the port as found.
    WaitForReader(PROBE_AFTER_PREPARATION);
    m_window.StopClock();
    m_window.SetStepState(IDC_STEP4, STEP_ACTIVE);
    m_window.SetStepState(IDC_STEP3, STEP_DONE);

    // Step 4: the chosen version.
    m_window.LogText(BANNER);
    m_window.LogText(target == TARGET_VERSION_210 ? VERSION_LINE_210 : VERSION_LINE_300);
    m_window.LogText(UPDATE_HEADING);
    m_window.SelectAnimation(ANIM_SENDING);
    if (ReaderResult result = m_window.RunPush(target); result != READER_OK) {
        FailPush(result, false, target);
        return;
    }
    m_window.SetStepState(IDC_STEP5, STEP_ACTIVE);
    m_window.SetStepState(IDC_STEP4, STEP_DONE);
    m_window.SelectAnimation(ANIM_WAITING);

    // Step 5: the updated reader.
    WaitForReader(target);
    // The reader has answered with its new software, so the PC may sleep even while the final box
    // stays open.
    ReleaseSleepLock();
    m_window.SetStepState(IDC_STEP5, STEP_DONE);
    m_window.StopClock();
    m_window.SelectAnimation(ANIM_IDLE);
    // By now m_readerAfter holds the version read by the last wait, ready for the reports when the
    // program ends.
    m_record.NoteOutcome(OUTCOME_UPDATED, READER_OK);
    m_window.ShowBox(FINAL_TEXT, FINAL_TITLE, MB_ICONINFORMATION);
    ExitUpdater();
}
