// The seven files of the GALSS layer, in the order every operation handles them, with
// their presence flags and the paths the tool builds for them.
#pragma once

#include "galss/SetFileChecks.h"
#include "kernel/Types.h"

#include <string>

constexpr int GALSS_FILE_COUNT = 7;

// galclw32.dll, galinw32.dll, galssw32.dll, galsvw32.exe, pssinw32.dll, ssvw32.dll, galss.ini
extern const char* const GalssFileSet[GALSS_FILE_COUNT];

// 1 when the last survey found the file in the Windows directory, else 0.
extern BYTE g_galssPresent[GALSS_FILE_COUNT];

// 1 when a file of the PC stayed in the Windows directory unsaved (it could not be moved
// out): the default set must not overwrite it and the restore must not delete it.
extern BYTE g_galssKept[GALSS_FILE_COUNT];

// The text of each link of the set this run saved as a link, empty for the others: only
// such a link is put back from the backup folder.
extern std::string g_galssSavedLinks[GALSS_FILE_COUNT];

// The folder of the Windows directory that holds the saved set.
constexpr const char* GALSS_BACKUP_FOLDER = "TMPSVTMP";

std::string GalssFilePath(int index);    // Windows directory \ file
std::string GalssBackupDir();            // Windows directory \TMPSVTMP
std::string GalssBackupPath(int index);  // Windows directory \TMPSVTMP\ file
std::string GalssDefaultPath(int index); // program directory \defaultgalss\ file

// What the last survey found at each file's place: a file that is there but unusable
// (not a regular file, a dangling link, unreadable) counts as missing and cannot be saved.
extern SetFileState g_galssSurveyed[GALSS_FILE_COUNT];

// Counts the files of the set that are not usable regular files in the Windows
// directory, and records each one's presence in g_galssPresent. Opens nothing in a way
// that can block.
int SurveyGalssFiles();
