/*
 * Tests HTTP requests against a real server running on its own thread in this process. A test
 * creates a request, sets it up, sends it and then runs frames, since completions are delivered
 * from the frame loop and not from Send(). The server's routes each provoke one kind of answer:
 * plain, echoed, missing, redirected, oversized or held back. Limits and the offline switch are
 * shared by all requests, so a test that changes them puts the old values back.
 */
#include "engine/web/WebRequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "tests/engine/web/TestServer.h"

using namespace engine;
using pel_test::Gate;
using pel_test::RunFramesUntil;
using pel_test::TestServer;

namespace {

class WebRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Instance().Init({.headless = true});
        Scene::Current().Reset();
    }
    void TearDown() override {
        // Stops whatever a test left running, so no request or completion leaks into the next
        // test. The server is still up at this point, as members are destroyed after TearDown.
        WebRequest::AbortAll();
        Scene::Current().Reset();
    }
    // Sends and runs frames until the request has been delivered.
    static void SendAndWait(const std::shared_ptr<WebRequest>& r, int* calls = nullptr) {
        // Replaces any completion handler the caller had set; tests that need their own handler
        // call Send() themselves.
        r->onCompleted = [calls](WebRequest&) {
            if (calls) ++*calls;
        };
        r->Send();
        // Waits for the active count as well, so no other request may be pending. A failed ASSERT
        // only leaves this helper, and the calling test goes on to its own checks.
        ASSERT_TRUE(RunFramesUntil([&] { return r->isDone() && WebRequest::ActiveCount() == 0; }));
    }

    Gate gate_;  // before the server: outlives its handler threads
    TestServer server_{[this](httplib::Server& s) {
        s.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Test", "1");
            res.set_content("hi there", "text/plain");
            // The request headers come back in the body's companion header, for the client to check.
            res.set_header("X-Seen-Accept", req.get_header_value("Accept"));
            res.set_header("X-Seen-Custom", req.get_header_value("X-Custom"));
        });
        // Sends back the content type and the body joined by a bar, so one comparison checks both.
        s.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        // X-Hop exists only on this first answer, which lets a test tell its headers from those of
        // the page it leads to.
        s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Hop", "first");
            res.set_redirect("/hello");
        });
        s.Get("/to-file-scheme", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/hostname");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(1000, 'x'), "text/plain");
        });
        // 4 MB in 64 KB pieces, without a declared length or with one.
        s.Get("/stream", [](const httplib::Request&, httplib::Response& res) {
            // The counter lives in the callback, so every request starts from zero. Each call
            // sends one piece: 4194304 / 65536 = 64 pieces, and the next call ends the body.
            res.set_chunked_content_provider("application/octet-stream",
                                             [sent = size_t{0}](size_t, httplib::DataSink& sink) mutable {
                                                 if (sent >= (4u << 20)) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::string piece(64 << 10, 'v');
                                                 sent += piece.size();
                                                 // A failed write, as when the client has hung up at
                                                 // its limit, returns false and ends the stream
                                                 // early.
                                                 return sink.write(piece.data(), piece.size());
                                             });
        });
        // The whole body is handed over at once, so the answer declares its length, unlike the
        // chunked one.
        s.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(4u << 20, 'w'), "application/octet-stream");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the handler's thread until the gate opens, or for ten seconds at most.
            gate_.Wait();
            res.set_content("late", "text/plain");
        });
    }};

public:
    // The body runs before the members are destroyed. Server and gate then go in reverse order of
    // declaration, so the gate is open when the server stops and still exists while its threads
    // are joined.
    ~WebRequestTest() override { gate_.Open(); }  // lets a held handler finish before the server stops
};

TEST_F(WebRequestTest, GetDeliversCodeBodyHeadersAndByteCountOnceThroughTheFrameLoop) {
    auto r = WebRequest::Get(server_.Url("/hello"));
    EXPECT_TRUE(r->SetRequestHeader("Accept", "text/html"));
    EXPECT_TRUE(r->SetRequestHeader("X-Custom", "one"));
    EXPECT_TRUE(r->SetRequestHeader("accept", "*/*"));  // replaces, whatever the case
    EXPECT_EQ(r->requestHeaders().size(), 2u);
    int calls = 0;
    SendAndWait(r, &calls);
    // The condition never holds, so this simply runs frames for 0.05 s of real time; a second
    // delivery would show in the count.
    RunFramesUntil([] { return false; }, 0.05);  // later frames deliver nothing more
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r->result(), WebResult::Success);
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->text(), "hi there");
    EXPECT_EQ(r->downloadedBytes(), 8u);
    EXPECT_EQ(r->error(), "");
    EXPECT_FLOAT_EQ(r->downloadProgress(), 1.0f);
    // Response headers are looked up without regard to case: the server sent X-Test.
    EXPECT_EQ(r->GetResponseHeader("x-test"), "1");
    EXPECT_EQ(r->GetResponseHeader("X-Seen-Accept"), "*/*");
    EXPECT_EQ(r->GetResponseHeader("X-Seen-Custom"), "one");
    EXPECT_EQ(r->GetResponseHeader("X-Absent"), "");
}

TEST_F(WebRequestTest, PostSendsTheBodyWithItsContentType) {
    std::string body = R"({"a": 1, "text": "é"})" + std::string(3000, ' ');  // past curl's small-body path
    auto r = WebRequest::Post(server_.Url("/echo"), body, "application/json");
    SendAndWait(r);
    EXPECT_EQ(r->responseCode(), 200);
    // The é and the long run of spaces must come back byte for byte.
    EXPECT_EQ(r->text(), "application/json|" + body);
}

TEST_F(WebRequestTest, OutcomesOfAddressesAndAnswers) {
    struct Case {
        std::string url;
        WebResult result;
        long code;
        std::string text;
        std::string errorHas;
    };
    // Nothing listens on this port, so the connection itself is refused and there is no response
    // code.
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(pel_test::UnusedPort()) + "/x";
    for (const Case& c : {
             Case{server_.Url("/missing"), WebResult::Success, 404, "no such page", ""},
             Case{server_.Url("/redirect"), WebResult::Success, 200, "hi there", ""},
             Case{unreachable, WebResult::ConnectionError, 0, "", "onnect"},
             Case{"file:///etc/hostname", WebResult::ConnectionError, 0, "", "only http and https"},
             Case{"ftp://127.0.0.1/x", WebResult::ConnectionError, 0, "", "only http and https"},
             Case{"127.0.0.1/plain", WebResult::ConnectionError, 0, "", "only http and https"},
             Case{server_.Url("/to-file-scheme"), WebResult::ConnectionError, 302, "", "ile"},
         }) {
        auto r = WebRequest::Get(c.url);
        SendAndWait(r);
        // The result tells whether an answer arrived, not whether the server liked the request, so
        // a 404 counts as Success and keeps its page. The refused redirect is a ConnectionError
        // but keeps code 302, since that answer did arrive.
        EXPECT_EQ(r->result(), c.result) << c.url;
        EXPECT_EQ(r->responseCode(), c.code) << c.url;
        EXPECT_EQ(r->text(), c.text) << c.url;
        // Some expected fragments lack their first letter, so they match whether or not the
        // message capitalises the word.
        EXPECT_NE(r->error().find(c.errorHas), std::string::npos) << c.url << ": " << r->error();
    }
}

// Offline (as headless runs of the game are), a request fails on the next frame whatever the
// server would have said, so no answer's timing can change a run.
TEST_F(WebRequestTest, OfflineRequestsFailOnTheNextFrameWithoutReachingTheServer) {
    WebRequest::SetOffline(true);
    auto r = WebRequest::Get(server_.Url("/hello"));
    int calls = 0;
    r->onCompleted = [&calls](WebRequest&) { ++calls; };
    r->Send();
    EXPECT_EQ(calls, 0) << "completions come from the frame loop";
    // One frame has to be enough: the failure needs no network, so there is nothing to wait for.
    Engine::Instance().RunFrame();
    // The switch is static and would make the requests of later tests fail too.
    WebRequest::SetOffline(false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r->result(), WebResult::ConnectionError);
    EXPECT_EQ(r->responseCode(), 0);
    EXPECT_NE(r->error().find("Offline"), std::string::npos) << r->error();
}

TEST_F(WebRequestTest, OnlyTheFinalResponsesHeadersAreKept) {
    auto r = WebRequest::Get(server_.Url("/redirect"));
    SendAndWait(r);
    EXPECT_EQ(r->GetResponseHeader("X-Hop"), "");
    EXPECT_EQ(r->GetResponseHeader("X-Test"), "1");
}

TEST_F(WebRequestTest, BodiesPastTheLimitFailAsDataErrors) {
    auto r = WebRequest::Get(server_.Url("/big"));
    r->SetMaxBytes(100);
    SendAndWait(r);
    EXPECT_EQ(r->result(), WebResult::DataError);
    EXPECT_NE(r->error().find("larger than 100 bytes"), std::string::npos) << r->error();
    // Whatever was received before the failure may remain readable, but never more than the limit.
    EXPECT_LE(r->text().size(), 100u);
}

// A download to a file stops at its limit while receiving (declared length or not) and leaves
// no partial file; so does one that fails or is aborted.
TEST_F(WebRequestTest, FileDownloadsStopAtTheirLimitAndFailedOnesLeaveNoFile) {
    auto dir = std::filesystem::temp_directory_path() / ("pel_web_limit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    EXPECT_EQ(WebRequest::limits().maxFileBytes, 50ull << 20);
    // Kept so that the shared limits can be restored after the loop.
    const WebRequest::Limits saved = WebRequest::limits();
    WebRequest::Limits small = saved;
    small.maxFileBytes = 1u << 20;
    // The 1 MB limit comes either from the shared limits or from the request itself. In the second
    // round the shared limit is back at 50 MB, so only the request's own limit can stop the 4 MB
    // body.
    for (bool fromLimits : {true, false}) {
        // Without a declared length, the excess can only be noticed by counting bytes as they
        // arrive; with one, it could be known from the headers. Both must end the same way.
        for (const char* route : {"/stream", "/sized"}) {
            SCOPED_TRACE(std::string(route) + (fromLimits ? " (default limit)" : " (own limit)"));
            WebRequest::SetLimits(fromLimits ? small : saved);
            auto path = (dir / "video.mp4").string();
            auto r = WebRequest::Get(server_.Url(route));
            r->SetDownloadFile(path);
            if (!fromLimits) r->SetMaxFileBytes(1u << 20);
            SendAndWait(r);
            EXPECT_EQ(r->result(), WebResult::DataError);
            EXPECT_NE(r->error().find("larger than 1048576 bytes"), std::string::npos) << r->error();
            // No byte past the limit is counted as downloaded, even though the server offers four
            // times as much.
            EXPECT_LE(r->downloadedBytes(), 1u << 20);
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    WebRequest::SetLimits(saved);

    auto path = (dir / "held.bin").string();
    auto held = WebRequest::Get(server_.Url("/slow"));
    held->SetDownloadFile(path);
    held->Send();
    // Runs frames for a tenth of a second so the transfer is under way. The server is holding its
    // answer, yet the file must already exist, or the check after Abort() would prove nothing.
    RunFramesUntil([] { return false; }, 0.1);
    EXPECT_TRUE(std::filesystem::exists(path));
    held->Abort();
    // No frame runs after Abort(), so the file has to be gone when the call returns.
    EXPECT_FALSE(std::filesystem::exists(path));

    // Uses the same path again for a request that fails before receiving anything; it must not
    // leave an empty file.
    auto refused = WebRequest::Get("http://127.0.0.1:" + std::to_string(pel_test::UnusedPort()) + "/x");
    refused->SetDownloadFile(path);
    SendAndWait(refused);
    EXPECT_EQ(refused->result(), WebResult::ConnectionError);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::filesystem::remove_all(dir);
}

// Every request has a total time-out by default, so a server that never answers cannot keep it
// alive after its caller has moved on.
TEST_F(WebRequestTest, RequestsTimeOutByDefault) {
    const WebRequest::Limits saved = WebRequest::limits();
    EXPECT_EQ(saved.timeoutSeconds, 30);
    EXPECT_EQ(saved.fileTimeoutSeconds, 300);
    EXPECT_GT(saved.connectTimeoutSeconds, 0);
    WebRequest::Limits quick = saved;
    // Short enough for a test, and set before the request is created so that it applies to it.
    quick.timeoutSeconds = 0.5;
    WebRequest::SetLimits(quick);
    auto r = WebRequest::Get(server_.Url("/slow"));
    auto start = std::chrono::steady_clock::now();
    SendAndWait(r);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WebRequest::SetLimits(saved);
    EXPECT_EQ(r->result(), WebResult::ConnectionError);
    // The lower bound rules out an immediate failure. The upper one is below the ten seconds after
    // which the handler would answer by itself, so only the time-out can have ended the request.
    EXPECT_GE(took, 0.4);
    EXPECT_LT(took, 5.0);
    EXPECT_EQ(WebRequest::ActiveCount(), 0u);
}

TEST_F(WebRequestTest, HeadersThatWouldSplitTheRequestAreRefused) {
    // Must exist before the calls, as it can only find messages logged during its lifetime.
    Log::Capture cap;
    auto r = WebRequest::Get(server_.Url("/hello"));
    // A line break ends a header, so the rest of this value would reach the server as a header of
    // its own. The whole call is refused and nothing is stored, not even the part before the
    // break.
    EXPECT_FALSE(r->SetRequestHeader("X-Custom", "a\r\nX-Injected: b"));
    EXPECT_FALSE(r->SetRequestHeader("Bad Name", "v"));
    EXPECT_FALSE(r->SetRequestHeader("", "v"));
    EXPECT_TRUE(r->requestHeaders().empty());
    EXPECT_TRUE(cap.Contains("its value holds a line break"));
    EXPECT_TRUE(cap.Contains("not a valid header name"));
}

TEST_F(WebRequestTest, DownloadsIntoAFile) {
    auto dir = std::filesystem::temp_directory_path() / ("pel_web_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = (dir / "big.bin").string();
    auto r = WebRequest::Get(server_.Url("/big"));
    r->SetDownloadFile(path);
    // The body has 1000 bytes, so this limit would fail the request if it counted for files.
    r->SetMaxBytes(10);  // applies to in-memory bodies only
    SendAndWait(r);
    EXPECT_EQ(r->result(), WebResult::Success);
    EXPECT_EQ(r->downloadedBytes(), 1000u);
    // The body went to the file only; no copy is kept in memory.
    EXPECT_EQ(r->text(), "");
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), std::string(1000, 'x'));

    auto bad = WebRequest::Get(server_.Url("/big"));
    bad->SetDownloadFile((dir / "no-such-folder" / "f.bin").string());
    SendAndWait(bad);
    // A file that cannot be opened is a DataError and not a ConnectionError, and the missing
    // folder is not created.
    EXPECT_EQ(bad->result(), WebResult::DataError);
    EXPECT_NE(bad->error().find("Cannot open file"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST_F(WebRequestTest, AbortStopsATransferWithoutACompletionCall) {
    auto r = WebRequest::Get(server_.Url("/slow"));
    int calls = 0;
    r->onCompleted = [&](WebRequest&) { ++calls; };
    r->Send();
    RunFramesUntil([] { return false; }, 0.1);
    EXPECT_FALSE(r->isDone());
    EXPECT_EQ(WebRequest::ActiveCount(), 1u);
    // The result changes at once, while the active count is checked only after the next frame. The
    // completion handler stays silent even then.
    r->Abort();
    EXPECT_EQ(r->result(), WebResult::Aborted);
    Engine::Instance().RunFrame();
    EXPECT_EQ(WebRequest::ActiveCount(), 0u);
    EXPECT_EQ(calls, 0);
}

TEST_F(WebRequestTest, ACompletionMaySendTheNextRequestAndDroppedHandlesStillComplete) {
    // Both handlers write to this list by reference, so it is declared outside the block that
    // drops the first handle.
    std::vector<std::string> texts;
    {
        auto first = WebRequest::Get(server_.Url("/hello"));
        first->onCompleted = [&](WebRequest& done) {
            texts.push_back(done.text());
            // Sent from inside the first completion, so the facility must accept a new request
            // while it is delivering another. This handle is also dropped, when the handler
            // returns.
            auto second = WebRequest::Post(server_.Url("/echo"), "again", "text/plain");
            second->onCompleted = [&](WebRequest& d2) { texts.push_back(d2.text()); };
            second->Send();
        };
        first->Send();
    }  // the caller's handle is gone; the facility keeps the request alive
    // With no handle left to ask, the number of collected texts shows that both requests are done.
    ASSERT_TRUE(RunFramesUntil([&] { return texts.size() == 2; }));
    EXPECT_EQ(texts, (std::vector<std::string>{"hi there", "text/plain|again"}));
}

TEST_F(WebRequestTest, ASecondSendIsIgnored) {
    Log::Capture cap;
    auto r = WebRequest::Get(server_.Url("/hello"));
    int calls = 0;
    r->onCompleted = [&](WebRequest&) { ++calls; };
    r->Send();
    r->Send();
    // Waiting until nothing is active makes sure that a second transfer, had one started, would
    // have been counted too.
    ASSERT_TRUE(RunFramesUntil([&] { return r->isDone() && WebRequest::ActiveCount() == 0; }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(cap.Contains("was already sent"));
}

}  // namespace
