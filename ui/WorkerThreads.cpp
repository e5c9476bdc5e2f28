// Worker thread bodies: each loads the reader service library, makes its call, posts
// one result message to the main window and unloads the library.
#include "ui/WorkerThreads.h"

#include "kernel/Kernel.h"
#include "ui/Framework.h"
#include "update/Messages.h"
#include "update/ReaderCalls.h"
#include "update/SleepLock.h"
#include "update/UpdaterProcedure.h"
#include "window/Dialog.h"
#include "window/MessageBox.h"

#include <string>

namespace {

// A box of a worker: unattended, the dialog answers it at once, from this thread.
int ShowWorkerBox(const char* text, const char* title, UINT type) {
    if (auto* procedure = dynamic_cast<CUpdaterProcedure*>(AfxGetApp()->GetMainWnd()))
        if (procedure->IsUnattended())
            return procedure->ShowBox(text, title, type);
    return ::MessageBox(nullptr, text, title, type);
}

void PostResult(UINT message, ReaderResult result) {
    CWnd* main = AfxGetApp()->GetMainWnd();
    ::PostMessage(main ? main->GetSafeHwnd() : nullptr, message, 0, static_cast<LPARAM>(result));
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

void __cdecl ProbeReaderThread(void*) {
    HMODULE library = LoadLibraryA(READER_LIBRARY_NAME);
    ProbeFunctions functions;
    ReaderResult result = READER_LIBRARY_MISSING;
    // A library without one of the functions is as unusable as no library at all.
    if (library && BindProbeFunctions(library, functions)) {
        result = ProbeReader(functions);
    } else {
        const std::string text = LoadErrorText(GetLastError());
        ShowWorkerBox(text.c_str(), nullptr, MB_OK);
    }
    PostResult(WM_PROBE_DONE, result);
    if (library)
        FreeLibrary(library);
}

void __cdecl PushFirmwareThread(void* target) {
    HMODULE library = LoadLibraryA(READER_LIBRARY_NAME);
    const FirmwareTarget pushed = *static_cast<const FirmwareTarget*>(target);
    PushFunctions functions;
    ReaderResult result = READER_LIBRARY_MISSING;
    if (library && BindPushFunctions(library, functions))
        result = PushFirmware(functions, pushed);
    PostResult(WM_PUSH_DONE, result);
    if (library)
        FreeLibrary(library);
}

void __cdecl SleepLockThread(void* warning) {
    *static_cast<const char**>(warning) = HoldSleepLock();
    PostResult(WM_SLEEP_LOCK_DONE, READER_OK);
}

void __cdecl ShowReminderThread(void* number) {
    const int reminder = static_cast<int>(reinterpret_cast<std::intptr_t>(number));
    if (reminder == 1 || reminder == 2)
        ShowWorkerBox(ReminderBoxText(reminder), "Avertissement:", MB_ICONWARNING | MB_OK);
}
