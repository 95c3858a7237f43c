#pragma once
// Starts the built `pel` program as a user would: arguments, environment, its own output files,
// and the exit code, with an optional signal sent while it runs.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pel_test {

namespace fs = std::filesystem;

// The program sits at the top of the build folder, next to the generated assets.
inline fs::path Program() { return fs::path(PEL_GENERATED_ASSETS).parent_path() / "pel"; }
inline fs::path BuildDir() { return fs::path(PEL_GENERATED_ASSETS).parent_path(); }

inline std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    int code = -1;   // exit code, or -1 when it did not exit normally
    int signal = 0;  // the signal that ended it, if one did
    std::string out, err;
};

struct Launch {
    std::string program = Program().string();
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;  // set, or unset with nullopt
    fs::path workDir;                                       // empty: the test's
    // Called while the program runs, with its pid; returns when the program should be left to end.
    std::function<void(pid_t)> whileRunning;
    std::chrono::seconds timeout{120};
};

// Runs the program with stdout and stderr in files of `scratch`. A program still running at the
// timeout is killed (and the run fails the test).
inline Outcome Start(const Launch& l, const fs::path& scratch) {
    Outcome r;
    const fs::path outFile = scratch / "stdout.txt", errFile = scratch / "stderr.txt";
    std::vector<std::string> argv{l.program};
    argv.insert(argv.end(), l.args.begin(), l.args.end());
    // Built before forking, so that the child does little more than exec.
    std::vector<char*> cargv;
    cargv.reserve(argv.size() + 1);
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        for (auto& [name, value] : l.env) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
        if (!l.workDir.empty() && ::chdir(l.workDir.c_str()) != 0) ::_exit(126);
        int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(cargv[0], cargv.data());
        ::_exit(127);
    }
    if (pid < 0) return r;
    if (l.whileRunning) l.whileRunning(pid);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + l.timeout;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "pel did not end within " << l.timeout.count() << " s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) r.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    r.out = ReadAll(outFile);
    r.err = ReadAll(errFile);
    return r;
}

// Waits until `file` contains `text` (true) or the time is up (false).
inline bool WaitForText(const fs::path& file, const std::string& text, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadAll(file).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A fresh scratch folder per test, removed afterwards; skips when the program is not built.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(Program())) GTEST_SKIP() << "build the pel program first: " << Program();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        dir_ = fs::temp_directory_path() / ("pel_program_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // Runs pel with these arguments and saved data in this test's folder.
    Outcome Pel(std::vector<std::string> args, Launch l = {}) {
        args.insert(args.end(), {"--data-dir", (dir_ / "home").string()});
        l.args = std::move(args);
        return Start(l, dir_);
    }
    fs::path LogFile(int age = 0) const {
        return dir_ / "home" / "cache" / "logs" /
               (age == 0 ? "pel.log" : "pel." + std::to_string(age) + ".log");
    }
    fs::path dir_;
};

}  // namespace pel_test
