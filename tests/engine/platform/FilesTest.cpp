/*
 * Tests file access against a real temporary folder, with most weight on atomic writes: after a
 * failure or a kill, the target must hold one whole version. Each FilesTest case gets its own
 * folder, made in SetUp and removed in TearDown. Where a process has to run out of space, die or
 * stay alive, the test forks a child and waits for it before checking what is on disk. Children
 * leave through _exit or a kill, so they do not run the parent's teardown and delete the shared
 * folder.
 */
#include "engine/platform/Files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/core/Log.h"

namespace engine {
namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/pel_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string At(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

TEST_F(FilesTest, RoundTripsBytesAndTextAndReadsMissingFilesQuietly) {
    // Zeros, 10 and 13 are included so that stopping at a zero byte or translating line ends would
    // show up.
    std::vector<uint8_t> bytes = {0, 1, 2, 255, 0, 10, 13};
    ASSERT_TRUE(Files::WriteAllBytesAtomic(At("b.bin"), bytes));
    EXPECT_EQ(Files::ReadAllBytes(At("b.bin")), bytes);
    ASSERT_TRUE(Files::WriteAllTextAtomic(At("t.txt"), "first"));
    ASSERT_TRUE(Files::WriteAllTextAtomic(At("t.txt"), "second, longer text"));
    EXPECT_EQ(Files::ReadAllText(At("t.txt")), "second, longer text");
    ASSERT_TRUE(Files::WriteAllBytesAtomic(At("empty"), {}));
    // An empty file yields an empty vector, which is distinct from the nullopt of a missing file
    // below.
    EXPECT_EQ(Files::ReadAllBytes(At("empty")), std::vector<uint8_t>{});

    Log::Capture cap;
    EXPECT_EQ(Files::ReadAllBytes(At("missing")), std::nullopt);
    EXPECT_TRUE(cap.Entries().empty());
    std::string error;
    // Reading a folder is a real error, unlike a missing file, so the message is filled in and
    // must name the path.
    EXPECT_EQ(Files::ReadAllText(dir, &error), std::nullopt);
    EXPECT_NE(error.find(dir), std::string::npos) << error;
    EXPECT_TRUE(cap.Entries().empty()) << "an error string replaces the log line";
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
    ASSERT_TRUE(Files::WriteAllTextAtomic(At("keep"), "old content"));
    {
        Log::Capture cap;
        EXPECT_FALSE(Files::WriteAllTextAtomic(At("no/such/folder/file"), "x"));
        EXPECT_TRUE(cap.Contains("Files: cannot write")) << "failures are logged";
        // The target is a folder: the rename fails after the data was written.
        ASSERT_TRUE(Files::CreateDirectories(At("folder")));
        EXPECT_FALSE(Files::WriteAllTextAtomic(At("folder"), "x"));
        EXPECT_TRUE(Files::IsDirectory(At("folder")));
    }
    // A write that runs out of space half-way (file size limit in a child process).
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // By default, exceeding the file size limit kills the process with this signal. Ignored,
        // it lets write fail with an error, which is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        // 1 MB against a limit of 4096 bytes, so the write has to fail part of the way through.
        bool isWritten = Files::WriteAllBytesAtomic(At("keep"), std::vector<uint8_t>(1 << 20, 'n'), &error);
        _exit(!isWritten && !error.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write should report failure";
    EXPECT_EQ(Files::ReadAllText(At("keep")), "old content");
    // The folder made above is absent from the list because ListFiles reports files only.
    EXPECT_EQ(Files::ListFiles(dir), std::vector<std::string>{At("keep")}) << "no temporary file is left";
}

// A writer killed at arbitrary moments leaves either a previous or a later version, whole.
// Version g is (base + g * 4096) bytes, all equal to g, so a torn or mixed file is detected.
TEST_F(FilesTest, WriterKilledAtRandomMomentsNeverLeavesAPartialFile) {
    const std::string target = At("big.bin");
    constexpr size_t base = 1 << 20;
    // Returns the version, or -1 for a wrong size or a stray byte. Version 3 is 1048576 + 3 * 4096
    // = 1060864 bytes, each equal to 3.
    auto versionOf = [&](const std::vector<uint8_t>& bytes) -> int {
        if (bytes.size() < base || (bytes.size() - base) % 4096) return -1;
        int g = static_cast<int>((bytes.size() - base) / 4096);
        for (uint8_t b : bytes)
            if (b != g) return -1;
        return g;
    };
    ASSERT_TRUE(Files::WriteAllBytesAtomic(target, std::vector<uint8_t>(base, 0)));
    std::mt19937 rng(1234);
    int lastVersion = 0;
    for (int round = 0; round < 12; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Stops below 250 so that the version still fits in one byte.
            for (int g = lastVersion + 1; g < 250; ++g)
                Files::WriteAllBytesAtomic(target, std::vector<uint8_t>(base + size_t(g) * 4096, uint8_t(g)));
            _exit(0);
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(rng)));
        kill(pid, SIGKILL);
        // Waiting ensures the writer is gone, so the file cannot change while it is read.
        waitpid(pid, nullptr, 0);
        auto bytes = Files::ReadAllBytes(target);
        ASSERT_TRUE(bytes);
        int version = versionOf(*bytes);
        // Equality is allowed, as the child may die before finishing its first write. A torn file
        // gives -1, which is below any lastVersion and fails here too.
        ASSERT_GE(version, lastVersion)
            << "round " << round << ": torn file of " << bytes->size() << " bytes";
        lastVersion = version;
    }
}

// What a killed save leaves behind is cleaned up at the next start; the temporaries of a copy of
// the program that still runs, and files that only look alike, stay.
TEST_F(FilesTest, StaleTemporariesOfKilledSavesAreRemoved) {
    pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    // Reaping matters: until it is waited for, an exited child still occupies its process number
    // and would look alive.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    pid_t running = fork();
    ASSERT_GE(running, 0);
    if (running == 0) {
        pause();
        _exit(0);
    }
    const std::string dead = std::to_string(gone), live = std::to_string(running),
                      self = std::to_string(getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"p.tavrik.tmp." + dead + ".0", true},
        {"sub/deeper/n.json.tmp." + dead + ".17", true},
        {"q.tavrik.tmp." + self + ".3", true},
        {"r.tavrik.tmp." + live + ".1", false},
        {"p.tavrik", false},
        {"notes.tmp", false},
        {"x.tmp." + dead, false},
        {"x.tmp.12a.4", false},
        {"x.tmpx." + dead + ".4", false},
    };
    for (const Case& c : cases) {
        // Atomic writes do not create missing parent folders, so the nested case needs them made
        // first.
        std::filesystem::create_directories(std::filesystem::path(At(c.name)).parent_path());
        ASSERT_TRUE(Files::WriteAllTextAtomic(At(c.name), "partial"));
    }
    // The first three cases: a dead writer's file, one in a nested folder, and one bearing this
    // process's own number, which counts as stale although the process runs.
    EXPECT_EQ(Files::RemoveStaleTemporaryFiles(dir), 3);
    for (const Case& c : cases)
        EXPECT_EQ(Files::Exists(At(c.name)), !c.removed) << c.name;
    kill(running, SIGKILL);
    waitpid(running, nullptr, 0);
    // With its owner killed and reaped, the file that was spared before is now stale.
    EXPECT_EQ(Files::RemoveStaleTemporaryFiles(dir), 1);
    EXPECT_EQ(Files::RemoveStaleTemporaryFiles(dir + "/missing"), 0);
}

TEST_F(FilesTest, FoldersAreCreatedListedAndDeleted) {
    ASSERT_TRUE(Files::CreateDirectories(At("a/b/c")));
    ASSERT_TRUE(Files::CreateDirectories(At("a/b/c"))) << "an existing folder is fine";
    ASSERT_TRUE(Files::WriteAllTextAtomic(At("z.txt"), "z"));
    ASSERT_TRUE(Files::WriteAllTextAtomic(At("m.txt"), "m"));
    ASSERT_TRUE(Files::WriteAllTextAtomic(At("a/b/c/deep.txt"), "d"));
    // z.txt was written first, yet m.txt leads: the list is sorted, holds full paths and does not
    // descend into a.
    EXPECT_EQ(Files::ListFiles(dir), (std::vector<std::string>{At("m.txt"), At("z.txt")}));
    EXPECT_EQ(Files::ListDirectories(dir), std::vector<std::string>{At("a")});
    EXPECT_TRUE(Files::ListFiles(At("missing")).empty());

    Log::Capture cap;
    EXPECT_FALSE(Files::CreateDirectories(At("z.txt/sub"))) << "a file is in the way";
    EXPECT_TRUE(cap.Contains("cannot create folder"));

    EXPECT_TRUE(Files::DeleteFile(At("m.txt")));
    EXPECT_TRUE(Files::DeleteFile(At("m.txt"))) << "nothing left to delete is success";
    EXPECT_FALSE(Files::Exists(At("m.txt")));
    // The folder still contains b/c/deep.txt, so deletion has to take the whole tree.
    EXPECT_TRUE(Files::DeleteDirectory(At("a")));
    EXPECT_FALSE(Files::Exists(At("a")));
    EXPECT_EQ(Files::ListFiles(dir), std::vector<std::string>{At("z.txt")});
}

TEST(FilesPaths, CombineAndParent) {
    EXPECT_EQ(Files::Combine("/a", "b"), "/a/b");
    EXPECT_EQ(Files::Combine("/a/", "b"), "/a/b");
    EXPECT_EQ(Files::Combine("", "b"), "b");
    EXPECT_EQ(Files::ParentOf("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(Files::ParentOf("/c.txt"), "/");
    // A bare name has an empty parent, and Combine adds no slash to an empty folder, so joining
    // the two gives back c.txt.
    EXPECT_EQ(Files::ParentOf("c.txt"), "");
}

}  // namespace
}  // namespace engine
