/*
 * Exercises the static Prefs store against a real SQLite file in a temporary folder of its own for
 * each test. The fixture opens the store before a test and closes it afterwards, because Prefs is
 * one store for the whole process. Reopen() closes and opens the same file, so what is read after
 * it has come from disk. Tests about damaged, blocked or lazily opened files close the store
 * first, arrange the files or the data folder, and then let Prefs open again.
 */
#include "engine/prefs/Prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"

namespace engine {
namespace {

class PrefsTest : public ::testing::Test {
protected:
    // mkdtemp writes the real name over the six X characters, so the pattern must be a writable
    // array.
    void SetUp() override {
        char pattern[] = "/tmp/pel_prefs_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/prefs.sqlite";
        ASSERT_TRUE(Prefs::Open(file));
    }
    // The store is closed before its folder goes. Clearing the data folder setting undoes what the
    // lazy-open test sets, so it cannot reach the next test.
    void TearDown() override {
        Prefs::Close();
        Application::SetDataDir("");
        std::filesystem::remove_all(dir);
    }
    // A failed ASSERT here returns from this helper only; the calling test carries on.
    void Reopen() {
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(file));
    }
    std::string dir, file;
};

uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST_F(PrefsTest, EveryTypeRoundTripsExactlyBeforeAndAfterReopening) {
    const int ints[] = {0, -1, INT_MAX, INT_MIN, 42};
    const float floats[] = {0.8f, -0.0f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::quiet_NaN()};
    // The length 10 is passed because a string built from the bare literal would end at the
    // embedded nul after three characters.
    const std::string texts[] = {"",
                                 "plain",
                                 std::string("nul\0inside", 10),
                                 "\xC3\xA9t\xC3\xA9 \xF0\x9F\x8F\x8D",
                                 "'; DROP TABLE prefs; --",
                                 std::string(100000, 'x')};
    // Pass 0 sets and reads through the open store; Reopen() ends it, and pass 1 only reads, so
    // its values must come from the file.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < std::size(ints); ++i) {
            std::string key = "int." + std::to_string(i);
            if (pass == 0) Prefs::SetInt(key, ints[i]);
            // The default 7 is not among the stored values, so a lost key cannot look like a found
            // one.
            EXPECT_EQ(Prefs::GetInt(key, 7), ints[i]) << key << " pass " << pass;
        }
        for (size_t i = 0; i < std::size(floats); ++i) {
            std::string key = "float." + std::to_string(i);
            if (pass == 0) Prefs::SetFloat(key, floats[i]);
            EXPECT_EQ(Bits(Prefs::GetFloat(key, 7)), Bits(floats[i])) << key << " pass " << pass;
        }
        for (size_t i = 0; i < std::size(texts); ++i) {
            // Keys are bound like values: quotes and odd bytes are just key text.
            std::string key = "text'\"." + std::to_string(i);
            if (pass == 0) Prefs::SetString(key, texts[i]);
            EXPECT_EQ(Prefs::GetString(key, "default"), texts[i]) << key << " pass " << pass;
        }
        Reopen();
    }
    EXPECT_EQ(Prefs::GetInt("missing", 7), 7);
    EXPECT_EQ(Prefs::GetFloat("missing", 0.5f), 0.5f);
    EXPECT_EQ(Prefs::GetString("missing", "d"), "d");
    EXPECT_EQ(Prefs::GetInt("missing"), 0);
    EXPECT_EQ(Prefs::GetString("missing"), "");
}

TEST_F(PrefsTest, AKeyHoldsOneTypeAndOtherTypesReadAsTheDefault) {
    // The text would parse as a number, which shows that a read does not convert between types.
    Prefs::SetString("k", "12");
    EXPECT_EQ(Prefs::GetInt("k", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("k", -1), -1);
    Prefs::SetInt("k", 3);  // replaces the text
    EXPECT_EQ(Prefs::GetString("k", "none"), "none");
    EXPECT_EQ(Prefs::GetFloat("k", -1), -1) << "an integer is not read as a float";
    Reopen();
    EXPECT_EQ(Prefs::GetInt("k", -1), 3);
    EXPECT_EQ(Prefs::GetString("k", "none"), "none");
}

TEST_F(PrefsTest, DeletesPersist) {
    Prefs::SetInt("a", 1);
    Prefs::SetFloat("b", 2);
    Prefs::SetString("c", "3");
    Prefs::DeleteKey("b");
    Prefs::DeleteKey("never-set");
    EXPECT_TRUE(Prefs::HasKey("a"));
    EXPECT_FALSE(Prefs::HasKey("b"));
    Reopen();
    EXPECT_TRUE(Prefs::HasKey("a") && Prefs::HasKey("c"));
    EXPECT_FALSE(Prefs::HasKey("b"));
    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("a"));
    // A set after DeleteAll must still be there after reopening, while the wiped keys stay gone.
    Prefs::SetInt("after", 5);
    Reopen();
    EXPECT_FALSE(Prefs::HasKey("a") || Prefs::HasKey("c"));
    EXPECT_EQ(Prefs::GetInt("after"), 5);
}

// A process killed right after a set returned keeps everything it had set.
TEST_F(PrefsTest, ValuesSurviveAProcessKilledRightAfterSetting) {
    // An open SQLite connection must not be carried across fork(), so the child opens one of its
    // own and the parent opens again at the end.
    Prefs::Close();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipeFds[0]);
        Prefs::Open(file);
        for (int i = 0;; ++i) {
            Prefs::SetInt("counter", i);
            Prefs::SetString("key." + std::to_string(i), std::to_string(i));
            // The number is sent after both sets have returned, so each number the parent reads
            // stands for a counter and a key that must survive. _exit leaves without running the
            // test program's exit handlers in the child.
            if (write(pipeFds[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    // Without closing its own write end, the parent would never see the end of the pipe and the
    // second read loop would hang.
    close(pipeFds[1]);
    int last = -1, got = 0;
    while (last < 40 && read(pipeFds[0], &got, sizeof got) == sizeof got)
        last = got;
    // SIGKILL cannot be caught, so the child gets no chance to flush or close anything.
    kill(pid, SIGKILL);
    while (read(pipeFds[0], &got, sizeof got) == sizeof got)
        last = got;  // sets reported before the kill
    close(pipeFds[0]);
    waitpid(pid, nullptr, 0);
    ASSERT_GE(last, 40);

    ASSERT_TRUE(Prefs::Open(file));
    // The child may die between a set and its report, so the counter can be ahead of last, for
    // instance 58 when 57 was the last number read.
    EXPECT_GE(Prefs::GetInt("counter", -1), last);
    for (int i = 0; i <= last; ++i)
        ASSERT_EQ(Prefs::GetString("key." + std::to_string(i)), std::to_string(i));
}

TEST_F(PrefsTest, DamagedFileIsMovedAsideAndANewStoreStarted) {
    Prefs::SetInt("old", 1);
    Prefs::Close();
    // The side files go too, so nothing of the old database is left beside the overwritten main
    // file.
    std::filesystem::remove(file + "-wal");
    std::filesystem::remove(file + "-shm");
    ASSERT_TRUE(Files::WriteAllTextAtomic(file, std::string(8192, 'G')));
    {
        Log::Capture cap;
        EXPECT_TRUE(Prefs::Open(file));
        EXPECT_TRUE(cap.Contains("Prefs: the preference store \"" + file + "\" is damaged"));
    }
    EXPECT_TRUE(Prefs::IsPersistent());
    EXPECT_FALSE(Prefs::HasKey("old"));
    EXPECT_EQ(Files::ReadAllText(file + ".corrupt"), std::string(8192, 'G')) << "the damaged copy is kept";
    Prefs::SetInt("new", 2);
    Reopen();
    EXPECT_EQ(Prefs::GetInt("new"), 2);
}

TEST_F(PrefsTest, UnopenableFileFallsBackToMemory) {
    Prefs::Close();
    ASSERT_TRUE(Files::WriteAllTextAtomic(dir + "/blocker", "a file where a folder should be"));
    // A path that runs through a regular file cannot be created, whatever rights the test runs
    // with.
    const std::string bad = dir + "/blocker/prefs.sqlite";
    Log::Capture cap;
    EXPECT_FALSE(Prefs::Open(bad));
    EXPECT_TRUE(cap.Contains("cannot open the preference store \"" + bad + "\""));
    EXPECT_TRUE(cap.Contains("kept in memory"));
    EXPECT_TRUE(Prefs::IsOpen());
    EXPECT_FALSE(Prefs::IsPersistent());
    Prefs::SetInt("a", 1);
    Prefs::SetString("b", "two");
    EXPECT_EQ(Prefs::GetInt("a"), 1);
    EXPECT_EQ(Prefs::GetString("b"), "two");
    Prefs::DeleteKey("a");
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ(cap.Count(LogType::Error), 1) << "one line at open, none per write";
}

// A wipe of the data folder while the store is open must not swallow later writes.
TEST_F(PrefsTest, FileDeletedWhileOpenIsWrittenAgain) {
    Prefs::SetInt("before", 1);
    // The empty suffix stands for the database file itself. An unlinked file stays writable
    // through an open handle, so writes would vanish unless the store notices.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(file + suffix);
    {
        Log::Capture cap;
        Prefs::SetInt("after", 2);
        EXPECT_TRUE(cap.Contains("was deleted while open"));
    }
    Reopen();
    EXPECT_EQ(Prefs::GetInt("before"), 1) << "what the store held is written into the new file";
    EXPECT_EQ(Prefs::GetInt("after"), 2);
}

TEST_F(PrefsTest, OpensLazilyInThePersistentDataFolder) {
    Prefs::Close();
    Application::SetDataDir(dir + "/run");
    // Asking IsOpen() does not open the store; the set below does.
    EXPECT_FALSE(Prefs::IsOpen());
    Prefs::SetInt("lazy", 9);
    EXPECT_EQ(Prefs::Path(), dir + "/run/data/prefs.sqlite");
    EXPECT_TRUE(Files::Exists(dir + "/run/data/prefs.sqlite"));
    Prefs::Close();
    // The store is closed again here, so this read has to reopen it by itself and find the 9 in
    // the file.
    EXPECT_EQ(Prefs::GetInt("lazy"), 9);
}

}  // namespace
}  // namespace engine
