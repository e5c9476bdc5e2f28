// Reader service calls with their retries.
#include "galss/ReaderCalls.h"

#include "galss/Paths.h"
#include "galss/ReaderCallArgs.h"
#include "kernel/Kernel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

BYTE g_kernelVersion[12] = {};

namespace {

template <typename F> bool Bind(HMODULE library, const char* name, F& function) {
    function = reinterpret_cast<F>(GetProcAddress(library, name));
    return function != nullptr;
}

} // namespace

bool BindProbeFunctions(HMODULE library, ProbeFunctions& f) {
    return Bind(library, "usConsulterEtatLecteur", f.consult) &&
           Bind(library, "pvCreerEtatLecteur", f.create) &&
           Bind(library, "usLibererEtatLecteur", f.release) &&
           Bind(library, "usLecteurGetVersionNoyau", f.kernelVersion);
}

bool BindPushFunctions(HMODULE library, PushFunctions& f) {
    return Bind(library, "usMettreAJourApplication", f.update) && Bind(library, "pvCreerRefus", f.create) &&
           Bind(library, "usLibererRefus", f.release);
}

std::string FirmwareImagePath(FirmwareTarget target) {
    const char* name = target == TARGET_VERSION_300   ? "\\KOTA0301.TRS"
                       : target == TARGET_VERSION_210 ? "\\KOTA0211.TRS"
                                                      : "\\KOTA0298.TRS";
    // Handed to an outside library: in the platform's native form.
    return platform::nativePath(GetProgramDir() + name);
}

ReaderResult ProbeReader(const ProbeFunctions& f) {
    void* state = f.create();
    ReaderResult result = f.consult(READER_LOG_NAME, READER_CARD_NAME, state);
    for (int calls = 1; result != READER_OK && calls < READER_MAX_CALLS; ++calls)
        result = f.consult(READER_LOG_NAME, READER_CARD_NAME, state);
    f.kernelVersion(state, g_kernelVersion);
    if (result == READER_STATE_OK)
        result = READER_OK;
    f.release(state);
    return result;
}

ReaderResult PushFirmware(const PushFunctions& f, FirmwareTarget target) {
    void* refusal = f.create();
    auto* block = static_cast<BYTE*>(std::calloc(sizeof READER_PUSH_BLOCK, 1));
    if (block)
        std::memcpy(block, READER_PUSH_BLOCK, sizeof READER_PUSH_BLOCK);
    const std::string image = FirmwareImagePath(target);
    ReaderResult result =
        f.update(READER_LOG_NAME, READER_CARD_NAME, block, image.c_str(), READER_UPDATE_CODE, refusal);
    for (int calls = 1; result != READER_OK && calls < READER_MAX_CALLS; ++calls)
        result =
            f.update(READER_LOG_NAME, READER_CARD_NAME, block, image.c_str(), READER_UPDATE_CODE, refusal);
    f.release(refusal);
    std::free(block);
    return result;
}

std::string LoadErrorText(DWORD error) {
    char text[32];
    std::snprintf(text, sizeof text, "error = 0x%04X", static_cast<unsigned>(error));
    return text;
}
