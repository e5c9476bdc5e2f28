// A stand-in for atlw32.dll, registered in the platform's module registry under that
// name, for the unit tests and the window-level scenarios alike. The probe and the push
// each take the next step of their script, a result and the time the call lasts on the
// platform's clock (so a manual clock decides when it returns); the last step repeats,
// and an empty script answers like a reader that is not there. Every call is recorded
// with its arguments.
#pragma once

#include "galss/ReaderService.h"
#include "kernel/Kernel.h"
#include "kernel/testing/KernelSeams.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tooltest {

struct ReaderStep {
    ReaderResult result = READER_OK;
    DWORD milliseconds = 0;
};

// Steps that return at once, one per result.
inline std::deque<ReaderStep> InstantSteps(const std::deque<ReaderResult>& results) {
    std::deque<ReaderStep> steps;
    for (ReaderResult result : results)
        steps.push_back({result, 0});
    return steps;
}

class FakeReader {
public:
    static FakeReader& Get() {
        static FakeReader reader;
        return reader;
    }
    void Script(std::deque<ReaderStep> probe, std::deque<ReaderStep> push) {
        std::lock_guard lock(m_mutex);
        m_probe = std::move(probe);
        m_push = std::move(push);
        m_calls.clear();
        m_images.clear();
        m_blocks.clear();
        m_codes.clear();
        m_probeCalls = m_stateHandles = m_refusalHandles = 0;
    }

    // Function names in call order, with the arguments that tell the calls apart.
    std::vector<std::string> Calls() { return Read(m_calls); }
    std::vector<std::string> Images() { return Read(m_images); } // image paths pushed
    std::vector<std::vector<BYTE>> Blocks() { return Read(m_blocks); }
    std::vector<std::string> Codes() { return Read(m_codes); }
    int ProbeCalls() { return Read(m_probeCalls); }
    int StateHandles() { return Read(m_stateHandles); } // created minus released
    int RefusalHandles() { return Read(m_refusalHandles); }

    enum class Handle { State, Refusal };
    void* Create(const char* name, Handle kind) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(name);
        ++Count(kind);
        return &m_handle;
    }
    ReaderResult Release(const char* name, Handle kind) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(name);
        --Count(kind);
        return 0;
    }
    void Record(std::string call, const void* handle) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call + (handle == &m_handle ? "" : " ?"));
    }
    ReaderStep NextProbe(const std::string& call, const void* state) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call + (state == &m_handle ? "" : " ?"));
        ++m_probeCalls;
        return Next(m_probe);
    }
    ReaderStep NextPush(const std::string& call, const void* refusal, const BYTE* block, const char* image,
                        const char* code) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call + (refusal == &m_handle ? "" : " ?"));
        m_images.push_back(image);
        m_blocks.push_back({block[0], block[1], block[2]});
        m_codes.push_back(code);
        return Next(m_push);
    }

private:
    int& Count(Handle kind) { return kind == Handle::State ? m_stateHandles : m_refusalHandles; }
    template <typename T> T Read(const T& value) {
        std::lock_guard lock(m_mutex);
        return value;
    }
    static ReaderStep Next(std::deque<ReaderStep>& list) {
        if (list.empty())
            return {READER_NO_ANSWER, 0};
        ReaderStep step = list.front();
        if (list.size() > 1)
            list.pop_front();
        return step;
    }
    std::mutex m_mutex;
    int m_handle = 0; // what the state and refusal handles point at
    std::deque<ReaderStep> m_probe;
    std::deque<ReaderStep> m_push;
    std::vector<std::string> m_calls;
    std::vector<std::string> m_images;
    std::vector<std::vector<BYTE>> m_blocks;
    std::vector<std::string> m_codes;
    int m_probeCalls = 0;
    int m_stateHandles = 0;
    int m_refusalHandles = 0;
};

// The call lasts its step's time outside the lock, so a test can read the record meanwhile.
inline ReaderResult FakeStepResult(ReaderStep step) {
    if (step.milliseconds)
        Sleep(step.milliseconds);
    return step.result;
}

extern "C" inline void* FakeCreerEtatLecteur() {
    return FakeReader::Get().Create("pvCreerEtatLecteur", FakeReader::Handle::State);
}
extern "C" inline ReaderResult FakeConsulterEtatLecteur(const char* log, const char* card, void* state) {
    return FakeStepResult(
        FakeReader::Get().NextProbe(std::string("usConsulterEtatLecteur ") + log + " " + card, state));
}
extern "C" inline ReaderResult FakeGetVersionNoyau(void* state, void* version) {
    FakeReader::Get().Record("usLecteurGetVersionNoyau", state);
    static_cast<char*>(version)[11] = 'v';
    return 0;
}
extern "C" inline ReaderResult FakeLibererEtatLecteur(void*) {
    return FakeReader::Get().Release("usLibererEtatLecteur", FakeReader::Handle::State);
}
extern "C" inline void* FakeCreerRefus() {
    return FakeReader::Get().Create("pvCreerRefus", FakeReader::Handle::Refusal);
}
extern "C" inline ReaderResult FakeMettreAJourApplication(const char* log, const char* card, BYTE* block,
                                                          const char* image, const char* code,
                                                          void* refusal) {
    return FakeStepResult(FakeReader::Get().NextPush(
        std::string("usMettreAJourApplication ") + log + " " + card, refusal, block, image, code));
}
extern "C" inline ReaderResult FakeLibererRefus(void*) {
    return FakeReader::Get().Release("usLibererRefus", FakeReader::Handle::Refusal);
}

// The full export table; tests drop names from it to make a library that lacks them.
inline platform::ExportTable FakeReaderExports() {
    return {
        {"pvCreerEtatLecteur", platform::exportOf(&FakeCreerEtatLecteur)},
        {"usConsulterEtatLecteur", platform::exportOf(&FakeConsulterEtatLecteur)},
        {"usLecteurGetVersionNoyau", platform::exportOf(&FakeGetVersionNoyau)},
        {"usLibererEtatLecteur", platform::exportOf(&FakeLibererEtatLecteur)},
        {"pvCreerRefus", platform::exportOf(&FakeCreerRefus)},
        {"usMettreAJourApplication", platform::exportOf(&FakeMettreAJourApplication)},
        {"usLibererRefus", platform::exportOf(&FakeLibererRefus)},
    };
}

} // namespace tooltest
