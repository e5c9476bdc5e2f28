/*
 * Checks how LoadLibraryA, GetProcAddress and FreeLibrary work together over two kinds of library:
 * modules registered by a test and shared objects copied into a temporary folder tree. The fixture
 * points the program path, WINDIR and the current directory into that tree, so each test decides
 * where a name can be found. Registrations last as long as their ScopedModule, whose counters show
 * whether loads and frees balance. The last tests put the same calls under many threads, and under
 * a process that exits while threads are still loading.
 */
#include "kernel/Modules.h"
#include "kernel/LastError.h"
#include "kernel/testing/KernelSeams.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <unistd.h>

using kerneltest::TempFolder;

namespace {

// Differs from the 42 the shared object returns, so the number a call gives back tells which of
// the two was loaded.
int fromRegistry() {
    return 7;
}

// A program folder, a Windows directory and a current directory of its own.
class ModuleSearch : public ::testing::Test {
protected:
    // The program path lies directly in m_root, which makes m_root itself the program folder.
    ModuleSearch() : m_program(m_root / "MajLecteur"), m_windir("WINDIR", (m_root / "windows").c_str()) {
        for (const char* dir : {"windows", "cwd"})
            std::filesystem::create_directory(m_root / dir);
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_root / "cwd");
    }
    // The body runs before the members are destroyed, so the process has left m_root/cwd by the
    // time m_root goes.
    ~ModuleSearch() override { std::filesystem::current_path(m_oldCwd); }

    // A bare name lands in the program folder, "windows/x.dll" in the Windows directory and
    // "cwd/x.dll" in the current one; the subfolder must already exist.
    void place(const std::string& relative) {
        std::filesystem::copy_file(KERNEL_TEST_MODULE, m_root / relative,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    std::string fileOf(HMODULE module) {
        char path[4096];
        DWORD n = GetModuleFileNameA(module, path, sizeof path);
        return std::string(path, n);
    }

    // Must stay the first member: members are initialised in declaration order, and m_program and
    // m_windir are built from this path.
    TempFolder m_root;
    platform::ScopedProgramPath m_program;
    kerneltest::ScopedEnv m_windir;
    std::filesystem::path m_oldCwd;
};

} // namespace

TEST_F(ModuleSearch, LooksInTheRegistryThenTheProgramFolderThenTheWindowsDirectory) {
    place("atlw32.dll");
    place("windows/atlw32.dll");
    place("windows/galssw32.dll");
    {
        // Registered in upper case and loaded in lower case, while files of that name lie in both
        // folders: the registration has to win over them.
        platform::ScopedModule fake("ATLW32.DLL", {{"kernelTestAnswer", platform::exportOf(&fromRegistry)}});
        HMODULE module = LoadLibraryA("atlw32.dll");
        ASSERT_NE(module, nullptr);
        auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "kernelTestAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 7);
        EXPECT_EQ(fake.references(), 1);
        EXPECT_TRUE(FreeLibrary(module));
        EXPECT_EQ(fake.references(), 0);
    }
    // With the registration gone, atlw32.dll exists in both folders and must come from the program
    // folder; galssw32.dll exists only in the Windows directory.
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {{"atlw32.dll", m_root / "atlw32.dll"}, {"galssw32.dll", m_root / "windows/galssw32.dll"}};
    for (const auto& c : cases) {
        HMODULE module = LoadLibraryA(c.name);
        ASSERT_NE(module, nullptr) << c.name;
        EXPECT_EQ(fileOf(module), c.expected);
        auto answer = reinterpret_cast<int (*)()>(GetProcAddress(module, "kernelTestAnswer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST_F(ModuleSearch, ErrorsTellNotFoundBadFormatAndMissingFunction) {
    // A loadable module, but in the current directory, which must not be searched.
    place("cwd/planted.dll");
    // This file is found in the program folder, so the failure must be about its content and not
    // its absence.
    kerneltest::writeFile(m_root / "notelf.dll", "MZ this is no shared object");
    place("good.dll");

    struct Case {
        const char* name;
        DWORD error;
    } cases[] = {{"planted.dll", ERROR_MOD_NOT_FOUND},
                 {"nowhere.dll", ERROR_MOD_NOT_FOUND},
                 {"notelf.dll", ERROR_BAD_EXE_FORMAT}};
    for (const auto& c : cases) {
        // Cleared each time, as two neighbouring cases expect the same code and a leftover would
        // hide a call that sets none.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name), nullptr) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }

    HMODULE good = LoadLibraryA("good.dll");
    ASSERT_NE(good, nullptr);
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(good, "usNoSuchFunction"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(good));
    EXPECT_FALSE(FreeLibrary(good)) << "freed once per load";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ModuleRegistry, BuiltInWalkersMatchWithoutRegardToCaseAndRegistrationsEnd) {
    // No file is placed for these names, so the loads rest on the built-in modules.
    for (const char* name : {"PSAPI.DLL", "psapi.dll", "VDMDBG.DLL", "Kernel32.DLL", "KERNEL32.dll"}) {
        HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr) << name;
        FreeLibrary(module);
    }
    {
        platform::ScopedModule fake("fakelib.dll", {});
        HMODULE module = LoadLibraryA("FAKELIB.DLL");
        ASSERT_NE(module, nullptr);
        // The second load returns the same handle yet counts separately, hence the two calls to
        // FreeLibrary below.
        EXPECT_EQ(LoadLibraryA("fakelib.dll"), module) << "one module, counted twice";
        EXPECT_EQ(fake.loads(), 2);
        FreeLibrary(module);
        FreeLibrary(module);
        EXPECT_EQ(fake.frees(), 2);
    }
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("fakelib.dll"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

namespace {

// Eight threads loading, calling and freeing one library 1,000 times each, so that loads
// meet frees of the last reference; returns the rounds that went wrong.
int hammer(const char* name, int expected) {
    std::vector<std::thread> threads;
    // Atomic because all eight threads add to it.
    std::atomic<int> failures = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                HMODULE module = LoadLibraryA(name);
                auto answer = module ? reinterpret_cast<int (*)()>(GetProcAddress(module, "kernelTestAnswer"))
                                     : nullptr;
                // Stops at the first thing that fails, so a bad round adds one however many steps
                // went wrong.
                if (!answer || answer() != expected || !FreeLibrary(module))
                    ++failures;
            }
        });
    // The threads hold references to this function's locals, so they must end before it returns.
    for (auto& thread : threads)
        thread.join();
    return failures;
}

} // namespace

TEST_F(ModuleSearch, ManyThreadsLoadAndFreeOneLibraryAtOnce) {
    place("atlw32.dll");
    EXPECT_EQ(hammer("atlw32.dll", 42), 0) << "a shared object";
    // From here the registered module hides the file of the same name, so the expected answer
    // changes from 42 to 7. Its counter starts after the first run and sees 8 x 1,000 = 8,000
    // loads.
    platform::ScopedModule fake("atlw32.dll", {{"kernelTestAnswer", platform::exportOf(&fromRegistry)}});
    EXPECT_EQ(hammer("atlw32.dll", 7), 0) << "a registered module";
    EXPECT_EQ(fake.references(), 0);
    EXPECT_EQ(fake.loads(), 8000);
}

// Workers still loading and freeing their libraries as the program ends, as the tool's
// do after posting their result: the loader's tables outlive them, and the end is clean.
[[noreturn]] void endWhileWorkersLoad(int round) {
    static const char* const names[] = {"atlw32.dll", "a.dll", "b.dll", "c.dll"};
    std::vector<std::unique_ptr<platform::ScopedModule>> fakes;
    for (const char* name : names)
        fakes.push_back(std::make_unique<platform::ScopedModule>(
            name, platform::ExportTable{{"kernelTestAnswer", platform::exportOf(&fromRegistry)}}));
    for (const char* name : names)
        std::thread([name] {
            // Runs until the process ends; with one worker per name, nearly every free drops the
            // last reference.
            for (;;)
                if (HMODULE module = LoadLibraryA(name))
                    FreeLibrary(module);
        }).detach();
    // Moves the exit to a different point of the workers' loops: round 0 waits 0 µs, round 4 waits
    // 800 µs, round 5 starts again at 0.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    // Runs the destructors of static objects while the workers go on, but not those of locals, so
    // the registrations in fakes stay in place.
    std::exit(0);
}

TEST(ModuleTables, AProgramEndsCleanlyWhileWorkersStillFreeTheirLibraries) {
    // This style starts the test program afresh for each child instead of going on from a plain
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int round = 0; round < 20; ++round)
        EXPECT_EXIT(endWhileWorkersLoad(round), ::testing::ExitedWithCode(0), "") << "round " << round;
}
