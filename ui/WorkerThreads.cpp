// Worker thread bodies: each loads the reader service library, makes its call, posts
// one result message to the window it was handed and unloads the library.
#include "ui/WorkerThreads.h"

#include "galss/ReaderCalls.h"
#include "kernel/Kernel.h"
#include "ui/Framework.h"
#include "update/Messages.h"
#include "update/SleepLock.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <memory>
#include <string>

namespace {

// A box of a worker: unattended, the window in front answers it at once, from this thread.
int ShowWorkerBox(const CWorkerStart& start, const char* text, const char* title, UINT type) {
    if (start.m_pAnswerer)
        return start.m_pAnswerer->ShowBox(text, title, type);
    return ::MessageBox(nullptr, text, title, type);
}

void PostResult(const CWorkerStart& start, UINT message, ReaderResult result) {
    ::PostMessage(start.m_hPostTo, message, 0, static_cast<LPARAM>(result));
}

// Each reminder is worded once; the log's variant breaks lines with "\r\n", the box's with "\n".
constexpr const char* PREPARATION_REMINDER =
    "La préparation devrait être terminée. Vérifiez qu'il n'y a pas de "
    "problème (alimentation ou branchement); le cas échéant, cliquez "
    "sur Quitter pour annuler la mise à jour.";
constexpr const char* UPDATE_REMINDER_LINES[] = {
    "La mise à jour devrait maintenant être terminée.",
    "Vous pouvez revenir à la version 2.10 dès maintenant avec le bouton \"Retour à la version 2.10\", ou "
    "plus "
    "tard en relançant l'installation depuis le groupe VORLAN du menu Démarrer.",
    "En cas de problème d'alimentation ou de branchement, cliquez sur Quitter pour annuler la mise à jour.",
};

std::string JoinLines(const char* const (&lines)[3], const char* lineBreak) {
    std::string text;
    for (const char* line : lines) {
        if (!text.empty())
            text += lineBreak;
        text += line;
    }
    return text;
}

} // namespace

const char* ReminderLogText(int number) {
    static const std::string preparation = std::string(PREPARATION_REMINDER) + "\r\n";
    static const std::string update = JoinLines(UPDATE_REMINDER_LINES, "\r\n");
    return number == 1 ? preparation.c_str() : update.c_str();
}

const char* ReminderBoxText(int number) {
    static const std::string update = JoinLines(UPDATE_REMINDER_LINES, "\n");
    return number == 1 ? PREPARATION_REMINDER : update.c_str();
}

void __cdecl ProbeReaderThread(void* argument) {
    const CWorkerStart& start = *static_cast<const CWorkerStart*>(argument);
    HMODULE library = LoadLibraryA(READER_LIBRARY_NAME);
    ProbeFunctions functions;
    ReaderResult result = READER_LIBRARY_MISSING;
    // A library without one of the functions is as unusable as no library at all.
    if (library && BindProbeFunctions(library, functions)) {
        result = ProbeReader(functions);
    } else {
        const std::string text = LoadErrorText(GetLastError());
        ShowWorkerBox(start, text.c_str(), nullptr, MB_OK);
    }
    PostResult(start, WM_PROBE_DONE, result);
    if (library)
        FreeLibrary(library);
}

void __cdecl PushFirmwareThread(void* argument) {
    const CWorkerStart& start = *static_cast<const CWorkerStart*>(argument);
    HMODULE library = LoadLibraryA(READER_LIBRARY_NAME);
    const FirmwareTarget pushed = start.m_target;
    PushFunctions functions;
    ReaderResult result = READER_LIBRARY_MISSING;
    if (library && BindPushFunctions(library, functions))
        result = PushFirmware(functions, pushed);
    PostResult(start, WM_PUSH_DONE, result);
    if (library)
        FreeLibrary(library);
}

void __cdecl SleepLockThread(void* argument) {
    auto& start = *static_cast<CWorkerStart*>(argument);
    start.m_pszWarning = HoldSleepLock();
    PostResult(start, WM_SLEEP_LOCK_DONE, READER_OK);
}

void __cdecl ShowReminderThread(void* argument) {
    const std::unique_ptr<CWorkerStart> start(static_cast<CWorkerStart*>(argument));
    const int reminder = start->m_nReminder;
    if (reminder == 1 || reminder == 2)
        ShowWorkerBox(*start, ReminderBoxText(reminder), "Avertissement:", MB_ICONWARNING | MB_OK);
}
