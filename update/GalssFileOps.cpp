// Saving, replacing and putting back the GALSS set of the Windows directory. No file of
// the PC is ever destroyed or changed behind the operator's back: the set is replaced
// only once every present file is saved and the disk has room for the default set; a
// saved copy goes only once its file is back; the backup folder and its files are used
// only when nobody else could have put them there; nothing is opened in a way that can
// block. Every refusal names the file and the reason, in the log pane and in a box.
#include "galss/FileKeeping.h"
#include "galss/GalssFileSet.h"
#include "galss/Paths.h"
#include "galss/ServerStop.h"
#include "kernel/Kernel.h"
#include "update/UpdaterProcedure.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* UNCHANGED_TAIL =
    "\n\nLa configuration GALSS de votre PC n'a pas été modifiée. La mise à "
    "jour ne peut être effectuée.\n\nLe programme va se terminer";

// Room kept beyond the files themselves: the temporary copies of galss.ini rewrites.
constexpr std::uint64_t SPACE_MARGIN = 64 * 1024;
constexpr std::uint64_t BLOCK = 4096;

bool IsMissingFileError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string Kilobytes(std::uint64_t bytes) {
    return std::to_string((bytes + 1023) / 1024) + " Ko";
}

std::string UnsafeBackupFolderSentence() {
    return "Le dossier de sauvegarde " + platform::nativePath(GalssBackupDir()) +
           " n'est pas sûr : " + BackupFolderProblem(CheckBackupFolder(GalssBackupDir())) + ".";
}

bool WindowsDirWritable(const std::string& dir, int& error) {
    if (::faccessat(AT_FDCWD, platform::nativePath(dir).c_str(), W_OK | X_OK, AT_EACCESS) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

void CUpdaterProcedure::ReportGalssProblem(const std::string& sentence, const char* tail) {
    m_window.LogText((sentence + "\r\n").c_str());
    m_window.ShowBox((sentence + tail).c_str(), nullptr, MB_ICONERROR);
}

bool CUpdaterProcedure::BackupFolderUsable() {
    const BackupFolderState state = CheckBackupFolder(GalssBackupDir());
    if (state == BACKUPDIR_ABSENT || state == BACKUPDIR_SAFE)
        return true;
    m_window.LogText(("Le dossier de sauvegarde " + platform::nativePath(GalssBackupDir()) +
                      " n'est pas utilisé : " + BackupFolderProblem(state) + ".\r\n")
                         .c_str());
    return false;
}

void CUpdaterProcedure::ReportUnusableGalssFiles() {
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        const std::string problem = SetFileProblem(g_galssSurveyed[i]);
        if (!problem.empty())
            m_window.LogText((std::string("Le fichier ") + GalssFileSet[i] +
                              " du dossier Windows est inutilisable : " + problem + ".\r\n")
                                 .c_str());
    }
}

void CUpdaterProcedure::RecoverInterruptedBackup() {
    // A run cut short while the default set was in place leaves the PC's own files in
    // the backup folder: they go back before anything else looks at the set. A copy that
    // does not hold the directory may be looking at another's live backup: never taken.
    if (ClaimWindowsDirectory() != CLAIM_HELD)
        return;
    if (CheckBackupFolder(GalssBackupDir()) == BACKUPDIR_ABSENT)
        return;
    if (!BackupFolderUsable())
        return;
    SetFileState saved[GALSS_FILE_COUNT];
    bool any = false;
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        saved[i] = InspectSetFile(GalssBackupPath(i), false);
        any = any || saved[i].kind != SETFILE_ABSENT;
    }
    if (!any) {
        RemoveDirectoryA((GalssBackupDir() + "\\").c_str());
        return;
    }
    m_window.SetButtonStates(false, false, false);
    StopGalssServer();
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        if (saved[i].kind == SETFILE_ABSENT)
            continue;
        if (saved[i].kind != SETFILE_REGULAR) {
            m_window.LogText((std::string("Le fichier ") + GalssFileSet[i] +
                              " du dossier de sauvegarde est laissé de côté : " + SetFileProblem(saved[i]) +
                              ".\r\n")
                                 .c_str());
            continue;
        }
        const std::string from = GalssBackupPath(i);
        if (CopyFileA(from.c_str(), GalssFilePath(i).c_str(), FALSE)) {
            KeepOwnerAndMode(from, GalssFilePath(i));
            DeleteFileA(from.c_str());
            m_window.LogText((std::string("Fichier ") + GalssFileSet[i] +
                              " remis en place depuis la sauvegarde d'une mise à jour interrompue\r\n")
                                 .c_str());
        } else if (!IsMissingFileError(GetLastError())) {
            m_window.LogText(
                (std::string("Impossible de remettre en place le fichier ") + GalssFileSet[i] + "\r\n")
                    .c_str());
        }
    }
    RemoveDirectoryA((GalssBackupDir() + "\\").c_str());
    m_window.SetButtonStates(true, true, true);
}

bool CUpdaterProcedure::BackupGalssFiles() {
    m_window.SetButtonStates(false, false, false);
    for (BYTE& kept : g_galssKept)
        kept = 0;
    for (std::string& link : g_galssSavedLinks)
        link.clear();
    bool ready = GalssSetCanBeReplaced();
    if (ready && CheckBackupFolder(GalssBackupDir()) == BACKUPDIR_ABSENT &&
        !MakePrivateFolder(GalssBackupDir())) {
        ReportGalssProblem("Impossible de créer le dossier de sauvegarde " +
                               platform::nativePath(GalssBackupDir()) + " : " + ErrnoText(errno) + ".",
                           UNCHANGED_TAIL);
        ready = false;
    }
    // Whoever made it meanwhile, the folder is used only if it is ours now.
    if (ready && CheckBackupFolder(GalssBackupDir()) != BACKUPDIR_SAFE) {
        ReportGalssProblem(UnsafeBackupFolderSentence(), UNCHANGED_TAIL);
        ready = false;
    }
    if (ready) {
        m_bGalssReplaced = TRUE;
        StopGalssServer();
    }
    bool saved = ready;
    for (int i = 0; saved && i < GALSS_FILE_COUNT; ++i) {
        if (g_galssPresent[i] != 1)
            continue;
        const std::string installed = GalssFilePath(i);
        const std::string copy = GalssBackupPath(i);
        // A copy already in the folder is the only one of an earlier original: kept.
        // A link is saved as the link it is, a file with its owner and mode.
        const std::string link = LinkTarget(installed);
        std::string reason;
        if (!link.empty()) {
            if (CopyLink(installed, copy)) {
                g_galssSavedLinks[i] = link;
                DeleteFileA(installed.c_str());
                continue;
            }
            reason = errno == EEXIST ? FileErrorText(ERROR_FILE_EXISTS) : ErrnoText(errno);
        } else if (CopyFileA(installed.c_str(), copy.c_str(), TRUE)) {
            KeepOwnerAndMode(installed, copy);
            DeleteFileA(installed.c_str());
            continue;
        } else {
            reason = FileErrorText(GetLastError());
        }
        ReportGalssProblem(std::string("Impossible de sauvegarder le fichier ") + GalssFileSet[i] +
                               " du dossier Windows : " + reason + ".",
                           UNCHANGED_TAIL);
        // This file and those after it stay as they are; the restore leaves them alone.
        std::fill(g_galssKept + i, g_galssKept + GALSS_FILE_COUNT, BYTE{1});
        saved = false;
    }
    m_window.SetButtonStates(true, true, true);
    return saved;
}

bool CUpdaterProcedure::GalssSetCanBeReplaced() {
    const std::string windows = GetWindowsDir();
    if (int error = 0; !WindowsDirWritable(windows, error)) {
        ReportGalssProblem("Le dossier Windows " + platform::nativePath(windows) + " n'est pas modifiable (" +
                               ErrnoText(error) + ") : les fichiers GALSS ne peuvent pas y être remplacés.",
                           UNCHANGED_TAIL);
        return false;
    }
    if (!BackupFolderUsable()) {
        ReportGalssProblem(UnsafeBackupFolderSentence(), UNCHANGED_TAIL);
        return false;
    }
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        const std::string problem = SetFileProblem(g_galssSurveyed[i]);
        if (!problem.empty()) {
            ReportGalssProblem(std::string("Le fichier ") + GalssFileSet[i] +
                                   " du dossier Windows ne peut pas être sauvegardé : " + problem + ".",
                               UNCHANGED_TAIL);
            return false;
        }
    }
    // The default set, and the largest file on its way to the backup folder at any moment.
    std::uint64_t need = SPACE_MARGIN, largestSaved = 0;
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        need += RoundToBlocks(InspectSetFile(GalssDefaultPath(i), true).size, BLOCK);
        if (g_galssPresent[i] == 1)
            largestSaved = std::max(largestSaved, RoundToBlocks(g_galssSurveyed[i].size, BLOCK));
    }
    need += largestSaved;
    std::uint64_t free = 0;
    if (FreeBytes(windows, free) && free < need) {
        ReportGalssProblem("Place insuffisante sur le disque du dossier Windows : " + Kilobytes(need) +
                               " nécessaires pour le jeu de fichiers GALSS par défaut, " + Kilobytes(free) +
                               " disponibles.",
                           UNCHANGED_TAIL);
        return false;
    }
    return true;
}

void CUpdaterProcedure::InstallDefaultGalssFiles() {
    m_window.SetButtonStates(false, false, false);
    m_bGalssReplaced = TRUE;
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        // Whatever still stands here after the backup is a file of the PC that could not
        // be moved out: it is not overwritten.
        if (!CopyFileA(GalssDefaultPath(i).c_str(), GalssFilePath(i).c_str(), TRUE) &&
            GetLastError() == ERROR_FILE_EXISTS)
            g_galssKept[i] = 1;
    }
    CarryPortFolder();
    m_window.SetButtonStates(true, true, true);
}

void CUpdaterProcedure::RestoreGalssFiles() {
    m_window.SetButtonStates(false, false, false);
    StopGalssServer(150);
    if (!BackupFolderUsable()) {
        m_window.ShowBox((UnsafeBackupFolderSentence() +
                          "\n\nLes fichiers GALSS de votre PC n'ont pas été remis en place.")
                             .c_str(),
                         nullptr, MB_ICONERROR);
        m_window.SetButtonStates(true, true, true);
        return;
    }
    std::string failures;
    // File by file: the default file goes first, freeing its room, then the saved copy
    // comes back, and only then is the copy removed.
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        if (g_galssKept[i])
            continue;
        const std::string installed = GalssFilePath(i);
        const std::string saved = GalssBackupPath(i);
        const SetFileState copy = InspectSetFile(saved, false);
        if (copy.kind == SETFILE_ABSENT) {
            DeleteFileA(installed.c_str()); // missing on the PC: the default file goes
            continue;
        }
        std::string reason;
        if (copy.kind == SETFILE_LINK && !g_galssSavedLinks[i].empty() &&
            LinkTarget(saved) == g_galssSavedLinks[i]) {
            // The link this run saved comes back as a link.
            DeleteFileA(installed.c_str());
            if (CopyLink(saved, installed)) {
                DeleteFileA(saved.c_str());
                g_galssSavedLinks[i].clear();
                continue;
            }
            reason = ErrnoText(errno);
        } else if (copy.kind != SETFILE_REGULAR) {
            reason = SetFileProblem(copy);
        } else {
            DeleteFileA(installed.c_str());
            if (CopyFileA(saved.c_str(), installed.c_str(), FALSE)) {
                KeepOwnerAndMode(saved, installed);
                DeleteFileA(saved.c_str());
                continue;
            }
            reason = FileErrorText(GetLastError());
        }
        m_window.LogText(
            (std::string("Impossible de remettre en place le fichier ") + GalssFileSet[i] + "\r\n").c_str());
        failures += std::string("\n") + GalssFileSet[i] + " : " + reason;
    }
    RemoveDirectoryA((GalssBackupDir() + "\\").c_str());
    for (BYTE& kept : g_galssKept)
        kept = 0;
    if (!failures.empty())
        m_window.ShowBox(("Impossible de remettre en place dans le dossier Windows :" + failures +
                          "\n\nLes copies de ces fichiers restent dans le dossier " +
                          platform::nativePath(GalssBackupDir()) +
                          " ; elles seront remises en place au prochain lancement du programme.")
                             .c_str(),
                         nullptr, MB_ICONERROR);
    m_window.SetButtonStates(true, true, true);
}
