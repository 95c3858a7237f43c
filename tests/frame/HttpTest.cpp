/*
 * Downloads text and files through Http from a small local server, then checks the statuses,
 * texts, log lines, progress values and files that result. The server's handlers answer on threads
 * other than the test's, so what they record goes through a mutex, while the Http callbacks write
 * to locals of the test. Each test starts a request and then runs engine frames until its callback
 * has been called, because the result is delivered as frames run. Requests, the scene, the time
 * scale and the Http instance are shared by the whole process, so the fixture resets them around
 * each test.
 */
#include "frame/Http.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/web/WebRequest.h"
#include "frame/testing/Reset.h"
#include "tests/engine/web/TestServer.h"

using namespace engine;
using pel_test::Gate;
using pel_test::RunFramesUntil;
using pel_test::TestServer;
using Tavrik::Http;
using Status = Tavrik::Http::Status;

namespace {

// What one callback received.
struct Outcome {
    // Counted rather than kept as a flag, so a callback that is delivered twice shows up.
    int calls = 0;
    Status status = Status::Ready;
    std::optional<std::string> text;
    // The returned function holds a plain pointer to this Outcome, which therefore must stay in
    // place and outlive the request.
    Http::CompletedCallback Callback() {
        return [this](Status s, std::optional<std::string> t) {
            ++calls;
            status = s;
            text = std::move(t);
        };
    }
};

// The members' order matters: server_ comes last, so it is built after the mutex, the map and the
// gate that its handlers use, and is destroyed before them.
class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
        // The time-out and retry tests measure game time, which a scale left over from another
        // test would stretch or stop.
        Time::SetTimeScale(1);
        pel::testing::ResetFrameState();
    }
    void TearDown() override {
        // Opened first: a /held handler may still be blocked in Wait() and can't return until the
        // gate opens.
        gate_.Open();
        // A test that ends early on a failed ASSERT can leave transfers running, with callbacks
        // that point at locals which are already gone.
        WebRequest::AbortAll();
        pel::testing::ResetFrameState();
        Scene::Current().Reset();
    }
    // Locks because the /post handler fills the map from a server thread. A key that was not
    // recorded reads as an empty string, the same as a header the client did not send.
    std::string Seen(const std::string& key) {
        std::lock_guard lock(m_);
        return seen_[key];
    }

    std::mutex m_;
    std::map<std::string, std::string> seen_;  // what the server was sent, by header name or "body"
    Gate gate_;
    TestServer server_{[this](httplib::Server& s) {
        s.Get("/list", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("[1,2,3]", "application/json");
        });
        // The three bytes EF BB BF are the UTF-8 byte order mark. The last hex escape ends at the
        // brace, which is not a hex digit.
        s.Get("/bom", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("\xEF\xBB\xBF{\"a\":1}", "application/json");
        });
        s.Post("/post", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_);
            for (const char* h : {"Accept", "Cache-Control", "Content-Type", "X-Key"})
                seen_[h] = req.get_header_value(h);
            seen_["body"] = req.body;
            res.set_content("ok", "text/plain");
        });
        // The digits in the path become the status, so /code/404 answers 404. The body gives the
        // client text that it has to withhold from the callback.
        s.Get(R"(/code/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("body of an answer that is not 200", "text/plain");
        });
        // Blocks until the test opens the gate, which keeps a request waiting for as long as a
        // test needs.
        s.Get("/held", [this](const httplib::Request&, httplib::Response& res) {
            gate_.Wait();
            res.set_content("late", "text/plain");
        });
        // Sends 4000 bytes as eight pieces of 500 with a 20 ms sleep before each, so the transfer
        // takes at least 160 ms and spans many frames.
        s.Get("/chunks", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(4000, "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                         std::string piece(std::min<size_t>(500, 4000 - offset), 'z');
                                         sink.write(piece.data(), piece.size());
                                         return true;
                                     });
        });
    }};
};

TEST_F(HttpTest, AGetDeliversTheTextOnceAndLogsRequestAndResponse) {
    Log::Capture cap;
    Outcome o;
    // Without a body the request is a GET. It is already Downloading and listed in Requests() when
    // the call returns, before a frame has run.
    auto request = Http::DownloadText(server_.Url("/list"), std::nullopt, std::nullopt, o.Callback());
    ASSERT_NE(Http::Instance(), nullptr);
    EXPECT_EQ(Http::Instance()->gameObject()->name(), "Http");
    EXPECT_EQ(Http::Instance()->gameObject()->hideFlags(), HideFlags::HideInHierarchy);
    EXPECT_EQ(request->status, Status::Downloading);
    EXPECT_EQ(Http::Requests().size(), 1u);
    ASSERT_TRUE(RunFramesUntil([&] { return o.calls > 0; }));
    // The predicate is never true, so frames run until the 0.05 limit, which gives a second,
    // unwanted callback time to arrive.
    RunFramesUntil([] { return false; }, 0.05);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.status, Status::Done);
    EXPECT_EQ(o.text, "[1,2,3]");
    EXPECT_EQ(request->status, Status::Done);
    EXPECT_TRUE(Http::Requests().empty());
    EXPECT_TRUE(cap.Contains("\nGET " + server_.Url("/list") + "\n"));
    // The body [1,2,3] is seven characters long, hence 7 Bytes.
    EXPECT_TRUE(cap.Contains("\nDownloaded 7 Bytes from GET " + server_.Url("/list") + "\nHeader: {"));
    EXPECT_TRUE(cap.Contains("Key[Content-Type] Value[application/json]"));
    EXPECT_TRUE(cap.Contains("\nError: No error\n[1,2,3]\n"));
}

// Passing a body turns the request into a POST. The caller's Cache-Control takes the place of the
// default, while Accept, which the caller leaves out, keeps its default. The logged header list
// holds just the caller's two entries.
TEST_F(HttpTest, APostSendsItsJsonBodyAndHeadersThatMayReplaceTheDefaults) {
    Log::Capture cap;
    Outcome o;
    Http::DownloadText(server_.Url("/post"), std::string(R"({"score":5})"),
                       Http::Header{{"Cache-Control", "max-age=0"}, {"X-Key", "k1"}}, o.Callback());
    ASSERT_TRUE(RunFramesUntil([&] { return o.calls > 0; }));
    EXPECT_EQ(o.status, Status::Done);
    EXPECT_EQ(Seen("body"), R"({"score":5})");
    EXPECT_EQ(Seen("Content-Type"), "application/json");
    EXPECT_EQ(Seen("Accept"), "*/*");
    EXPECT_EQ(Seen("Cache-Control"), "max-age=0");
    EXPECT_EQ(Seen("X-Key"), "k1");
    EXPECT_TRUE(cap.Contains("\nPOST " + server_.Url("/post") +
                             "\nHeader: {{Key[Cache-Control] Value[max-age=0]} {Key[X-Key] Value[k1]}}"
                             "\nPostData:{\"score\":5}\n"));
}

// Uses the overload without headers, whose callback receives the text alone, so what the server
// records are the defaults.
TEST_F(HttpTest, TheDefaultHeadersAskForAnyTypeAndNoCaching) {
    Outcome o;
    Http::DownloadText(server_.Url("/post"), std::string("{}"),
                       [&](const std::optional<std::string>&) { ++o.calls; });
    ASSERT_TRUE(RunFramesUntil([&] { return o.calls > 0; }));
    EXPECT_EQ(Seen("Accept"), "*/*");
    EXPECT_EQ(Seen("Cache-Control"), "no-cache, no-store, must-revalidate");
}

TEST_F(HttpTest, ALeadingByteOrderMarkIsRemoved) {
    std::optional<std::string> text;
    bool called = false;
    Http::DownloadText(server_.Url("/bom"), [&](std::optional<std::string> t) {
        called = true;
        text = std::move(t);
    });
    ASSERT_TRUE(RunFramesUntil([&] { return called; }));
    EXPECT_EQ(text, "{\"a\":1}");
}

// Only the 4xx and 5xx codes tried here count as ServerError; 203 and 204 are success codes in
// HTTP but still end as NetworkError. Each URL is fetched through both callback forms, as the
// text-only form can report a failure just by an empty optional.
TEST_F(HttpTest, AnswersOtherThan200FailWithoutText) {
    Log::Capture cap;
    struct Case {
        int code;
        Status status;
    };
    for (Case c : {Case{404, Status::ServerError}, Case{500, Status::ServerError},
                   Case{204, Status::NetworkError}, Case{203, Status::NetworkError}}) {
        Outcome o;
        // Starts with a value, so an empty optional afterwards can only have come from the
        // callback.
        std::optional<std::string> textOnly = "unset";
        int textCalls = 0;
        std::string url = server_.Url("/code/" + std::to_string(c.code));
        Http::DownloadText(url, std::nullopt, std::nullopt, o.Callback());
        Http::DownloadText(url, [&](std::optional<std::string> t) {
            ++textCalls;
            textOnly = std::move(t);
        });
        ASSERT_TRUE(RunFramesUntil([&] { return o.calls > 0 && textCalls > 0; }));
        RunFramesUntil([] { return false; }, 0.02);
        EXPECT_EQ(o.calls, 1) << c.code;
        EXPECT_EQ(o.status, c.status) << c.code;
        EXPECT_EQ(o.text, std::nullopt) << c.code;
        EXPECT_EQ(textOnly, std::nullopt) << c.code;
        EXPECT_TRUE(Http::Requests().empty());
    }
}

TEST_F(HttpTest, ThreeEffortsAgainstAnUnreachableServerAreOneSecondApartThenOneNetworkError) {
    Log::Capture cap;
    std::string url = "http://127.0.0.1:" + std::to_string(pel_test::UnusedPort()) + "/list";
    Outcome o;
    // The last two arguments are the time-out and the number of efforts.
    auto request = Http::DownloadText(url, std::nullopt, std::nullopt, o.Callback(), {}, 0, 3);
    // Game times of each attempt's start (status back to Downloading) and failure.
    std::vector<float> starts{Time::time()}, failures;
    // The first start is entered by hand above, because the status is already Downloading and the
    // loop below sees changes only.
    Status last = request->status;
    // Samples the status between frames and notes the game time of each change. The check for the
    // callback comes last, so the final failure is recorded in the same pass that ends the loop.
    ASSERT_TRUE(RunFramesUntil([&] {
        if (request->status != last) {
            if (request->status == Status::Downloading) starts.push_back(Time::time());
            if (request->status == Status::NetworkError) failures.push_back(Time::time());
        }
        last = request->status;
        return o.calls > 0;
    }));
    RunFramesUntil([] { return false; }, 0.05);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.status, Status::NetworkError);
    EXPECT_EQ(o.text, std::nullopt);
    ASSERT_EQ(starts.size(), 3u);
    ASSERT_EQ(failures.size(), 3u);
    // Attempt i follows failure i - 1: starts[1] is compared with failures[0], and starts[2] with
    // failures[1].
    for (size_t i = 1; i < starts.size(); ++i) {
        // The next attempt starts 1 s of game time after the failure (within the frame it is due).
        EXPECT_GE(starts[i] - failures[i - 1], 1.0f - 1e-4f);
        // One and a half frames of 1/60 s are allowed on top, so the gap has to stay below 1.025
        // s.
        EXPECT_LT(starts[i] - failures[i - 1], 1.0f + 1.5f / 60.0f);
    }
    EXPECT_TRUE(Http::Requests().empty());
    int requestLines = 0;
    // Compares whole messages, so each attempt must have logged its own request line.
    for (const auto& e : cap.Entries())
        if (e.message == "\nGET " + url + "\n") ++requestLines;
    EXPECT_EQ(requestLines, 3);
    EXPECT_TRUE(cap.Contains("\nError: Failed to connect"));
}

// The server holds its answer back, so with a time-out of 1 and a single effort the request can
// end only by timing out.
TEST_F(HttpTest, ATimeOutEndsTheAttemptInGameTimeAndTheLateAnswerIsIgnored) {
    Outcome o;
    auto request =
        Http::DownloadText(server_.Url("/held"), std::nullopt, std::nullopt, o.Callback(), {}, 1, 1);
    float sent = Time::time();
    ASSERT_TRUE(RunFramesUntil([&] { return o.calls > 0; }));
    EXPECT_GE(Time::time() - sent, 1.0f);
    EXPECT_EQ(o.status, Status::NetworkError);
    EXPECT_EQ(o.text, std::nullopt);
    // The abandoned transfer is cancelled, not left holding its connection until it ends.
    Engine::Instance().RunFrame();
    EXPECT_EQ(WebRequest::ActiveCount(), 0u);
    // Now the handler can answer. The extra frames give that answer time to arrive, and neither
    // the call count nor the status may change.
    gate_.Open();
    RunFramesUntil([] { return false; }, 0.2);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(request->status, Status::NetworkError);
}

TEST_F(HttpTest, ProgressIsReportedEveryFrameWhileWaiting) {
    std::vector<float> progress;
    Outcome o;
    Http::DownloadText(server_.Url("/chunks"), std::nullopt, std::nullopt, o.Callback(),
                       [&](float p) { progress.push_back(p); });
    ASSERT_TRUE(RunFramesUntil([&] { return o.calls > 0; }, 20.0, std::chrono::milliseconds(2)));
    EXPECT_EQ(o.status, Status::Done);
    ASSERT_TRUE(o.text);
    EXPECT_EQ(o.text->size(), 4000u);
    ASSERT_GT(progress.size(), 5u);
    // Equal neighbours pass, as frames between two pieces report the same progress again.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0.0f);
    EXPECT_LE(progress.back(), 1.0f);
    EXPECT_GT(progress.back(), 0.0f);  // some bytes had arrived before the last frame of waiting
}

// Instance() makes an Http of its own when there is none, and a component added later takes over
// from it. Once that one's object is destroyed and a frame has run, the next call makes a new one,
// told apart from "Mine" by its name.
TEST_F(HttpTest, AComponentAddedElsewhereBecomesTheInstance) {
    Http* first = Http::Instance();
    Object* other = Object::Create("Mine");
    Http* mine = other->AddComponent<Http>();
    EXPECT_NE(first, mine);
    EXPECT_EQ(Http::Instance(), mine);
    Destroy(other);
    Engine::Instance().RunFrame();
    Http* again = Http::Instance();  // made again on demand
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->gameObject()->name(), "Http");
}

// A callback that throws must not stop the frame loop or leave its request in the list.
TEST_F(HttpTest, ExceptionsOfCallbacksAreLogged) {
    Log::Capture cap;
    bool called = false;
    Http::DownloadText(server_.Url("/list"), [&](const std::optional<std::string>&) {
        called = true;
        throw std::runtime_error("handler broke");
    });
    ASSERT_TRUE(RunFramesUntil([&] { return called; }));
    EXPECT_TRUE(cap.Contains("handler broke"));
    EXPECT_TRUE(Http::Requests().empty());
}

// Adds a scratch folder for downloads, named by process id so that test runs side by side don't
// share it. SetUp removes the folder but does not create it, so a download has to make its own
// folders.
class HttpFileTest : public HttpTest {
protected:
    void SetUp() override {
        HttpTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() / ("pel_http_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        HttpTest::TearDown();
    }
    // Reads in binary mode so that bytes are compared unchanged. A missing file gives an empty
    // string.
    static std::string Read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path dir_;
};

TEST_F(HttpFileTest, ASuccessfulDownloadReplacesTheFileAFailedOneLeavesItAlone) {
    auto dest = dir_ / "cache" / "video.bin";  // the folders are created
    std::vector<Status> statuses;
    std::vector<float> progress;
    Http::DownloadFile(
        server_.Url("/chunks"), dest.string(), [&](Status s) { statuses.push_back(s); },
        [&](float p) { progress.push_back(p); });
    ASSERT_TRUE(RunFramesUntil([&] { return !statuses.empty(); }));
    // The whole list is compared, so an extra status before Done would fail too.
    EXPECT_EQ(statuses, std::vector<Status>{Status::Done});
    EXPECT_EQ(Read(dest), std::string(4000, 'z'));
    EXPECT_FALSE(progress.empty());
    EXPECT_FALSE(std::filesystem::exists(dest.string() + ".download"));

    // The destination still holds the 4000 bytes of the first download, so a failed one that
    // touched the file would show in the comparison.
    for (const char* path : {"/code/404", "/code/204"}) {
        statuses.clear();
        Http::DownloadFile(server_.Url(path), dest.string(), [&](Status s) { statuses.push_back(s); });
        ASSERT_TRUE(RunFramesUntil([&] { return !statuses.empty(); }));
        EXPECT_EQ(statuses.size(), 1u) << path;
        EXPECT_NE(statuses[0], Status::Done) << path;
        EXPECT_EQ(Read(dest), std::string(4000, 'z')) << path;
        EXPECT_FALSE(std::filesystem::exists(dest.string() + ".download")) << path;
    }
}

// Both efforts time out because the gate stays closed until TearDown, yet the callback reports a
// single NetworkError for the two together.
TEST_F(HttpFileTest, ATimedOutFileTransferIsStoppedAndLeavesNoFile) {
    auto dest = dir_ / "held.bin";
    std::vector<Status> statuses;
    Http::DownloadFile(
        server_.Url("/held"), dest.string(), [&](Status s) { statuses.push_back(s); }, {}, 1, 2);
    ASSERT_TRUE(RunFramesUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses, std::vector<Status>{Status::NetworkError});
    Engine::Instance().RunFrame();
    EXPECT_EQ(WebRequest::ActiveCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dest));
    EXPECT_FALSE(std::filesystem::exists(dest.string() + ".download"));
}

}  // namespace
