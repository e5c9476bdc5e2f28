// A stand-in for atlw32.dll, registered in the platform's module registry under that
// name and scripted per call: each call takes the next result of its list (the last
// one repeats), and every call is recorded with its arguments.
#pragma once

#include "galss/ReaderService.h"
#include "kernel/ModuleRegistry.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tooltest {

// One shared script behind all the fake functions. They lock the mutex for their whole body, so
// calls from a worker thread are recorded in a definite order. A test that reads the fields
// directly while a worker may still be calling has to lock it too.
struct FakeReaderScript {
    std::mutex mutex;
    std::deque<ReaderResult> consultResults{READER_OK};
    std::deque<ReaderResult> updateResults{READER_OK};
    std::vector<std::string> calls;  // function names in call order
    std::vector<std::string> images; // image paths pushed
    std::vector<std::vector<BYTE>> blocks;
    std::vector<std::string> codes;
    // Goes up on create and down on release, so 0 means balanced, a positive count means handles
    // left over and a negative one too many releases.
    int stateHandles = 0; // created minus released
    int refusalHandles = 0;

    static FakeReaderScript& Get() {
        static FakeReaderScript script;
        return script;
    }
    // Sets new result lists and forgets all that was recorded, so one test does not see another's
    // calls. Neither list may be empty, because Next reads the front without checking.
    void Reset(std::deque<ReaderResult> consult, std::deque<ReaderResult> update) {
        std::lock_guard lock(mutex);
        consultResults = std::move(consult);
        updateResults = std::move(update);
        calls.clear();
        images.clear();
        blocks.clear();
        codes.clear();
        stateHandles = refusalHandles = 0;
    }
    // The caller must hold the mutex. With the list {READER_NO_ANSWER, READER_OK} the first call
    // gives READER_NO_ANSWER and removes it; the second and all later ones give READER_OK, since
    // the last entry is never removed.
    ReaderResult Next(std::deque<ReaderResult>& list) {
        ReaderResult r = list.front();
        if (list.size() > 1)
            list.pop_front();
        return r;
    }
};

// Only its address matters: it serves as the handle for both states and refusals, so the fakes can
// tell a wrong pointer but not one kind of handle from the other.
inline int g_fakeHandle;

extern "C" inline void* FakeCreerEtatLecteur() {
    auto& s = FakeReaderScript::Get();
    std::lock_guard lock(s.mutex);
    s.calls.push_back("pvCreerEtatLecteur");
    ++s.stateHandles;
    return &g_fakeHandle;
}
extern "C" inline ReaderResult FakeConsulterEtatLecteur(const char* log, const char* card, void* state) {
    auto& s = FakeReaderScript::Get();
    std::lock_guard lock(s.mutex);
    // A wrong handle adds " ?" to the recorded text instead of failing the call, so a test that
    // compares the call list sees the mismatch.
    s.calls.push_back(std::string("usConsulterEtatLecteur ") + log + " " + card +
                      (state == &g_fakeHandle ? "" : " ?"));
    return s.Next(s.consultResults);
}
extern "C" inline ReaderResult FakeGetVersionNoyau(void* state, void* version) {
    auto& s = FakeReaderScript::Get();
    std::lock_guard lock(s.mutex);
    s.calls.push_back(std::string("usLecteurGetVersionNoyau") + (state == &g_fakeHandle ? "" : " ?"));
    // Only the byte at index 11 is written, so the caller's buffer must hold at least 12 bytes,
    // and the rest keeps what the caller put there.
    static_cast<char*>(version)[11] = 'v';
    return 0;
}
// The pointer is not checked; only the count changes.
extern "C" inline ReaderResult FakeLibererEtatLecteur(void*) {
    auto& s = FakeReaderScript::Get();
    std::lock_guard lock(s.mutex);
    s.calls.push_back("usLibererEtatLecteur");
    --s.stateHandles;
    return 0;
}
extern "C" inline void* FakeCreerRefus() {
    auto& s = FakeReaderScript::Get();
    std::lock_guard lock(s.mutex);
    s.calls.push_back("pvCreerRefus");
    ++s.refusalHandles;
    return &g_fakeHandle;
}
extern "C" inline ReaderResult FakeMettreAJourApplication(const char* log, const char* card, BYTE* block,
                                                          const char* image, const char* code,
                                                          void* refusal) {
    auto& s = FakeReaderScript::Get();
    std::lock_guard lock(s.mutex);
    s.calls.push_back(std::string("usMettreAJourApplication ") + log + " " + card +
                      (refusal == &g_fakeHandle ? "" : " ?"));
    s.images.push_back(image);
    // Copies the first three bytes, so the record stays valid after the caller's block is gone.
    s.blocks.push_back({block[0], block[1], block[2]});
    s.codes.push_back(code);
    return s.Next(s.updateResults);
}
extern "C" inline ReaderResult FakeLibererRefus(void*) {
    auto& s = FakeReaderScript::Get();
    std::lock_guard lock(s.mutex);
    s.calls.push_back("usLibererRefus");
    --s.refusalHandles;
    return 0;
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
