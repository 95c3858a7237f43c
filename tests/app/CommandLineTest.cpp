// The `pel` program's command line: numbers that do not fit their option are refused (exit 2)
// instead of being read as the type's largest value.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path Program() {
    return fs::path(PEL_GENERATED_ASSETS).parent_path() / "pel";
}

struct Outcome {
    int code = -1;
    std::string err;
};

Outcome RunPel(const std::string& args, const fs::path& dir) {
    Outcome r;
    const fs::path err = dir / "stderr";
    // Bounded: an accepted huge frame count would otherwise run until killed.
    const std::string cmd = "timeout 60 " + Program().string() + " --headless --data-dir " +
                            (dir / "data").string() + " " + args + " 2>" + err.string() + " >/dev/null";
    int status = std::system(cmd.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE* f = std::fopen(err.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, f))
            r.err.append(buf, n);
        std::fclose(f);
    }
    return r;
}

TEST(CommandLine, NumbersBeyondTheirOptionsRangeAreRefused) {
    if (!fs::exists(Program())) GTEST_SKIP() << "build the pel program first: " << Program();
    const fs::path dir = fs::temp_directory_path() / ("pel_cli_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* args;
        int code;
        const char* says;  // in the error output
    };
    const Case cases[] = {
        {"--frames 18446744073709551617", 2, "out of range"},
        {"--frames 9223372036854775808", 2, "out of range"},
        {"--frames -1", 2, "--frames"},
        {"--frames 1e3", 2, "not a whole number"},
        {"--seed 18446744073709551617", 2, "out of range"},
        {"--autoplay --levels 4294967297", 2, "out of range"},
        {"--frames 2 --seed 18446744073709551615", 0, ""},
    };
    for (const Case& c : cases) {
        Outcome r = RunPel(c.args, dir);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    }
    fs::remove_all(dir);
}

}  // namespace
