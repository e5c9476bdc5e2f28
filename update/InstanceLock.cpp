// One copy of the tool per Windows directory, and the checks made before a procedure
// may touch it. Two copies on one directory would save, replace and put back the same
// GALSS files over each other and lose the PC's own set; the mutex that marks the
// directory ends with the process that holds it, however it ends.
#include "galss/Paths.h"
#include "galss/SetFileChecks.h"
#include "kernel/Kernel.h"
#include "update/UpdaterProcedure.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <cstdint>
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
constexpr const char* NO_RUNTIME_FOLDER =
    "Impossible de vérifier qu'aucune autre mise à jour n'utilise le répertoire Windows \"%s\" : le dossier "
    "d'exécution de l'utilisateur n'est pas utilisable.\n\nLa mise à jour ne peut être effectuée.";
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

// Mutex names take no backslash and at most 260 characters: a deep folder is named by
// a digest of its path.
std::string MutexName(const std::string& windowsDir) {
    const std::string prefix = "Local\\MajLecteur ";
    std::string name = prefix + windowsDir;
    if (name.size() <= 200 && name.find('\\', prefix.size()) == std::string::npos)
        return name;
    std::uint64_t digest = 14695981039346656037ull;
    for (unsigned char c : windowsDir)
        digest = (digest ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    return prefix + "#" + hex;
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

CUpdaterProcedure::~CUpdaterProcedure() {
    if (m_hDirectoryMutex)
        CloseHandle(m_hDirectoryMutex);
}

WindowsDirectoryClaim CUpdaterProcedure::ClaimWindowsDirectory() {
    if (m_hDirectoryMutex)
        return CLAIM_HELD;
    const std::string windowsDir = GetWindowsDir();
    if (windowsDir.empty())
        return CLAIM_FAILED;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, MutexName(windowsDir).c_str());
    if (!mutex)
        return CLAIM_FAILED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // Holding the handle would keep the other's mark alive after it ends.
        CloseHandle(mutex);
        return CLAIM_ELSEWHERE;
    }
    m_hDirectoryMutex = mutex;
    return CLAIM_HELD;
}

bool CUpdaterProcedure::CheckBeforeStart() {
    const std::string windowsDir = GetWindowsDir();
    RunOutcome outcome = OUTCOME_CANNOT_RUN;
    std::string text;
    if (windowsDir.empty()) {
        text = NO_WINDOWS_DIRECTORY;
    } else if (WindowsDirectoryClaim claim = ClaimWindowsDirectory(); claim != CLAIM_HELD) {
        text = Format(claim == CLAIM_ELSEWHERE ? ANOTHER_INSTANCE : NO_RUNTIME_FOLDER, windowsDir);
        if (claim == CLAIM_ELSEWHERE)
            outcome = OUTCOME_ANOTHER_INSTANCE;
    } else if (DWORD attributes = GetFileAttributesA(windowsDir.c_str());
               attributes == INVALID_FILE_ATTRIBUTES) {
        text = Format(MISSING_DIRECTORY, windowsDir);
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        text = Format(NOT_A_DIRECTORY, windowsDir);
    } else if (_access(windowsDir.c_str(), 2) != 0) {
        text = Format(UNWRITABLE_DIRECTORY, windowsDir);
    } else if (const std::string open = FolderOthersMayChange(windowsDir); !open.empty()) {
        text = OpenToOthersText(windowsDir, open);
        outcome = OUTCOME_UNSAFE_WINDOWS_DIRECTORY;
    }
    if (text.empty())
        return true;
    TellStandardError(text);
    NoteOutcome(outcome, 0);
    ShowBox(text.c_str(), nullptr, MB_ICONERROR);
    if (IsUnattended())
        EndProcess();
    return false;
}
