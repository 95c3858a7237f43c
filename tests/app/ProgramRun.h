#pragma once
// Running the real `pel` program (and the scripts beside it) from tests.

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/app/Program.h"

namespace peltest {

namespace fs = std::filesystem;
using pel_test::Outcome;
using pel_test::Program;

// The source tree (the tests' data folder is tests/data in it).
inline fs::path SourceTree() {
    const char* data = std::getenv("PEL_TEST_ASSETS");
    return data ? fs::path(data).parent_path().parent_path() : fs::path();
}

inline std::string ReadText(const fs::path& file) { return pel_test::ReadAll(file); }

// Runs a shell command line; stdout and stderr are kept apart.
inline Outcome Shell(const std::string& command, const fs::path& errFile) {
    Outcome r;
    FILE* p = ::popen((command + " 2>" + errFile.string()).c_str(), "r");
    if (!p) return r;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    const int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadText(errFile);
    return r;
}

inline nlohmann::ordered_json ReadJson(const fs::path& file) {
    return nlohmann::ordered_json::parse(ReadText(file), nullptr, false);
}

// A fresh folder per test, removed afterwards; skips when the program has not been built.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(Program())) GTEST_SKIP() << "build the pel program first: " << Program();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("pel_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    // `pel ARGS`, run inside the test's folder.
    Outcome Pel(const std::string& args) {
        return Shell("cd " + dir_.string() + " && " + Program().string() + " " + args, dir_ / "stderr.txt");
    }
    fs::path dir_;
};

}  // namespace peltest
