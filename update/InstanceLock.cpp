// One copy of the tool per Windows directory, and the checks made before a procedure
// may touch it. Two copies on one directory would save, replace and put back the same
// GALSS files over each other and lose the PC's own set. The mark is a lock on the
// directory itself, so that every user and every spelling of its path meet it, and it
// ends with the process that holds it, however it ends.
#include "galss/Paths.h"
#include "galss/SetFileChecks.h"
#include "kernel/Kernel.h"
#include "update/UpdaterProcedure.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <cstdio>
#include <string>

namespace {

constexpr const char* NO_WINDOWS_DIRECTORY =
    "Aucun répertoire Windows n'est défini : ni la variable WINDIR ni la variable HOME ne sont "
    "renseignées.\n\n"
    "Indiquez le répertoire Windows dans WINDIR, puis relancez la mise à jour.";
constexpr const char* ANOTHER_INSTANCE =
    "MajLecteur est déjà en cours d'exécution sur le répertoire Windows \"%s\".\n\n"
    "Attendez la fin de la mise à jour en cours avant d'en lancer une autre.";
constexpr const char* NOT_LOCKABLE =
    "Impossible de vérifier qu'aucune autre mise à jour n'utilise le répertoire Windows \"%s\" : il ne peut "
    "pas être ouvert.\n\nLa mise à jour ne peut être effectuée : lancez-la avec un compte qui peut le lire.";
constexpr const char* MISSING_DIRECTORY =
    "Le répertoire Windows \"%s\" n'existe pas.\n\n"
    "La mise à jour ne peut être effectuée : vérifiez la variable WINDIR.";
constexpr const char* NOT_A_DIRECTORY =
    "\"%s\" n'est pas un répertoire : ce ne peut être le répertoire Windows.\n\n"
    "La mise à jour ne peut être effectuée : vérifiez la variable WINDIR.";
constexpr const char* UNWRITABLE_DIRECTORY =
    "Le répertoire Windows \"%s\" n'est pas accessible en écriture.\n\n"
    "La mise à jour ne peut être effectuée : lancez-la avec un compte qui peut y écrire.";

// Others who may write the Windows directory could put a server there that this program
// would start with the operator's rights.
std::string OpenToOthersText(const std::string& windowsDir, const std::string& folder) {
    const std::string fix = "chmod go-w " + folder;
    if (folder == platform::nativePath(windowsDir))
        return "D'autres utilisateurs peuvent écrire dans le répertoire Windows \"" + windowsDir +
               "\" : un programme qu'ils y déposeraient serait lancé avec vos droits.\n\n"
               "La mise à jour ne peut être effectuée : retirez-leur ce droit (" +
               fix + "), puis relancez la mise à jour.";
    return "D'autres utilisateurs peuvent écrire dans le dossier \"" + folder +
           "\", qui contient le répertoire Windows \"" + windowsDir +
           "\" : ils pourraient remplacer ce répertoire et les fichiers GALSS qu'il contient.\n\n"
           "La mise à jour ne peut être effectuée : retirez-leur ce droit (" +
           fix + "), puis relancez la mise à jour.";
}

std::string Format(const char* text, const std::string& folder) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (c[0] == '%' && c[1] == 's') {
            out += folder;
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

// Standard error gets the box's text on one line.
void TellStandardError(const std::string& text) {
    std::string line = "MajLecteur: ";
    for (char c : text)
        if (c != '\n' || (line.back() != ' '))
            line += c == '\n' ? ' ' : c;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace

CUpdaterProcedure::CUpdaterProcedure(IUpdaterWindow& window, IRunRecord* record)
    : m_window(window), m_record(record ? *record : m_noRecord) {}

CUpdaterProcedure::~CUpdaterProcedure() {
    if (m_hDirectoryLock)
        CloseHandle(m_hDirectoryLock);
}

WindowsDirectoryClaim CUpdaterProcedure::ClaimWindowsDirectory() {
    if (m_hDirectoryLock)
        return CLAIM_HELD;
    const std::string windowsDir = GetWindowsDir();
    if (windowsDir.empty())
        return CLAIM_FAILED;
    HANDLE lock = LockFolderA(windowsDir.c_str());
    if (!lock)
        return GetLastError() == ERROR_SHARING_VIOLATION ? CLAIM_ELSEWHERE : CLAIM_FAILED;
    m_hDirectoryLock = lock;
    return CLAIM_HELD;
}

bool CUpdaterProcedure::CheckBeforeStart() {
    const std::string windowsDir = GetWindowsDir();
    RunOutcome outcome = OUTCOME_CANNOT_RUN;
    std::string text;
    if (windowsDir.empty()) {
        text = NO_WINDOWS_DIRECTORY;
    } else if (DWORD attributes = GetFileAttributesA(windowsDir.c_str());
               attributes == INVALID_FILE_ATTRIBUTES) {
        text = Format(MISSING_DIRECTORY, windowsDir);
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        text = Format(NOT_A_DIRECTORY, windowsDir);
    } else if (WindowsDirectoryClaim claim = ClaimWindowsDirectory(); claim != CLAIM_HELD) {
        text = Format(claim == CLAIM_ELSEWHERE ? ANOTHER_INSTANCE : NOT_LOCKABLE, windowsDir);
        if (claim == CLAIM_ELSEWHERE)
            outcome = OUTCOME_ANOTHER_INSTANCE;
    } else if (_access(windowsDir.c_str(), 2) != 0) {
        text = Format(UNWRITABLE_DIRECTORY, windowsDir);
    } else if (const std::string open = FolderOthersMayChange(windowsDir); !open.empty()) {
        text = OpenToOthersText(windowsDir, open);
        outcome = OUTCOME_UNSAFE_WINDOWS_DIRECTORY;
    }
    if (text.empty())
        return true;
    TellStandardError(text);
    m_record.NoteOutcome(outcome, 0);
    m_window.ShowBox(text.c_str(), nullptr, MB_ICONERROR);
    if (m_window.IsUnattended())
        EndProgram();
    return false;
}
