// The seven functions of the reader service library, with C linkage. Handles are objects of
// this library marked with a tag, so that a null, foreign or released handle is refused
// rather than used. Nothing here starts threads or outlives the library's load, so it can
// be loaded and unloaded again and again from any thread.
#include "ImagePush.h"
#include "LoadedState.h"
#include "ReaderQueries.h"
#include "ReaderService.h"
#include "Trace.h"
#include "WindowsDirectory.h"

#include <cstring>
#include <memory>

#define ATLW32_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint32_t kStateTag = 0x4C544145;   // "EATL"
constexpr std::uint32_t kRefusalTag = 0x52544145; // "EATR"

struct ReaderStateHandle {
    std::uint32_t tag = kStateTag;
    atlw32::ReaderSnapshot snapshot;
};

struct RefusalHandle {
    std::uint32_t tag = kRefusalTag;
    atlw32::Refusal refusal;
};

template <typename Handle> Handle* checked(void* handle, std::uint32_t tag) {
    auto* object = static_cast<Handle*>(handle);
    return object != nullptr && object->tag == tag ? object : nullptr;
}

bool text(const char* value) {
    return value != nullptr && *value != '\0';
}

// One trace for as long as the library is loaded, so that a line that call after call repeats
// (a silent reader) is counted rather than written again.
galss::LoadedState<std::shared_ptr<const galss::Trace>> g_trace;

std::shared_ptr<const galss::Trace> libraryTrace() {
    std::string windowsDir = galss::windowsDirectory();
    return g_trace.with([&](std::shared_ptr<const galss::Trace>& trace) {
        if (trace == nullptr || trace->windowsDir() != windowsDir) {
            trace = std::make_shared<const galss::Trace>(std::move(windowsDir), "atlw32");
        }
        return trace;
    });
}

} // namespace

ATLW32_EXPORT void* pvCreerEtatLecteur() {
    return std::make_unique<ReaderStateHandle>().release();
}

ATLW32_EXPORT unsigned short usConsulterEtatLecteur(const char* application, const char* reader,
                                                    void* state) {
    ReaderStateHandle* handle = checked<ReaderStateHandle>(state, kStateTag);
    if (handle == nullptr || !text(application) || !text(reader)) {
        return atlw32::READER_BAD_ARGUMENT;
    }
    return atlw32::consultReader(*libraryTrace(), application, reader, handle->snapshot);
}

ATLW32_EXPORT unsigned short usLecteurGetVersionNoyau(void* state, char* version) {
    ReaderStateHandle* handle = checked<ReaderStateHandle>(state, kStateTag);
    if (handle == nullptr || version == nullptr) {
        return atlw32::READER_BAD_ARGUMENT;
    }
    std::memset(version, 0, atlw32::kKernelVersionSize);
    if (!handle->snapshot.hasVersion) {
        return atlw32::READER_NO_ANSWER;
    }
    std::memcpy(version, handle->snapshot.kernel.data(), atlw32::kKernelVersionSize);
    return atlw32::READER_OK;
}

ATLW32_EXPORT unsigned short usLibererEtatLecteur(void* state) {
    ReaderStateHandle* handle = checked<ReaderStateHandle>(state, kStateTag);
    if (handle == nullptr) {
        return atlw32::READER_BAD_ARGUMENT;
    }
    handle->tag = 0;
    const std::unique_ptr<ReaderStateHandle> released(handle);
    return atlw32::READER_OK;
}

ATLW32_EXPORT void* pvCreerRefus() {
    return std::make_unique<RefusalHandle>().release();
}

// options: 0x01 (an application image for the reader), then 0xFF 0xFF (no particular slot).
ATLW32_EXPORT unsigned short usMettreAJourApplication(const char* application, const char* reader,
                                                      const unsigned char* options, const char* imagePath,
                                                      const char* familyCode, void* refusal) {
    RefusalHandle* handle = checked<RefusalHandle>(refusal, kRefusalTag);
    if (handle == nullptr || !text(application) || !text(reader) || options == nullptr ||
        options[0] != 0x01 || !text(imagePath) || !text(familyCode)) {
        return atlw32::READER_BAD_ARGUMENT;
    }
    return atlw32::pushImage(*libraryTrace(), application, reader, imagePath, familyCode, handle->refusal);
}

ATLW32_EXPORT unsigned short usLibererRefus(void* refusal) {
    RefusalHandle* handle = checked<RefusalHandle>(refusal, kRefusalTag);
    if (handle == nullptr) {
        return atlw32::READER_BAD_ARGUMENT;
    }
    handle->tag = 0;
    const std::unique_ptr<RefusalHandle> released(handle);
    return atlw32::READER_OK;
}
