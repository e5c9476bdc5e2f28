// While the default GALSS set stands in, the ports the PC has linked stay in force: the
// PC's [GALSS] Peripheriques, the folder of its COM1..COM5 links (galss-ports link writes
// it), is carried into the default set's galss.ini. Most readers hang on a USB adapter
// that only such a link names. The PC's saved file is only read and goes back byte for
// byte; a PC set that names no folder leaves the default file as it came.
#include "galss/GalssFileSet.h"
#include "kernel/Kernel.h"
#include "update/UpdaterProcedure.h"

#include <string>
#include <vector>

namespace {

constexpr int GALSS_INI_INDEX = 6;
constexpr const char* GALSS_SECTION = "GALSS";
constexpr const char* PORT_FOLDER_KEY = "Peripheriques";
// Longer than any path the system takes.
constexpr DWORD PORT_FOLDER_ROOM = 4097;

// The key's value, or false when the value does not fit.
bool ReadPortFolder(const std::string& file, std::string& value) {
    std::vector<char> buffer(PORT_FOLDER_ROOM);
    const DWORD length = GetPrivateProfileStringA(GALSS_SECTION, PORT_FOLDER_KEY, "", buffer.data(),
                                                  PORT_FOLDER_ROOM, file.c_str());
    if (length >= PORT_FOLDER_ROOM - 1)
        return false;
    value.assign(buffer.data(), length);
    return true;
}

} // namespace

void CUpdaterProcedure::CarryPortFolder() {
    // No galss.ini of the PC, or one that stayed in place unsaved: nothing to carry.
    if (g_galssPresent[GALSS_INI_INDEX] != 1 || g_galssKept[GALSS_INI_INDEX])
        return;
    std::string pcFolder, defaultFolder;
    const std::string installed = GalssFilePath(GALSS_INI_INDEX);
    if (!ReadPortFolder(GalssBackupPath(GALSS_INI_INDEX), pcFolder) || pcFolder.empty() ||
        (ReadPortFolder(installed, defaultFolder) && defaultFolder == pcFolder))
        return;
    if (!WritePrivateProfileStringA(GALSS_SECTION, PORT_FOLDER_KEY, pcFolder.c_str(), installed.c_str()))
        m_window.LogText(("Le dossier des ports du PC (" + pcFolder +
                          ") n'a pas pu être repris dans galss.ini : " + FileErrorText(GetLastError()) +
                          ".\r\n")
                             .c_str());
}
