/*
 * Takes the player profile through whole runs of the game: loading, changing values in memory,
 * saving on pause, quit and reset, and starting again. The profile is static state, so Restart
 * parts one run from the next by clearing the scene and that state while the files stay; whatever
 * was not saved by then is gone. When a serializer is set, a load also asks for the cloud copy and
 * takes it unless it has fewer sessions than the local one, and a save hands the record over after
 * the local write. FakeCloud plays that side with a chosen timing. Other tests damage or edit the
 * stored file first and check that progress is neither overwritten nor forged.
 */
#include "services/Profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/Log.h"
#include "frame/Loader.h"
#include "services/PelProfile.h"
#include "services/testing/Reset.h"
#include "tests/services/ServicesFixture.h"
#include "toolkit/PlayerPrefsEx.h"

namespace {

using Infrastructure::Profile;
using Tavrik::PlayerPrefsEx;

// A cloud store that answers at once, a little later, or never (until told).
class FakeCloud : public Profile::ISerializer {
public:
    enum class Reply { Now, Later, Never };
    Reply reply = Reply::Now;
    std::string cloudJson;  // what Load delivers
    int signIns = 0;
    int loads = 0;
    std::vector<std::string> saved;
    // Callbacks kept under Reply::Never, so that a test can still answer long after the profile
    // has stopped waiting.
    std::function<void(bool)> pendingSignIn;
    std::function<void(std::string)> pendingLoad;
    bool replyFailed = false;  // the profile raised a failure in the Load callback

    void SignIn(std::function<void(bool)> callback) override {
        ++signIns;
        // The first function gives the answer, the second only keeps the callback; Deliver runs
        // one or the other.
        Deliver([callback] { callback(true); }, [this, callback] { pendingSignIn = callback; });
    }
    void Load(std::function<void(std::string)> onCompleted) override {
        ++loads;
        // cloudJson is read when the answer goes out, not when Load is called, so a test may still
        // change it while a reply is pending.
        auto deliver = [this, onCompleted] { Answer(onCompleted); };
        Deliver(deliver, [this, onCompleted] { pendingLoad = onCompleted; });
    }
    void Save(std::string data, std::function<void(bool)> callback) override {
        // Saving succeeds at once whatever the reply mode is; the mode only affects SignIn and
        // Load.
        saved.push_back(std::move(data));
        callback(true);
    }
    std::string ToString() const override { return "FakeCloud"; }

    void Answer(const std::function<void(std::string)>& onCompleted) {
        // The profile lets a parse failure pass out through the callback, into the serializer that
        // called it. It is caught and noted here, because otherwise it would end the test.
        try {
            onCompleted(cloudJson);
        } catch (const std::exception&) {
            replyFailed = true;
        }
    }

private:
    // Runs one of two functions by the reply mode: at once, after half a second through the main
    // thread's queue, or the keeping one that leaves the caller without an answer.
    void Deliver(const std::function<void()>& now, const std::function<void()>& never) {
        if (reply == Reply::Now) now();
        else if (reply == Reply::Later) engine::MainThread::After(0.5, now);
        else never();
    }
};

// Gives the record as plain JSON, which is the form the cloud side exchanges; only the local file
// is encrypted.
std::string RecordJson(int sessions, int score) {
    Profile::Database d;
    d.sessions = sessions;
    d.score = score;
    return Tavrik::RecordType<Profile::Database>::Of<Profile::Database>().ToJsonText(d);
}

class ProfileTest : public ServicesTest {
protected:
    void SetUp() override { ServicesTest::SetUp(); }
    void TearDown() override { ServicesTest::TearDown(); }
    std::string File() const { return PlayerPrefsEx::ObjectFilePath("Profile.Data"); }
    // A new process: memory forgotten, stored files kept.
    void Restart() {
        engine::Scene::Current().Reset();
        Profile::ResetState();
    }
    // Leaves a file with the given session count and score, and then forgets the values in memory,
    // so a later load can get them only from the file.
    void StoreLocal(int sessions, int score) {
        Profile::SetSessions(sessions);
        Profile::SetScore(score);
        Profile::Save();
        Profile::ResetState();
    }
    void Run(const engine::Task<>& task) {
        // If the task does not finish, the assertion leaves this helper, so Result is taken only
        // from a finished task.
        ASSERT_TRUE(RunUntilDone(task));
        task.Result();
    }
    // Looks among the root objects by name and gives null when the profile's object has not been
    // made yet.
    engine::Object* ProfileObject() {
        for (engine::Object* o : engine::Scene::Current().GetRootObjects())
            if (o->name() == "Profile") return o;
        return nullptr;
    }
};

TEST_F(ProfileTest, FirstAndSecondRunThroughTheStartUpLoader) {
    for (int run = 1; run <= 2; ++run) {
        engine::Log::Capture cap;
        // Registering adds three actions to the loader's static list, so the second pass would
        // find six without this reset.
        pel::testing::ResetLoader();
        Profile::RegisterStartupActions();
        const auto& actions = Infrastructure::Loader::PostloadActions();
        ASSERT_EQ(actions.size(), 3u);
        // The list is expected in ascending priority, which puts 20 first and 100 last.
        EXPECT_EQ(actions[0].priority, 20);
        EXPECT_EQ(actions[1].priority, 50);
        EXPECT_EQ(actions[2].priority, 100);
        int raised = 0;
        Profile::OnFirstSession.Add([&] { ++raised; });
        Infrastructure::Loader::OnRuntimeInitialize();
        // The frame limit turns a loader that hangs into a failed assertion and not an endless
        // test.
        for (int i = 0; i < 600 && !Infrastructure::Loader::IsCompleted(); ++i)
            Frames(1);
        ASSERT_TRUE(Infrastructure::Loader::IsCompleted());

        // The second pass sees 2 because the first one saved its record on quitting, and the load
        // adds one to the stored count.
        EXPECT_EQ(Profile::Sessions(), run);
        EXPECT_EQ(Profile::IsFirstSession(), run == 1);
        EXPECT_EQ(raised, run == 1 ? 1 : 0);
        EXPECT_EQ(Profile::Level(), 1);
        EXPECT_EQ(Profile::CampainLevel(), 1);
        EXPECT_EQ(Profile::ChallengeLevel(), 1);
        EXPECT_EQ(Profile::Gems() + Profile::Coins() + Profile::Keys(), 0);
        EXPECT_TRUE(cap.Contains("[Profile] Loaded player profile. session: " + std::to_string(run)));
        engine::Object* o = ProfileObject();
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->IsPersistent());
        EXPECT_EQ(o->hideFlags(), engine::HideFlags::HideInHierarchy);
        EXPECT_NE(o->GetComponent<Profile::Lifecycle>(), nullptr);
        // Has to come before Restart, which throws the memory away without saving.
        engine::Engine::Instance().NotifyQuit();  // the run ends: the profile is saved
        Restart();
        engine::Engine::Instance().ResetTime();
    }
}

TEST_F(ProfileTest, LoadCountsTheSessionAndKeepsTheStoredRecord) {
    Profile::SetLevel(7);
    Profile::EarnCoins(30, "shop", "pack");
    Profile::Save();
    Restart();
    EXPECT_EQ(Profile::Level(), 1);  // before the load action: a fresh record
    Run(Profile::LoadProfile());
    EXPECT_EQ(Profile::Level(), 7);
    EXPECT_EQ(Profile::Coins(), 30);
    // The record was stored with 0 sessions, and the load itself counts this one.
    EXPECT_EQ(Profile::Sessions(), 1);
    // Running the load again does not make a second "Profile" object.
    Run(Profile::LoadProfile());
    int objects = 0;
    for (engine::Object* o : engine::Scene::Current().GetRootObjects())
        objects += o->name() == "Profile";
    EXPECT_EQ(objects, 1);
}

// Makes a file unreadable for this process while alive. Root reads any file whatever its mode,
// so its permission override is dropped from the effective capabilities meanwhile.
class UnreadableFile {
public:
    // The mode is changed first and the permission dropped second; only root needs the second
    // step. What was dropped is remembered for the destructor.
    explicit UnreadableFile(std::string path) : path_(std::move(path)) {
        ::chmod(path_.c_str(), 0);
        if (::geteuid() == 0) dropped_ = SetDacOverride(false);
    }
    ~UnreadableFile() {
        // Raises the permission again only if this object lowered it, so a process that never had
        // it is left as it was.
        if (dropped_) SetDacOverride(true);
        ::chmod(path_.c_str(), 0600);
    }
    // Tries to open the file for real, since the permission change may be refused in some
    // environments. The test skips the unreadable case then.
    bool Works() const {
        int fd = ::open(path_.c_str(), O_RDONLY);
        if (fd >= 0) ::close(fd);
        return fd < 0;
    }

private:
    // Switches two capability bits in the effective set and reports whether the kernel accepted
    // it. The permitted set stays untouched, which is why the same bits can be raised again later.
    static bool SetDacOverride(bool on) {
        // A pid of 0 means the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of this interface passes 64 bits in two structures, so the array needs two
        // elements even though both bits used here lie in the first.
        __user_cap_data_struct caps[2]{};
        if (::syscall(SYS_capget, &header, caps) != 0) return false;
        const uint32_t bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        // Raising is limited to permitted bits, as the kernel refuses an effective bit that is not
        // permitted. Lowering clears the two bits, numbers 1 and 2 (mask 6), and keeps the others.
        caps[0].effective = on ? caps[0].effective | (bits & caps[0].permitted) : caps[0].effective & ~bits;
        return ::syscall(SYS_capset, &header, caps) == 0;
    }
    std::string path_;
    bool dropped_ = false;
};

// Finds the copies by prefix: the profile's full path, then ".unreadable-", then an ending that is
// left open.
std::vector<std::string> SetAsideFiles(const std::string& file) {
    std::vector<std::string> out;
    for (const std::string& f : engine::Files::ListFiles(engine::Files::ParentOf(file)))
        if (f.starts_with(file + ".unreadable-")) out.push_back(f);
    return out;
}

// A stored profile that exists but cannot be read or decoded is moved aside before anything is
// saved, said once in the log, and a fresh profile starts and is saved as usual; the damaged
// copy is never overwritten.
TEST_F(ProfileTest, ADamagedOrUnreadableProfileIsMovedAsideNeverOverwritten) {
    enum class Damage { NotARecord, Truncated, Unreadable };
    for (Damage damage : {Damage::NotARecord, Damage::Truncated, Damage::Unreadable}) {
        SCOPED_TRACE(static_cast<int>(damage));
        // Copies from the previous kind of damage would spoil the later check that exactly one was
        // made.
        for (const std::string& f : SetAsideFiles(File()))
            std::filesystem::remove(f);
        Profile::SetLevel(3);
        Profile::SetScore(870);
        Profile::Save();
        Restart();
        if (damage == Damage::NotARecord) {
            ASSERT_TRUE(engine::Files::WriteAllTextAtomic(File(), "not a profile"));
        } else if (damage == Damage::Truncated) {
            // Half of the encrypted file is kept, so it looks like a save that was cut short.
            std::filesystem::resize_file(File(), std::filesystem::file_size(File()) / 2);
        }
        // Read after the damage but before the file becomes unreadable: these are the bytes that
        // the copy must still hold.
        std::vector<uint8_t> stored = *engine::Files::ReadAllBytes(File());

        engine::Log::Capture cap;
        {
            // The optional lets the file be unreadable in one case only, and the block ends that
            // state before the results are read back.
            std::optional<UnreadableFile> unreadable;
            if (damage == Damage::Unreadable) {
                unreadable.emplace(File());
                if (!unreadable->Works()) GTEST_SKIP() << "this process reads files of any mode";
            }
            Run(Profile::LoadProfile());
            // Level 1, score 0 and session 1 are the values of a fresh record, not the stored
            // level 3 and score 870.
            EXPECT_EQ(Profile::Level(), 1);
            EXPECT_EQ(Profile::Score(), 0);
            EXPECT_EQ(Profile::Sessions(), 1);
            ASSERT_NE(ProfileObject(), nullptr) << "the new profile is saved as usual";
            // The pause saves the new record to the usual path. This is the moment when the old
            // file would be lost had it not been moved away.
            engine::Engine::Instance().NotifyPause(true);
        }
        int told = 0;
        for (const auto& e : cap.Entries())
            told += e.message.find("unreadable-") != std::string::npos;
        // Exactly one entry names the copy, although both a load and a save took place.
        EXPECT_EQ(told, 1);

        auto aside = SetAsideFiles(File());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(*engine::Files::ReadAllBytes(aside[0]), stored) << "the damaged copy is kept as it was";
        Restart();
        Run(Profile::LoadProfile());
        // The fresh record was saved with session 1 and this load adds one. Another fresh start
        // would give 1 again.
        EXPECT_EQ(Profile::Sessions(), 2) << "the fresh profile was saved and loads";
        if (damage == Damage::Unreadable) {
            // The set-aside copy is the real profile: put back, it loads with its progress.
            std::filesystem::rename(aside[0], File());
            Restart();
            Run(Profile::LoadProfile());
            EXPECT_EQ(Profile::Level(), 3);
            EXPECT_EQ(Profile::Score(), 870);
        }
        Restart();
    }
}

TEST_F(ProfileTest, SavesOnlyOnPauseQuitAndReset) {
    Run(Profile::LoadProfile());
    Profile::SetScore(5);
    Profile::EarnGems(3, "a", "b");
    Profile::Items::Add("sword");
    EXPECT_FALSE(engine::Files::Exists(File())) << "setters never save";

    engine::Engine::Instance().NotifyPause(false);  // resuming does not save
    EXPECT_FALSE(engine::Files::Exists(File()));
    engine::Engine::Instance().NotifyPause(true);
    ASSERT_TRUE(engine::Files::Exists(File()));
    // Removed so that the next check can tell whether losing the focus writes the file anew.
    std::filesystem::remove(File());
    engine::Engine::Instance().NotifyFocus(false);
    EXPECT_FALSE(engine::Files::Exists(File()));
    engine::Engine::Instance().NotifyQuit();
    ASSERT_TRUE(engine::Files::Exists(File()));

    Restart();
    Run(Profile::LoadProfile());
    EXPECT_EQ(Profile::Score(), 5);
    EXPECT_EQ(Profile::Gems(), 3);
    EXPECT_TRUE(Profile::Items::Exist("sword"));
}

TEST_F(ProfileTest, StoredRecordIsTheRecordsOwnJsonWithMaskedCounters) {
    // Chosen before the score is set, because switching the type puts another record object in
    // place.
    Profile::SetDataType<Pel::Model::ProfileModel>();
    Profile::SetScore(12);
    Profile::Save();
    auto bytes = *engine::Files::ReadAllBytes(File());
    auto plain = Tavrik::Core::Decrypt(bytes);
    auto j = engine::ParseJson(std::string(plain.begin(), plain.end()));
    ASSERT_TRUE(j);
    std::vector<std::string> keys;
    for (auto& [k, v] : j->items())
        keys.push_back(k);
    // The fields of the base record come first and the game's own field last, which makes "mytest"
    // the seventeenth key.
    ASSERT_EQ(keys.size(), 17u);
    EXPECT_EQ(keys.front(), "sessions");
    EXPECT_EQ(keys[15], "values");
    EXPECT_EQ(keys.back(), "mytest");
    // A masked counter is an object with members c, k and v, where c holds the readable value.
    EXPECT_EQ((*j)["score"]["c"], 12);
    EXPECT_TRUE((*j)["score"].contains("k") && (*j)["score"].contains("v"));
    EXPECT_EQ(Pel::Profile::MyTest(), 1);
    EXPECT_NE(Profile::GetData<Pel::Model::ProfileModel>(), nullptr);

    Profile::SetDataType<Profile::Database>();
    // Asking for a type that the live record does not have gives null, so callers cannot reach
    // fields that are not there.
    EXPECT_EQ(Profile::GetData<Pel::Model::ProfileModel>(), nullptr);
    EXPECT_NE(Profile::GetData<Profile::Database>(), nullptr);
}

// A profile file written by the game before a masked number's clear copy gave way to its
// masked value: two levels won (level 3, score 870) in one session.
TEST_F(ProfileTest, AProfileSavedByAnEarlierVersionStillLoads) {
    const auto saved = engine::Files::ReadAllBytes(std::string(PEL_SOURCE_DIR) +
                                                   "/tests/services/data/Profile-saved-by-0.1.0.tavrik");
    ASSERT_TRUE(saved);
    ASSERT_TRUE(engine::Files::WriteAllBytesAtomic(File(), *saved));
    engine::Log::Capture cap;
    // Comes before the load, which builds the record in the type chosen at that time.
    Pel::Profile::SelectRecordType();
    Run(Profile::LoadProfile());
    EXPECT_EQ(Profile::Level(), 3);
    EXPECT_EQ(Profile::Score(), 870);
    // One session is stored and the load adds the second.
    EXPECT_EQ(Profile::Sessions(), 2);
    EXPECT_EQ(Profile::CampainLevel(), 1);
    // In this file the clear copies agree with the masked values, so nothing may be reported.
    EXPECT_EQ(cap.Count(engine::LogType::Warning), 0);
    EXPECT_EQ(cap.Count(engine::LogType::Error), 0);
}

// Editing the plain copy of a counter in the file (one bit of the level's "c") gains nothing: the
// masked value wins, and the next save writes the repaired copy.
TEST_F(ProfileTest, AnEditedClearCopyInTheFileIsIgnoredAndRepairedOnSave) {
    const auto saved = engine::Files::ReadAllBytes(std::string(PEL_SOURCE_DIR) +
                                                   "/tests/services/data/Profile-saved-by-0.1.0.tavrik");
    ASSERT_TRUE(saved);
    const auto plain = Tavrik::Core::Decrypt(*saved);
    auto j = engine::ParseJson(std::string(plain.begin(), plain.end()));
    ASSERT_TRUE(j);
    // Checks the starting value first, since the edit below makes sense only if the file really
    // holds 3.
    ASSERT_EQ((*j)["level"]["c"], 3);
    (*j)["level"]["c"] = 3 ^ 4;  // level 7
    // Written back through the regular encryption, so the file decrypts and parses normally and
    // only the counter is inconsistent.
    const std::string edited = j->dump();
    ASSERT_TRUE(engine::Files::WriteAllBytesAtomic(
        File(), Tavrik::Core::Encrypt(std::vector<uint8_t>(edited.begin(), edited.end()))));

    engine::Log::Capture cap;
    Pel::Profile::SelectRecordType();
    Run(Profile::LoadProfile());
    EXPECT_EQ(Profile::Level(), 3);
    // Read a second time on purpose: the mismatch is reported once, as the count of one warning
    // below shows, and not at every read.
    EXPECT_EQ(Profile::Level(), 3);
    EXPECT_EQ(cap.Count(engine::LogType::Warning), 1);
    Profile::Save();
    const auto bytes = *engine::Files::ReadAllBytes(File());
    const auto again = Tavrik::Core::Decrypt(bytes);
    auto k = engine::ParseJson(std::string(again.begin(), again.end()));
    ASSERT_TRUE(k);
    // Saving writes the clear copy from the masked value, so the 7 is gone from the file.
    EXPECT_EQ((*k)["level"]["c"], 3);
    Restart();
    Pel::Profile::SelectRecordType();
    Run(Profile::LoadProfile());
    EXPECT_EQ(Profile::Level(), 3);
}

TEST_F(ProfileTest, GameRecordTypeIsChosenAndReadBack) {
    engine::Log::Capture cap;
    Pel::Profile::SelectRecordType();
    EXPECT_TRUE(cap.Contains("[Profile] Set data type to ProfileModel"));
    // Differs from the default of 1, so reading 9 after the restart proves that the game's own
    // field was stored too.
    Profile::GetData<Pel::Model::ProfileModel>()->mytest = 9;
    Profile::SetLevel(4);
    Profile::Save();
    Restart();
    // Has to be called again before the load; read as the base type, the record would have no
    // mytest to fill.
    Pel::Profile::SelectRecordType();
    Run(Profile::LoadProfile());
    EXPECT_EQ(Pel::Profile::MyTest(), 9);
    EXPECT_EQ(Profile::Level(), 4);
}

TEST_F(ProfileTest, EarningAndSpending) {
    struct Reported {
        bool earned;
        std::string item, currency;
        int value;
    };
    std::vector<Reported> reports;
    // Replaces the reporting hooks with recorders, so both the balances and what is reported about
    // them can be checked.
    Profile::resourceReporter.earn = [&](const std::string& i, const std::string& c, int v) {
        reports.push_back({true, i, c, v});
    };
    Profile::resourceReporter.spend = [&](const std::string& i, const std::string& c, int v) {
        reports.push_back({false, i, c, v});
    };

    Profile::EarnCoins(4, "level", "win");
    // 4 coins cannot pay 5: the call returns false, takes nothing and reports nothing.
    EXPECT_FALSE(Profile::SpendCoins(5, "shop", "hat"));
    EXPECT_EQ(Profile::Coins(), 4);
    Profile::EarnCoins(1, "level", "win");
    // A balance equal to the price is enough, and it goes down to exactly 0.
    EXPECT_TRUE(Profile::SpendCoins(5, "shop", "hat"));
    EXPECT_EQ(Profile::Coins(), 0);

    Profile::EarnKeys(0, "chest", "open");
    // Amounts of zero or less are ignored, so earning can never lower a balance.
    Profile::EarnKeys(-3, "chest", "open");
    Infrastructure::AdPlace none{Infrastructure::AdType::Rewarded, "reward_claim", 1};
    // The same rule holds for an ad place whose reward is 0.
    none.reward = 0;
    Profile::EarnKeys(none);
    EXPECT_EQ(Profile::Keys(), 0);

    Infrastructure::AdPlace place{Infrastructure::AdType::Rewarded, "chest_resource", 1};
    Profile::EarnGems(place);
    // The amount comes from the place's reward, which is 5 here.
    EXPECT_EQ(Profile::Gems(), 5);
    EXPECT_TRUE(Profile::SpendGems(5, "lucky", "spin"));
    EXPECT_FALSE(Profile::SpendKeys(1, "door", "open"));

    // Ten earning and spending calls were made. The two refused payments and the three empty
    // rewards leave no report.
    ASSERT_EQ(reports.size(), 5u);
    auto expect = [&](size_t i, bool earned, const char* item, const char* currency, int value) {
        EXPECT_EQ(reports[i].earned, earned) << i;
        EXPECT_EQ(reports[i].item, item) << i;
        EXPECT_EQ(reports[i].currency, currency) << i;
        EXPECT_EQ(reports[i].value, value) << i;
    };
    // The two texts are joined with an underscore into one item name; for an ad place the name is
    // "ad_" and the place's own name.
    expect(0, true, "level_win", "coins", 4);
    expect(1, true, "level_win", "coins", 1);
    expect(2, false, "shop_hat", "coins", 5);
    expect(3, true, "ad_chest_resource", "gems", 5);
    expect(4, false, "lucky_spin", "gems", 5);
}

TEST_F(ProfileTest, FreeEntries) {
    Profile::SetString("nick", "Ace");
    Profile::SetInt("best", 12);
    Profile::SetFloat("ratio", 0.1f);
    Profile::SetString("nick", "Bolt");  // overwrites in place
    EXPECT_EQ(Profile::GetString("nick", "-"), "Bolt");
    EXPECT_EQ(Profile::GetInt("best", 7), 12);
    EXPECT_EQ(Profile::GetFloat("ratio", 1), 0.1f);
    // Entries are kept as text whatever setter wrote them, so a number can be read back as a
    // string.
    EXPECT_EQ(Profile::GetString("ratio", ""), "0.1");
    ASSERT_EQ(Profile::Data().values.size(), 3u);
    // The second SetString changed the first entry in place, so there are three entries and "nick"
    // is still at the front.
    EXPECT_EQ(Profile::Data().values[0].k, "nick");

    struct Case {
        const char* text;
        int asInt;
    };
    // The whole text has to be an integer: "12abc" and "1.5" give the default 7, not 12 or 1. A
    // leading plus is accepted, which std::from_chars alone would refuse.
    const Case cases[] = {{"not a number", 7}, {"", 7}, {"12abc", 7}, {"-40", -40}, {"+5", 5}, {"1.5", 7}};
    for (const Case& c : cases) {
        Profile::SetString("n", c.text);
        EXPECT_EQ(Profile::GetInt("n", 7), c.asInt) << c.text;
    }
    EXPECT_EQ(Profile::GetInt("absent", 7), 7);
    EXPECT_EQ(Profile::GetFloat("nick", 2.5f), 2.5f);
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit in
    // an int.
    Profile::SetInt("n", -2147483647 - 1);
    EXPECT_EQ(Profile::GetInt("n", 0), -2147483647 - 1);
}

TEST_F(ProfileTest, ItemsAreStampedWithTheTimersSeconds) {
    int64_t ticks = 638'000'000'000'000'000;  // some day in 2022
    Tavrik::Online::Timer::SetTickSource([&] { return ticks; });
    int64_t start = ticks / 10'000'000;
    // An item that the player does not own counts as expired.
    EXPECT_TRUE(Profile::Items::Expired("cape", 0));
    EXPECT_TRUE(Profile::Items::Add("cape"));
    ticks += 50 * 10'000'000LL;
    // Adding an owned item returns false and keeps the first time stamp, so it cannot be used to
    // renew the item.
    EXPECT_FALSE(Profile::Items::Add("cape"));
    ASSERT_TRUE(Profile::Items::Get("cape"));
    EXPECT_EQ(Profile::Items::Get("cape")->time, start);
    // 50 seconds have passed: a limit of 51 is not reached, while a limit of exactly 50 already
    // is.
    EXPECT_FALSE(Profile::Items::Expired("cape", 51));
    EXPECT_TRUE(Profile::Items::Expired("cape", 50));
    EXPECT_FALSE(Profile::Items::Get("hat"));
    // Puts a duplicate in past Add, which would refuse it; Remove has to take out both entries.
    Profile::Data().items.push_back({"cape", 1});
    Profile::Items::Remove("cape");
    EXPECT_FALSE(Profile::Items::Exist("cape"));
}

TEST_F(ProfileTest, ItemsWithExtremeStoredTimesClamp) {
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min(), kMax = std::numeric_limits<int64_t>::max();
    Profile::Data().items.push_back({"old", kMin});
    Profile::Data().items.push_back({"future", kMax});
    // Now minus the smallest int64_t does not fit. Clamped to the largest value it still reaches
    // the limit, while a wrapped result would be negative and the item would seem new.
    EXPECT_TRUE(Profile::Items::Expired("old", kMax));
    // A start in the future gives a negative age, which is below the limit of 0.
    EXPECT_FALSE(Profile::Items::Expired("future", 0));
    EXPECT_TRUE(Profile::Items::Expired("future", kMin));
}

TEST_F(ProfileTest, CloudCopyWinsTiesAndLosesWithFewerSessions) {
    struct Case {
        int cloudSessions;
        int expectedScore;
    };
    // The local record has 3 sessions and score 10. Cloud copies with 3 or 4 sessions bring score
    // 99, and the one with 2 is passed over.
    const Case cases[] = {{3, 99}, {4, 99}, {2, 10}};
    for (const Case& c : cases) {
        StoreLocal(3, 10);
        auto cloud = std::make_shared<FakeCloud>();
        cloud->cloudJson = RecordJson(c.cloudSessions, 99);
        Profile::SetSerializer(cloud);
        engine::Log::Capture cap;
        Run(Profile::LoadProfile());
        EXPECT_EQ(Profile::Score(), c.expectedScore) << c.cloudSessions;
        // One is added after the choice, to the count of the record that won: 4, 5 and 4 for the
        // three rows.
        EXPECT_EQ(Profile::Sessions(), std::max(3, c.cloudSessions) + 1) << c.cloudSessions;
        EXPECT_TRUE(cap.Contains("[Profile] Loaded profile from voskel"));
        Restart();
    }
}

TEST_F(ProfileTest, CloudRepliesThatComeLateOrNeverOrAreNotRecords) {
    StoreLocal(2, 10);
    auto cloud = std::make_shared<FakeCloud>();
    Profile::SetSerializer(cloud);

    // Later: the load waits for the reply.
    cloud->reply = FakeCloud::Reply::Later;
    cloud->cloudJson = RecordJson(5, 50);
    // The reply comes half a second into the load. Had the load not waited, the score would still
    // be the local 10 when the task ends.
    Run(Profile::Load());
    EXPECT_EQ(Profile::Score(), 50);

    // Never: the wait ends after 60 s of game time; a late reply still applies by the rule.
    cloud->reply = FakeCloud::Reply::Never;
    cloud->cloudJson = RecordJson(9, 90);
    float start = engine::Time::time();
    auto task = Profile::Load();
    ASSERT_TRUE(RunUntilDone(task, 5000));
    EXPECT_GE(engine::Time::time() - start, 60.0f);
    // The upper bound shows that the wait ends promptly once the minute is over.
    EXPECT_LT(engine::Time::time() - start, 60.5f);
    EXPECT_EQ(Profile::Score(), 10);  // the local record, read again by the load
    ASSERT_TRUE(cloud->pendingLoad);
    // Answers by hand after the load has finished. 9 sessions beat the local 2, so the live record
    // is replaced.
    cloud->Answer(cloud->pendingLoad);
    EXPECT_EQ(Profile::Score(), 90);

    // Not a record: the local record stays and the failure reaches the serializer.
    cloud->reply = FakeCloud::Reply::Now;
    cloud->cloudJson = "{\"score\": ";
    engine::Log::Capture cap;
    Run(Profile::Load());
    EXPECT_TRUE(cloud->replyFailed);
    // The load read the local file again before it asked the cloud, so the score is back at 10 and
    // not at the 90 from the late reply.
    EXPECT_EQ(Profile::Score(), 10);
    EXPECT_TRUE(cap.Contains("[Profile] "));
}

TEST_F(ProfileTest, SignInWaitsForTheCallbackOrSixtySeconds) {
    Run(Profile::SignIn());  // no serializer: finishes after a frame
    auto cloud = std::make_shared<FakeCloud>();
    Profile::SetSerializer(cloud);
    cloud->reply = FakeCloud::Reply::Later;
    float start = engine::Time::time();
    Run(Profile::SignIn());
    EXPECT_EQ(cloud->signIns, 1);
    EXPECT_GE(engine::Time::time() - start, 0.5f);
    // The sign-in ends soon after the reply at half a second and does not use up the full minute.
    EXPECT_LT(engine::Time::time() - start, 1.0f);

    cloud->reply = FakeCloud::Reply::Never;
    start = engine::Time::time();
    // Running into the time limit counts as a normal end of the task, so a silent service cannot
    // block the start of the game.
    Run(Profile::SignIn());
    EXPECT_GE(engine::Time::time() - start, 60.0f);
}

TEST_F(ProfileTest, SaveWritesLocallyThenHandsThePlainJsonToTheCloud) {
    auto cloud = std::make_shared<FakeCloud>();
    Profile::SetSerializer(cloud);
    Profile::SetScore(33);
    engine::Log::Capture cap;
    Profile::Save();
    ASSERT_EQ(cloud->saved.size(), 1u);
    auto fromCloud =
        Tavrik::RecordType<Profile::Database>::Of<Profile::Database>().FromJsonText(cloud->saved[0]);
    ASSERT_NE(fromCloud, nullptr);
    EXPECT_EQ(fromCloud->score.Value(), 33);
    EXPECT_TRUE(engine::Files::Exists(File()));
    EXPECT_TRUE(cap.Contains("[Profile] Saved player profile in serializer:True"));
    EXPECT_TRUE(cap.Contains("[Profile] Saved player profile"));
}

TEST_F(ProfileTest, ResetWipesEverythingAndSavesAFreshRecord) {
    Profile::SetLevel(9);
    engine::Prefs::SetInt("AudioManager.MusicVolume", 3);
    PlayerPrefsEx::SaveData("cache/blob", std::vector<uint8_t>{1});
    // Cleared first, so that the request seen below can only come from the reset.
    engine::Application::ResetQuitRequest();
    Profile::Reset();
    EXPECT_TRUE(engine::Application::IsQuitRequested());
    // The request is static state and would otherwise stay set for the tests that follow.
    engine::Application::ResetQuitRequest();
    EXPECT_FALSE(engine::Prefs::HasKey("AudioManager.MusicVolume"));
    EXPECT_FALSE(engine::Files::Exists(engine::Application::persistentDataPath() + "/cache"));
    EXPECT_EQ(Profile::Level(), 1);
    Restart();
    Run(Profile::LoadProfile());
    // Comes from the file this time: the reset saved a fresh record, so the old level 9 does not
    // return.
    EXPECT_EQ(Profile::Level(), 1);
}

TEST_F(ProfileTest, FirstSessionEventIsRaisedOnlyForSessionOne) {
    int raised = 0;
    int id = Profile::OnFirstSession.Add([&] { ++raised; });
    Profile::SetSessions(2);
    Run(Profile::CheckFirstSession());
    EXPECT_EQ(raised, 0);
    Profile::SetSessions(1);
    Run(Profile::CheckFirstSession());
    EXPECT_EQ(raised, 1);
    // The id that Add returned is what takes the handler off again; a check in session one then
    // leaves the count alone.
    Profile::OnFirstSession.Remove(id);
    Run(Profile::CheckFirstSession());
    EXPECT_EQ(raised, 1);
}

}  // namespace
