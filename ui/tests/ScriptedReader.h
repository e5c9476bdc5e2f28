// A reader behind a stand-in atlw32.dll for the window-level tests: each call of the
// probe and of the push takes the next step of its script, a result and the time the
// call lasts on the platform's clock (so a manual clock decides when it returns). An
// empty script repeats its last step.
#pragma once

#include "galss/ReaderService.h"
#include "kernel/Kernel.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tooltest {

// Plain functions with the library's entry-point shapes forward to one process-wide object, which
// hands out script steps under its mutex. The probe and push functions then sleep for the step's
// time and return its result. A test loads both scripts first and can read the probe count and
// pushed images afterwards.
struct ReaderStep {
    ReaderResult result = READER_OK;
    DWORD milliseconds = 0;
};

class ScriptedReader {
public:
    static ScriptedReader& Get() {
        static ScriptedReader reader;
        return reader;
    }
    // Counts and recorded images restart with the new scripts, since the shared object outlives a
    // single test.
    void Script(std::deque<ReaderStep> probe, std::deque<ReaderStep> push) {
        std::lock_guard lock(m_mutex);
        m_probe = std::move(probe);
        m_push = std::move(push);
        m_probeCalls = m_pushCalls = 0;
        m_images.clear();
    }
    ReaderStep NextProbe() {
        std::lock_guard lock(m_mutex);
        ++m_probeCalls;
        return Next(m_probe);
    }
    ReaderStep NextPush(const char* image) {
        std::lock_guard lock(m_mutex);
        ++m_pushCalls;
        // Copied into a string, so the record outlives the caller's buffer; a null image is not
        // allowed here.
        m_images.push_back(image);
        return Next(m_push);
    }
    int ProbeCalls() {
        std::lock_guard lock(m_mutex);
        return m_probeCalls;
    }
    std::vector<std::string> Images() {
        std::lock_guard lock(m_mutex);
        return m_images;
    }

private:
    // Takes no lock itself: callers already hold m_mutex, which is not recursive.
    static ReaderStep Next(std::deque<ReaderStep>& list) {
        if (list.empty())
            return {READER_NO_ANSWER, 0};
        ReaderStep step = list.front();
        // The last step stays in the list: with {READER_OK, 0}, {0x0400, 0} the first call gets
        // READER_OK and all later ones 0x0400.
        if (list.size() > 1)
            list.pop_front();
        return step;
    }
    std::mutex m_mutex;
    std::deque<ReaderStep> m_probe;
    std::deque<ReaderStep> m_push;
    int m_probeCalls = 0;
    int m_pushCalls = 0;
    std::vector<std::string> m_images;
};

// Only its address matters, as a non-null handle, so releasing it has nothing to free.
inline int g_scriptedHandle;

extern "C" inline void* ScriptedCreer() {
    return &g_scriptedHandle;
}
extern "C" inline ReaderResult ScriptedLiberer(void*) {
    return 0;
}
extern "C" inline ReaderResult ScriptedVersion(void*, void*) {
    return 0;
}
extern "C" inline ReaderResult ScriptedConsulter(const char*, const char*, void*) {
    // The lock is released before the sleep, so other threads can read the counts during a long
    // call.
    ReaderStep step = ScriptedReader::Get().NextProbe();
    if (step.milliseconds)
        Sleep(step.milliseconds);
    return step.result;
}
extern "C" inline ReaderResult ScriptedMettreAJour(const char*, const char*, BYTE*, const char* image,
                                                   const char*, void*) {
    ReaderStep step = ScriptedReader::Get().NextPush(image);
    if (step.milliseconds)
        Sleep(step.milliseconds);
    return step.result;
}

// Both creation names share one function, as do both release names; the version call uses up no
// step.
inline platform::ExportTable ScriptedReaderExports() {
    return {
        {"pvCreerEtatLecteur", platform::exportOf(&ScriptedCreer)},
        {"usConsulterEtatLecteur", platform::exportOf(&ScriptedConsulter)},
        {"usLecteurGetVersionNoyau", platform::exportOf(&ScriptedVersion)},
        {"usLibererEtatLecteur", platform::exportOf(&ScriptedLiberer)},
        {"pvCreerRefus", platform::exportOf(&ScriptedCreer)},
        {"usMettreAJourApplication", platform::exportOf(&ScriptedMettreAJour)},
        {"usLibererRefus", platform::exportOf(&ScriptedLiberer)},
    };
}

} // namespace tooltest
