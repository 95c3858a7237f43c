// The real program killed (SIGKILL) at every step of its saves at quit: the profile it leaves
// behind always loads whole (the old copy or the new one), and the temporaries of the
// interrupted save are cleaned up by the next start.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "services/PelProfile.h"
#include "services/Profile.h"
#include "toolkit/Core.h"
#include "toolkit/PlayerPrefsEx.h"

namespace fs = std::filesystem;

namespace {

fs::path Program() { return fs::path(PEL_GENERATED_ASSETS).parent_path() / "pel"; }

// Runs `pel --headless --frames N --data-dir dir`. With a `saved` file name, the program is
// traced: the system calls of that file's save are counted, from the creation of its temporary
// file to the rename and the flush of the folder after it, and with `killAt` >= 0 the program
// is killed at the killAt-th of them.
struct PelRun {
    bool killed = false;
    int exitCode = -1;
    int saveSteps = 0;  // system calls of the save seen
};

std::string PathArgument(pid_t pid, unsigned long long address) {
    std::string s;
    for (int i = 0; i < 64; ++i) {
        errno = 0;
        long word = ::ptrace(PTRACE_PEEKDATA, pid, address + i * sizeof(long), nullptr);
        if (errno != 0) break;
        const char* bytes = reinterpret_cast<const char*>(&word);
        for (size_t b = 0; b < sizeof(long); ++b) {
            if (bytes[b] == 0) return s;
            s.push_back(bytes[b]);
        }
    }
    return s;
}

PelRun RunPel(const fs::path& dir, int frames, const std::string& saved = "", int killAt = -1) {
    PelRun result;
    const bool traced = !saved.empty();
    pid_t child = ::fork();
    if (child == 0) {
        if (traced) {
            ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // the leak check cannot run under a tracer
        }
        std::string data = dir.string(), count = std::to_string(frames), program = Program().string();
        int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execl(program.c_str(), program.c_str(), "--headless", "--frames", count.c_str(), "--data-dir",
                data.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    if (traced) {
        ::waitpid(child, &status, 0);  // stopped at exec
        ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
        int counted = -1;  // -1: the save has not started yet
        int after = -1;    // system calls left once the temporary is renamed
        bool entering = true;
        for (;;) {
            ::ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);
            if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status)) break;
            if (!WIFSTOPPED(status) || WSTOPSIG(status) != (SIGTRAP | 0x80)) {
                if (WIFSTOPPED(status) && WSTOPSIG(status) != SIGTRAP) {
                    ::ptrace(PTRACE_SYSCALL, child, nullptr, WSTOPSIG(status));
                    if (::waitpid(child, &status, 0) != child || WIFEXITED(status) || WIFSIGNALED(status))
                        break;
                }
                continue;
            }
            if (entering) {
                user_regs_struct regs{};
                ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
                const std::string temporary = saved + ".tmp.";
                if (counted < 0 && after < 0 && regs.orig_rax == SYS_openat &&
                    PathArgument(child, regs.rsi).find(temporary) != std::string::npos)
                    counted = 0;
                if (counted >= 0) {
                    if (counted == killAt) {
                        ::kill(child, SIGKILL);
                        ::waitpid(child, &status, 0);
                        result.killed = true;
                        break;
                    }
                    ++counted;
                    result.saveSteps = counted;
                    bool renamed = (regs.orig_rax == SYS_rename &&
                                    PathArgument(child, regs.rdi).find(temporary) != std::string::npos) ||
                                   ((regs.orig_rax == SYS_renameat || regs.orig_rax == SYS_renameat2) &&
                                    PathArgument(child, regs.rsi).find(temporary) != std::string::npos);
                    if (renamed) after = 3;  // the folder is opened, flushed and closed after it
                    else if (after > 0 && --after == 0) counted = -1;
                }
            }
            entering = !entering;
        }
    } else {
        ::waitpid(child, &status, 0);
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

class KillDuringSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(Program())) GTEST_SKIP() << "build the pel program first: " << Program();
        engine::Log::SetSink([](const engine::LogEntry&) {});
        engine::Engine::Instance().Init({.headless = true});
        dir_ = fs::temp_directory_path() / ("pel_kill_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
    }
    void TearDown() override {
        engine::Application::SetDataDir("");
        Tavrik::Core::Unload();
        fs::remove_all(dir_);
    }
    // The sessions of the profile stored in `dir` (0 when there is none); fails the test when
    // it is there but does not load whole.
    int StoredSessions(const fs::path& dir) {
        engine::Application::SetDataDir(dir.string());
        const auto& type =
            Tavrik::RecordType<Infrastructure::Profile::Database>::Of<Pel::Model::ProfileModel>();
        auto none = type.Create();
        std::shared_ptr<Infrastructure::Profile::Database> loaded;
        EXPECT_NO_THROW(loaded = Tavrik::PlayerPrefsEx::GetObject("Profile.Data", type, none));
        engine::Application::SetDataDir("");
        return loaded && loaded != none ? loaded->sessions.Value() : 0;
    }
    static std::vector<std::string> Temporaries(const fs::path& dir) {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.path().filename().string().find(".tmp.") != std::string::npos) out.push_back(e.path());
        return out;
    }
    fs::path dir_;
};

TEST_F(KillDuringSaveTest, KilledAtEachStepOfTheProfileSaveTheProfileLoadsOldOrNew) {
    const fs::path base = dir_ / "base";
    ASSERT_EQ(RunPel(base, 400).exitCode, 0);
    const int before = StoredSessions(base);
    ASSERT_EQ(before, 1) << "the first run saved its profile at quit";
    engine::Application::SetDataDir(base.string());
    const std::string profileFile = Tavrik::PlayerPrefsEx::ObjectFileName("Profile.Data");
    engine::Application::SetDataDir("");

    // A run traced to the end tells how many system calls the profile's save makes.
    const fs::path run = dir_ / "run";
    fs::copy(base, run, fs::copy_options::recursive);
    const PelRun counted = RunPel(run, 400, profileFile);
    ASSERT_EQ(counted.exitCode, 0);
    ASSERT_GE(counted.saveSteps, 6) << "create, write, flush, close, rename, flush the folder";
    EXPECT_EQ(StoredSessions(run), before + 1);

    int leftTemporaries = 0;
    for (int step = 0; step < counted.saveSteps; ++step) {
        SCOPED_TRACE("killed at system call " + std::to_string(step) + " of " +
                     std::to_string(counted.saveSteps) + " of the save");
        fs::remove_all(run);
        fs::copy(base, run, fs::copy_options::recursive);
        ASSERT_TRUE(RunPel(run, 400, profileFile, step).killed);
        int sessions = StoredSessions(run);
        EXPECT_TRUE(sessions == before || sessions == before + 1) << sessions;
        leftTemporaries += !Temporaries(run).empty();
        // The next start removes what the killed save left and goes on from the stored copy.
        ASSERT_EQ(RunPel(run, 400).exitCode, 0);
        EXPECT_EQ(Temporaries(run), std::vector<std::string>{});
        EXPECT_EQ(StoredSessions(run), sessions + 1);
    }
    EXPECT_GT(leftTemporaries, 0) << "some kill left a temporary file for the next start to clean";
}

}  // namespace
