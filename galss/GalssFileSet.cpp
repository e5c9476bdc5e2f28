// The GALSS file set: names, presence flags, paths, and the survey.
#include "galss/GalssFileSet.h"

#include "galss/Paths.h"
#include "kernel/Kernel.h"

// Keeps the set's names in one array and builds paths from them by index. The survey fills the
// present and surveyed arrays under that same index, which must run from 0 to 6.
const char* const GalssFileSet[GALSS_FILE_COUNT] = {
    "galclw32.dll", "galinw32.dll", "galssw32.dll", "galsvw32.exe", "pssinw32.dll", "ssvw32.dll", "galss.ini",
};

BYTE g_galssPresent[GALSS_FILE_COUNT] = {};
BYTE g_galssKept[GALSS_FILE_COUNT] = {};
SetFileState g_galssSurveyed[GALSS_FILE_COUNT];
std::string g_galssSavedLinks[GALSS_FILE_COUNT];

std::string GalssFilePath(int index) {
    return GetWindowsDir() + "\\" + GalssFileSet[index];
}

std::string GalssBackupDir() {
    return GetWindowsDir() + "\\" + GALSS_BACKUP_FOLDER;
}

std::string GalssBackupPath(int index) {
    return GalssBackupDir() + "\\" + GalssFileSet[index];
}

std::string GalssDefaultPath(int index) {
    return GetProgramDir() + "\\defaultgalss\\" + GalssFileSet[index];
}

int SurveyGalssFiles() {
    int missing = 0;
    for (int i = 0; i < GALSS_FILE_COUNT; ++i) {
        // Links are followed, so a link to a regular file counts as present, while a dangling or
        // unreadable one adds to the missing count.
        g_galssSurveyed[i] = InspectSetFile(GalssFilePath(i), true);
        g_galssPresent[i] = g_galssSurveyed[i].kind == SETFILE_REGULAR ? 1 : 0;
        missing += g_galssPresent[i] ? 0 : 1;
    }
    return missing;
}
