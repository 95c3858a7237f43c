// A process killed in the middle of saving the profile, many times over: every profile it
// leaves behind loads, and none goes back in time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>

#include "engine/core/Log.h"
#include "services/Profile.h"
#include "tests/services/ServicesFixture.h"
#include "toolkit/PlayerPrefsEx.h"

namespace {

using Infrastructure::Profile;

class ProfileCrashTest : public ServicesTest {};

// Child: load the stored record, then save ever higher scores, each with a longer item list,
// until killed.
[[noreturn]] void SaveUntilKilled() {
    engine::Log::SetSink([](const engine::LogEntry&) {});
    auto& type = Profile::dataType();
    auto data = Tavrik::PlayerPrefsEx::GetObject<Profile::Database>("Profile.Data", type,
                                                                    std::make_shared<Profile::Database>());
    for (int32_t score = data->score.Value() + 1;; ++score) {
        data->score = score;
        data->items.push_back({"item" + std::to_string(score), score});
        Tavrik::PlayerPrefsEx::SetObject("Profile.Data", type, *data);
    }
}

TEST_F(ProfileCrashTest, EveryProfileLeftByAKilledSaveLoads) {
    std::mt19937 random(1234);
    int32_t lastScore = 0;
    int kills = 0;
    for (int round = 0; round < 40; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) SaveUntilKilled();
        timespec pause{0, static_cast<long>(std::uniform_int_distribution<int>(2, 25)(random)) * 1'000'000L};
        nanosleep(&pause, nullptr);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        kills += WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

        std::shared_ptr<Profile::Database> loaded;
        ASSERT_NO_THROW(loaded = Tavrik::PlayerPrefsEx::GetObject<Profile::Database>(
                            "Profile.Data", Profile::dataType(), std::make_shared<Profile::Database>()))
            << "round " << round;
        int32_t score = loaded->score.Value();
        EXPECT_GE(score, lastScore) << "round " << round;
        EXPECT_EQ(loaded->items.size(), static_cast<size_t>(score)) << "round " << round;
        if (score > 0) {
            EXPECT_EQ(loaded->items.back().sku, "item" + std::to_string(score));
        }
        lastScore = score;
    }
    EXPECT_EQ(kills, 40);
    EXPECT_GT(lastScore, 0);  // the children did get to save
}

}  // namespace
