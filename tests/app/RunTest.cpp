// Runs of the `pel` program as a user starts them: what it prints, where its log goes, how it
// ends on a signal, a window's screenshot, and the installed game.

#include <cstdlib>
#include <regex>

#include "tests/app/Program.h"

namespace pel_test {
namespace {

using RunTest = ProgramTest;

// SQLite in write-ahead mode keeps the -wal and -shm files beside an open database and removes
// them when the last connection closes properly. The database itself must exist, or a run that
// never opened the store would pass as one that closed it.
bool NoStoreLeftOpen(const fs::path& data) {
    return fs::exists(data / "prefs.sqlite") && !fs::exists(data / "prefs.sqlite-wal") &&
           !fs::exists(data / "prefs.sqlite-shm");
}

TEST_F(RunTest, AHealthyHeadlessRunPrintsOnlyItsSummaryAndLogsToTheCacheFolder) {
    Outcome r = Pel({"--headless", "--frames", "600", "--seed", "7"});
    ASSERT_EQ(r.code, 0) << r.err;
    // regex_match must cover all of stdout, so one extra line fails. Game time is fixed by the
    // frame count, 600 frames at 60 a second being 10.00 s, while wall time varies and may be any
    // number.
    EXPECT_TRUE(
        std::regex_match(r.out, std::regex("pel: 600 frames, 10\\.00 game seconds, [0-9.]+ wall seconds\n")))
        << r.out;
    EXPECT_EQ(r.err, "");

    const std::string log = ReadAll(LogFile());
    // ReadAll gives an empty string for a missing file. These searches must find something, so the
    // search for "error: " below cannot pass just because there is no log.
    EXPECT_NE(log.find("[Profile] Loaded player profile"), std::string::npos) << log;
    EXPECT_NE(log.find("Offline (headless runs do not use the network)"), std::string::npos);
    EXPECT_EQ(log.find("error: "), std::string::npos) << "an offline headless run is not an error:\n" << log;
    EXPECT_TRUE(NoStoreLeftOpen(dir_ / "home" / "data")) << "the preference store is closed at the end";

    // --verbose shows the same lines on stderr; stdout keeps only the summary.
    Outcome verbose = Pel({"--headless", "--frames", "60", "--verbose"});
    ASSERT_EQ(verbose.code, 0) << verbose.err;
    EXPECT_NE(verbose.err.find("[Profile] Loaded player profile"), std::string::npos) << verbose.err;
    EXPECT_EQ(std::count(verbose.out.begin(), verbose.out.end(), '\n'), 1) << verbose.out;
}

TEST_F(RunTest, ErrorsReachStderrWithoutVerboseAndTheLogFileToo) {
    // The folder exists but is empty, so the run gets as far as looking for its first scene.
    fs::create_directories(dir_ / "no-assets");
    Outcome r = Pel({"--headless", "--frames", "60", "--assets", (dir_ / "no-assets").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("error: Scene: \"Scenes/Main\" not found"), std::string::npos) << r.err;
    EXPECT_NE(ReadAll(LogFile()).find("error: Scene: \"Scenes/Main\" not found"), std::string::npos);
    EXPECT_EQ(r.err.find("Application: assets from"), std::string::npos) << "plain lines stay in the file";
    EXPECT_EQ(r.out, "");
}

TEST_F(RunTest, AWarningReachesStderrOnceARunAndTheLogFileEveryTime) {
    // Each visit of the main screen finds no cross-promotion video in an offline run.
    Outcome r = Pel({"--headless", "--autoplay", "--levels", "2", "--seed", "4"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string warning = "warning: [PelCross] No cross ad video available to play!";
    // Counts the places where the warning occurs; each search starts one character after the last
    // match, so the loop moves on and ends at npos.
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(r.err), 1u) << r.err;
    // More than one here gives the check above its meaning: a warning raised only once would reach
    // stderr once without any filter.
    EXPECT_GT(count(ReadAll(LogFile())), 1u);
}

TEST_F(RunTest, TheLogFilesOfTheLastFiveRunsAreKept) {
    // LogFile(0) is the newest log and a higher age is an older run. After seven runs, ages 0 to 4
    // should be runs 7 to 3, and the names for ages 5 and 6, which runs 2 and 1 would have, must
    // not exist.
    for (int run = 1; run <= 7; ++run) {
        Outcome r = Pel({"--headless", "--frames", "1", "--seed", std::to_string(run)});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    for (int age = 0; age < 5; ++age)
        EXPECT_TRUE(fs::exists(LogFile(age))) << LogFile(age);
    EXPECT_FALSE(fs::exists(LogFile(5)));
    EXPECT_FALSE(fs::exists(LogFile(6)));
    // With position 0, rfind looks only at the start of the file, so the header must be its very
    // first text.
    EXPECT_NE(ReadAll(LogFile(0)).rfind("Pel ", 0), std::string::npos)
        << "each file starts with its run's header";
}

TEST_F(RunTest, SigintAndSigtermQuitLikeClosingTheWindowAndSaveEverything) {
    struct Case {
        int signal;
        const char* name;
        int code;
    };
    // 130 is the shell's convention for a program ended by Ctrl+C, 128 plus signal number 2.
    // SIGTERM is expected to count as a normal end, with 0.
    for (const Case c : {Case{SIGTERM, "SIGTERM", 0}, Case{SIGINT, "SIGINT", 130}}) {
        SCOPED_TRACE(c.name);
        // The log of the case before holds the text that the wait below looks for. If it stayed,
        // the wait could return at once and the signal would arrive before the new run is ready.
        fs::remove_all(dir_ / "home");
        Launch l;
        bool started = false;
        // Start() calls this in the test's process after the fork and begins its own timeout only
        // when it returns. The signal is sent even if the text never came, so that the run still
        // ends and the check of `started` reports it.
        l.whileRunning = [&](pid_t pid) {
            // Running frames once the profile is loaded; then the signal, as from a terminal or kill.
            started = WaitForText(LogFile(), "[Profile] Loaded player profile", std::chrono::seconds(60));
            ::kill(pid, c.signal);
        };
        Outcome r = Pel({"--headless"}, l);  // no --frames: runs until asked to quit
        ASSERT_TRUE(started);
        // A signal that is not handled would end the process directly, leaving its number here and
        // -1 as the code.
        EXPECT_EQ(r.signal, 0) << "ended by its own exit, not by the signal";
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.out.find(" frames, "), std::string::npos) << "the summary line: " << r.out;

        const std::string log = ReadAll(LogFile());
        const size_t received = log.find(std::string(c.name) + " received, quitting");
        // The position found here is where the next two searches begin, so a reminder or a save
        // logged before the signal does not count.
        ASSERT_NE(received, std::string::npos) << log;
        // The quit notice ran after the signal: reminders scheduled and the profile saved.
        EXPECT_NE(log.find("[LocalPush] Scheduled notification", received), std::string::npos) << log;
        EXPECT_NE(log.find("[Profile] Saved player profile", received), std::string::npos) << log;
        EXPECT_TRUE(NoStoreLeftOpen(dir_ / "home" / "data")) << "no -wal file left behind";
    }
}

TEST_F(RunTest, AWindowedStartWithoutADisplaySuggestsHeadless) {
    Launch l;
    // nullopt removes a variable from the child only. A display or video driver inherited from the
    // tester's session could let the window open and hide the case.
    l.env = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
    Outcome r = Pel({"--frames", "10"}, l);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the game did not run unseen";
}

// PNG width and height from the IHDR chunk.
std::pair<int, int> PngSize(const std::string& png) {
    // A PNG starts with an 8-byte signature, then the length and type of the IHDR chunk, 4 bytes
    // each, so the width is at byte 16 and the height at byte 20, and 24 bytes are needed. The
    // first signature byte is not a letter, so the comparison starts at 1. A missing file reads as
    // empty and gives 0 by 0.
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
    // PNG numbers have the highest byte first. The casts matter where char is signed: the bytes 00
    // 00 02 80 give 2 * 256 + 128 = 640, but 80 taken as a signed char would be -128.
    auto be32 = [&](size_t at) {
        return (uint8_t(png[at]) << 24) | (uint8_t(png[at + 1]) << 16) | (uint8_t(png[at + 2]) << 8) |
               uint8_t(png[at + 3]);
    };
    return {int(be32(16)), int(be32(20))};
}

TEST_F(RunTest, AWindowsScreenshotIsItsOwnLastFrame) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
    Launch l;
    // The program started is the wrapper, and pel goes in as its argument. What follows pel's path
    // is passed on to it, including the --data-dir that Pel() adds at the end.
    l.program = "/usr/bin/xvfb-run";
    const fs::path shot = dir_ / "window.png";
    // SDL's D-Bus connection keeps a few bytes to the end of the process.
    l.env = {{"LSAN_OPTIONS", "suppressions=" + std::string(PEL_SOURCE_DIR) + "/tests/app/system-leaks.supp"},
             {"SDL_VIDEODRIVER", std::nullopt}};
    Outcome r = Pel({"-a", "-s", "-screen 0 1024x768x24", Program().string(), "--frames", "30", "--width",
                     "640", "--height", "360", "--screenshot", shot.string()},
                    l);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("pel: screenshot saved to " + shot.string()), std::string::npos) << r.out;
    // The virtual screen is 1024 by 768, so a picture of the whole screen would fail too.
    EXPECT_EQ(PngSize(ReadAll(shot)), std::make_pair(640, 360))
        << "the window's size, not an offscreen default";
}

TEST_F(RunTest, TheInstalledGameRunsFromAnyFolderWithItsOwnContent) {
    const fs::path prefix = dir_ / "prefix";
    const std::string install = std::string(PEL_CMAKE_COMMAND) + " --install " + BuildDir().string() +
                                " --prefix " + prefix.string() + " >" + (dir_ / "install.txt").string() +
                                " 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << ReadAll(dir_ / "install.txt");
    // Moved after installing: nothing may point back at the install folder, the build or the source.
    const fs::path moved = dir_ / "elsewhere";
    // Both names are in the same folder, so this is a plain rename with no copying between file
    // systems.
    fs::rename(prefix, moved);
    fs::create_directories(dir_ / "cwd");

    Launch l;
    l.program = (moved / "bin" / "pel").string();
    // A new empty folder, where a relative path to content would find nothing. The program's path
    // must be absolute, because the child changes folder before exec.
    l.workDir = dir_ / "cwd";
    Outcome r = Pel({"--headless", "--frames", "120"}, l);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string log = ReadAll(LogFile());
    EXPECT_NE(log.find("assets from " + (moved / "share" / "pel" / "assets").string()), std::string::npos)
        << log;
    EXPECT_EQ(log.find(PEL_SOURCE_DIR), std::string::npos) << "nothing read from the source or build:\n"
                                                           << log;
    for (const char* file :
         {"share/pel/assets-generated/Musics", "share/pel/generated/catalogue/Configs/ResourceEx.json",
          "share/pel/assets/Scenes/Main.json"})
        EXPECT_TRUE(fs::exists(moved / file)) << file;

    // --assets still picks another content folder.
    Outcome other =
        Pel({"--headless", "--frames", "1", "--assets", std::string(PEL_SOURCE_DIR) + "/assets"}, l);
    ASSERT_EQ(other.code, 0) << other.err;
    // The run before used the same data folder, but each run starts a new pel.log, so this line
    // comes from the second run.
    EXPECT_NE(ReadAll(LogFile()).find(std::string("assets from ") + PEL_SOURCE_DIR + "/assets"),
              std::string::npos);
}

}  // namespace
}  // namespace pel_test
