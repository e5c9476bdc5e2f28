// Saving, replacing and putting back the GALSS set of the Windows directory. No file of
// the PC is ever destroyed: a file that could not be saved stays where it is and is
// neither overwritten nor deleted, a saved copy is never overwritten, and a copy that
// fails leaves its source in place, with a line in the log pane.
#include "galss/GalssFileSet.h"
#include "galss/ServerStop.h"
#include "kernel/Kernel.h"
#include "update/UpdaterProcedure.h"

#include <string>

namespace {

bool IsMissingFileError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string Line(const char* before, const char* name, const char* after) {
    return std::string(before) + name + after;
}

} // namespace

void CUpdaterProcedure::RecoverInterruptedBackup() {
    // A run cut short while the default set was in place leaves the PC's own files in
    // the backup folder: they go back before anything else looks at the set.
    bool any = false;
    for (int i = 0; i < GALSS_FILE_COUNT && !any; ++i)
        any = OpensForReading(GalssBackupPath(i));
    if (!any)
        return;
    SetButtonStates(false, false, false);
    StopGalssServer();
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        const std::string saved = GalssBackupPath(i);
        if (CopyFileA(saved.c_str(), GalssFilePath(i).c_str(), FALSE)) {
            DeleteFileA(saved.c_str());
            LogText(Line("Fichier ", GalssFileSet[i],
                         " remis en place depuis la sauvegarde d'une mise à jour interrompue\r\n")
                        .c_str());
        } else if (!IsMissingFileError(GetLastError())) {
            LogText(Line("Impossible de remettre en place le fichier ", GalssFileSet[i], "\r\n").c_str());
        }
    }
    RemoveDirectoryA((GalssBackupDir() + "\\").c_str());
    SetButtonStates(true, true, true);
}

void CUpdaterProcedure::BackupGalssFiles() {
    SetButtonStates(false, false, false);
    m_bGalssReplaced = TRUE;
    CreateDirectoryA(GalssBackupDir().c_str(), nullptr);
    StopGalssServer();
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        g_galssKept[i] = 0;
        if (g_galssPresent[i] != 1)
            continue;
        const std::string installed = GalssFilePath(i);
        // A copy already in the folder is the only one of an earlier original: kept.
        if (CopyFileA(installed.c_str(), GalssBackupPath(i).c_str(), TRUE)) {
            DeleteFileA(installed.c_str());
        } else {
            g_galssKept[i] = 1;
            LogText(Line("Impossible de sauvegarder le fichier ", GalssFileSet[i], "\r\n").c_str());
        }
    }
    SetButtonStates(true, true, true);
}

void CUpdaterProcedure::InstallDefaultGalssFiles() {
    SetButtonStates(false, false, false);
    m_bGalssReplaced = TRUE;
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        // Whatever still stands here after the backup is a file of the PC that could not
        // be moved out (unreadable, or its copy failed): it is not overwritten.
        if (!CopyFileA(GalssDefaultPath(i).c_str(), GalssFilePath(i).c_str(), TRUE) &&
            GetLastError() == ERROR_FILE_EXISTS)
            g_galssKept[i] = 1;
    }
    SetButtonStates(true, true, true);
}

void CUpdaterProcedure::RestoreGalssFiles() {
    SetButtonStates(false, false, false);
    StopGalssServer(150);
    for (int i = 0; i < GALSS_FILE_COUNT; ++i)
        if (!g_galssKept[i])
            DeleteFileA(GalssFilePath(i).c_str());
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        if (g_galssKept[i])
            continue;
        const std::string saved = GalssBackupPath(i);
        if (CopyFileA(saved.c_str(), GalssFilePath(i).c_str(), FALSE))
            DeleteFileA(saved.c_str());
        else if (!IsMissingFileError(GetLastError()))
            LogText(Line("Impossible de remettre en place le fichier ", GalssFileSet[i], "\r\n").c_str());
    }
    RemoveDirectoryA((GalssBackupDir() + "\\").c_str());
    for (BYTE& kept : g_galssKept)
        kept = 0;
    SetButtonStates(true, true, true);
}
