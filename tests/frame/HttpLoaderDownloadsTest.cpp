// The loader's text downloads over the web client: digests kept between runs, failures, late answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/prefs/Prefs.h"
#include "engine/web/WebRequest.h"
#include "frame/Http.h"
#include "frame/Loader.h"
#include "frame/testing/Reset.h"
#include "tests/engine/web/TestServer.h"

using namespace engine;
using Infrastructure::Loader;
using pel_test::Gate;
using pel_test::RunFramesUntil;
using pel_test::TestServer;

namespace {

// Runs the loader against a local web server and a preference store on disk. A test registers its
// downloads after NewRun, runs frames until the answers are in, and then compares the loader's
// records with the stored digests.
class LoaderDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side from sharing a
        // store.
        prefsFile_ = (std::filesystem::temp_directory_path() /
                      ("pel_loader_dl_" + std::to_string(::getpid()) + ".sqlite"))
                         .string();
        RemovePrefsFiles();
        ASSERT_TRUE(Prefs::Open(prefsFile_));
        NewRun();
    }
    void TearDown() override {
        // Opened first, so that a handler still waiting in /held can finish; otherwise the server,
        // destroyed after TearDown, could be left with a blocked thread.
        gate_.Open();
        WebRequest::AbortAll();
        pel::testing::ResetFrameState();
        Scene::Current().Reset();
        Prefs::Close();
        RemovePrefsFiles();
    }
    void RemovePrefsFiles() {
        // SQLite may keep a write-ahead log and a shared memory file next to the database, and a
        // leftover one would belong to the wrong store. Removing a file that does not exist is not
        // an error.
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(prefsFile_ + suffix);
    }
    // A fresh process as far as the loader is concerned; the preference store is kept on disk.
    void NewRun() {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        Time::SetTimeScale(1);
        pel::testing::ResetFrameState();
        // Closing and opening the same file means that later reads come from what was really
        // stored, as after a restart.
        Prefs::Close();
        ASSERT_TRUE(Prefs::Open(prefsFile_));
    }
    // Runs the loader to its end and until every answer has been handled.
    void RunLoader() {
        // The routine is set before start-up, which uses it, and again for each run, because
        // NewRun resets the frame's state.
        Loader::SetDownloadRoutine(&Pel::Loader::DownloadWithHttp);
        Loader::OnRuntimeInitialize();
        // Completion alone is not enough: the loader can complete while a request is still open,
        // so the request list must be empty too.
        ASSERT_TRUE(RunFramesUntil([] { return Loader::IsCompleted() && Tavrik::Http::Requests().empty(); },
                                   20.0, std::chrono::microseconds(500)));
    }
    void SetList(std::string text) {
        // The server's handler reads the list on another thread, so both sides take the lock.
        std::lock_guard lock(m_);
        list_ = std::move(text);
    }
    static std::string Key(const std::string& name) {
        return std::string(Pel::Loader::kDigestKeyPrefix) + name;
    }

    std::string prefsFile_;
    std::mutex m_;
    std::string list_ = R"([{"name":"GameA"}])";
    Gate gate_;
    // Declared last and therefore destroyed first, while the mutex, list and gate its handlers use
    // still exist.
    TestServer server_{[this](httplib::Server& s) {
        s.Get("/list", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(m_);
            res.set_content(list_, "application/json");
        });
        s.Get("/empty",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        // Holds its answer until the test opens the gate, which makes the late answer a matter of
        // order and not of timing.
        s.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            gate_.Wait();
            res.set_content("late list", "text/plain");
        });
    }};
};

TEST_F(LoaderDownloadsTest, TheSameListIsChangedInTheFirstRunOnlyAndANewListCountsAgain) {
    struct Run {
        std::string list;
        bool changed;
    };
    const std::string first = R"([{"name":"GameA"}])", second = R"([{"name":"GameB"}])";
    // The digest stored by one run decides the next: the first list is new, then known, and the
    // second list is again new, then known.
    for (const Run& run : {Run{first, true}, Run{first, false}, Run{second, true}, Run{second, false}}) {
        NewRun();
        SetList(run.list);
        Loader::AddDownload("PelCross", server_.Url("/list"));
        RunLoader();
        const auto& record = Loader::DownloadTexts().front();
        EXPECT_EQ(record.text, run.list);
        EXPECT_EQ(record.changed, run.changed) << run.list;
        EXPECT_EQ(Loader::GetDownloadedText("PelCross", false), run.list);
        // Without the second argument the text is returned only if it changed; with false it is
        // returned either way.
        EXPECT_EQ(Loader::GetDownloadedText("PelCross"),
                  run.changed ? std::optional(run.list) : std::nullopt);
        EXPECT_EQ(Prefs::GetString(Key("PelCross")), Pel::Loader::TextDigest(run.list));
    }
}

TEST_F(LoaderDownloadsTest, FailedOrEmptyDownloadsLeaveTheRecordAndTheStoredDigestAlone) {
    Log::Capture cap;
    // The stored value is no real digest, so any write by a failed download would show.
    for (const char* name : {"Missing", "Empty", "Unreachable"})
        Prefs::SetString(Key(name), "OLD");
    Loader::AddDownload("Missing", server_.Url("/missing"));
    Loader::AddDownload("Empty", server_.Url("/empty"));
    // Nothing listens on this port, so the connection itself fails, unlike the 404 and the empty
    // body above.
    Loader::AddDownload("Unreachable", "http://127.0.0.1:" + std::to_string(pel_test::UnusedPort()) + "/x");
    Loader::AddDownload("NotWeb", "file:///etc/hostname");
    RunLoader();
    for (const char* name : {"Missing", "Empty", "Unreachable", "NotWeb"}) {
        // A registered download without an answer gives an empty text, while a name never
        // registered gives no value at all.
        EXPECT_EQ(Loader::GetDownloadedText(name, false), "") << name;
        EXPECT_EQ(Loader::GetDownloadedText(name), std::nullopt) << name;
    }
    for (const auto& record : Loader::DownloadTexts())
        EXPECT_FALSE(record.changed) << record.name;
    for (const char* name : {"Missing", "Empty", "Unreachable"})
        EXPECT_EQ(Prefs::GetString(Key(name)), "OLD");
    EXPECT_FALSE(Prefs::HasKey(Key("NotWeb")));
    EXPECT_EQ(Loader::GetDownloadedText("NeverRegistered", false), std::nullopt);
    EXPECT_EQ(Loader::GetDownloadedText("NeverRegistered"), std::nullopt);
}

TEST_F(LoaderDownloadsTest, StartUpGoesOnAfterFiveSecondsAndALateAnswerStillFillsTheRecord) {
    Loader::AddDownload("Slow", server_.Url("/held"));
    int completed = 0;
    Loader::OnLoadCompleted().Add([&] { ++completed; });
    Loader::SetDownloadRoutine(&Pel::Loader::DownloadWithHttp);
    Loader::OnRuntimeInitialize();
    ASSERT_TRUE(RunFramesUntil([] { return Loader::IsCompleted(); }));
    EXPECT_EQ(completed, 1);
    // Shows that start-up waited out the time limit and did not complete early with the answer
    // missing.
    EXPECT_GE(Time::realtimeSinceStartup(), Loader::kDownloadTimeoutSeconds);
    EXPECT_EQ(Loader::GetDownloadedText("Slow", false), "");

    gate_.Open();
    ASSERT_TRUE(RunFramesUntil([] { return Tavrik::Http::Requests().empty(); }));
    // Asking without the second argument also proves that the late text was marked as changed.
    EXPECT_EQ(Loader::GetDownloadedText("Slow"), "late list");
    EXPECT_EQ(Prefs::GetString(Key("Slow")), Pel::Loader::TextDigest("late list"));
}

TEST_F(LoaderDownloadsTest, AnAnswerAfterAResetIsDropped) {
    Loader::AddDownload("Slow", server_.Url("/held"));
    Loader::SetDownloadRoutine(&Pel::Loader::DownloadWithHttp);
    Loader::OnRuntimeInitialize();
    // The condition is never true, so this just runs frames for 0.05 s to let the request go out;
    // its result does not matter.
    RunFramesUntil([] { return false; }, 0.05);
    pel::testing::ResetLoader();  // the record is gone; the web client still waits for the answer
    gate_.Open();
    ASSERT_TRUE(RunFramesUntil([] { return Tavrik::Http::Requests().empty(); }));
    // The answer has arrived by now, but with its record gone no digest may be written for it.
    EXPECT_FALSE(Prefs::HasKey(Key("Slow")));
}

TEST(LoaderDigest, IsTheMd5OfTheAsciiBytesInUpperCaseHex) {
    EXPECT_EQ(Pel::Loader::TextDigest("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The literal is split because a following b would be read as part of the hex escape. The two
    // bytes of the accented letter become a single question mark, so the text is converted by
    // character and not by byte.
    EXPECT_EQ(Pel::Loader::TextDigest("a\xC3\xA9"
                                      "b"),
              "0166D849F21A9D699D896EA2A79A375F");  // "aéb" as "a?b"
}

}  // namespace
