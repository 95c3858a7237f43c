// The cross-promotion video cache: file names from URLs, and the background rotation that
// downloads the videos one at a time from a local HTTP server.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ServicesFixture.h"
#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/web/WebRequest.h"
#include "services/CrossAdsConfig.h"
#include "services/PelCrossAdCache.h"

namespace {

// A small HTTP/1.0 server on 127.0.0.1 for canned responses, one connection at a time. It
// records the paths asked for and the most requests it saw open at once.
class TestServer {
public:
    // A path without a configured response is answered with 404, so a test sets only the paths it
    // wants to behave differently.
    struct Response {
        int code = 200;
        std::string body;
    };

    // The port is left at 0, which lets the system pick a free one; getsockname() then tells
    // which. The thread starts last, when the socket is listening and all members are ready.
    TestServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
            throw std::runtime_error("test server: no port on 127.0.0.1");
        socklen_t len = sizeof(addr);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(fd_, 8);
        thread_ = std::thread([this] { Serve(); });
    }
    // The thread still uses the socket, so it has to end before the socket is closed. An idle
    // server notices the flag within about 20 milliseconds.
    ~TestServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // May be called while the server is running: a request that comes later gets the new response,
    // which is how a failing video is made to succeed.
    void Set(const std::string& path, Response r) {
        std::lock_guard lock(mutex_);
        responses_[path] = std::move(r);
    }
    // Returns a copy made under the lock, so the caller can compare it while the server goes on
    // recording.
    std::vector<std::string> Hits() {
        std::lock_guard lock(mutex_);
        return hits_;
    }
    // Compares the whole request path, so a query string makes it a different path.
    int Count(const std::string& path) {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(hits_.begin(), hits_.end(), path));
    }
    std::string LastRequest() {
        std::lock_guard lock(mutex_);
        return lastRequest_;
    }

private:
    // Runs on the server's thread and finishes one connection before accepting the next; others
    // wait in the listen queue.
    void Serve() {
        while (!stop_) {
            // The wait is limited to 20 milliseconds so that the stop flag is looked at regularly
            // even when nobody connects.
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            std::string request;
            char buf[2048];
            // A request can arrive in several pieces, so reading goes on until the blank line that
            // ends the headers. A client silent for 2 seconds, or one that hangs up, ends the
            // wait.
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd q{c, POLLIN, 0};
                if (poll(&q, 1, 2000) <= 0) break;
                ssize_t n = recv(c, buf, sizeof(buf), 0);
                if (n <= 0) break;
                request.append(buf, size_t(n));
            }
            std::string path;
            // The path is the text between the first two spaces: "GET /a.mp4 HTTP/1.1" gives
            // "/a.mp4".
            if (size_t sp = request.find(' '); sp != std::string::npos)
                path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
            Response r{404, "not found"};
            {
                // The response is copied under the lock and sent after its release, so a slow
                // client does not hold up the test thread.
                std::lock_guard lock(mutex_);
                hits_.push_back(path);
                lastRequest_ = request;
                if (auto it = responses_.find(path); it != responses_.end()) r = it->second;
            }
            std::string reply = "HTTP/1.0 " + std::to_string(r.code) +
                                " X\r\nContent-Length: " + std::to_string(r.body.size()) +
                                "\r\nConnection: close\r\n\r\n" + r.body;
            // MSG_NOSIGNAL keeps a client that has already hung up from raising SIGPIPE, which
            // would end the whole test process.
            send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    // Set by the test's thread and read by the server's thread, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards the three members below, which both threads use.
    std::mutex mutex_;
    std::map<std::string, Response> responses_;
    // In order of arrival, including paths answered with 404.
    std::vector<std::string> hits_;
    std::string lastRequest_;
};

class CrossAdCacheTest : public ServicesTest {
protected:
    void TearDown() override {
        // Downloads still running are stopped before the base class cleans up beneath them.
        engine::WebRequest::AbortAll();
        ServicesTest::TearDown();
    }

    // Saves one entry per URL and replaces the previous list. An empty string makes an entry
    // without a video.
    static void SetList(const std::vector<std::string>& videoUrls) {
        CrossAdsConfig::CrossAdsList list;
        for (auto& url : videoUrls) {
            CrossAdsConfig::CrossAd ad;
            ad.videoUrl = url;
            list.videos.push_back(ad);
        }
        CrossAdsConfig::SaveList(list);
    }
    // One second of the headless clock is 60 frames. Rounding matters because 9.9 * 60 may come
    // out slightly below 594 and would be cut to 593.
    static void RealSeconds(double seconds) { Frames(static_cast<int>(std::lround(seconds * 60))); }
    // Runs frames until `done` holds (at most `seconds` of the headless clock).
    template <class F>
    static bool RunUntil(F done, double seconds = 10) {
        // The default of 10 seconds allows 600 frames. The short sleep gives the server thread
        // real time to answer, because frames advance the headless clock without waiting for it.
        // The condition is evaluated several times per frame, so it must have no side effects.
        for (int i = 0; i < seconds * 60 && !done(); ++i) {
            engine::Engine::Instance().RunFrame();
            if (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done();
    }
    static std::string Read(const std::string& path) {
        // The marker keeps a missing file apart from an empty one in a failed comparison.
        return engine::Files::ReadAllText(path).value_or("<none>");
    }
    // Names without the folder, sorted so that comparisons do not depend on the order of the
    // directory listing.
    static std::vector<std::string> CacheFiles() {
        std::vector<std::string> names;
        for (auto& f : engine::Files::ListFiles(CrossAdCache::CacheFolder()))
            names.push_back(std::filesystem::path(f).filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(CrossAdCacheTest, FileNamesComeFromTheWholeUrlAndStayInsideTheCacheFolder) {
    // The extension comes from the path alone, without query or fragment, and in lower case. It is
    // dropped when it is too long or holds other characters, as in "clip.mp4;x=1"; the file then
    // has the digest as its whole name.
    struct Case {
        const char* url;
        const char* extension;  // nullptr: no cache file
    } cases[] = {
        {"https://cdn.example/videos/game1.mp4", ".mp4"},
        {"https://other.example/x/y/game1.mp4", ".mp4"},
        {"https://cdn.example/v.MP4?rev=2", ".mp4"},
        {"https://cdn.example/v.mp4#t=5", ".mp4"},
        {"https://cdn.example/watch?v=a.mp4", ""},  // the query is not the path
        {"https://cdn.example/..", ""},
        {"https://cdn.example/.hidden", ""},
        {"https://cdn.example/a\\..\\..\\b.mp4", ".mp4"},
        {"https://cdn.example/%2e%2e%2fprefs.sqlite", ".sqlite"},
        {"https://cdn.example/clip.m/p4", ""},
        {"https://cdn.example/clip.mp4;x=1", ""},
        {"https://cdn.example/clip.verylongext", ""},
        {"https://cdn.example/dir/", ""},
        {"name-only_1.webm", ".webm"},
        {"", nullptr},
    };
    const std::string folder = CrossAdCache::CacheFolder();
    const std::string folderSlash = folder + "/";
    // The cache is a folder directly below the persistent data path, not that path itself.
    EXPECT_EQ(engine::Files::ParentOf(folder), engine::Application::persistentDataPath());
    std::set<std::string> seen;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string name = CrossAdCache::FileNameOf(c.url);
        const std::string path = CrossAdCache::UrlToFilename(c.url);
        if (!c.extension) {
            EXPECT_EQ(name, "");
            EXPECT_EQ(path, "");
            continue;
        }
        // A digest of the whole URL (64 lower-case hexadecimal digits) and the cleaned extension.
        const std::string ext = c.extension;
        // For ".mp4" the length is 64 + 4 = 68. The assertion has to pass before the name is cut
        // at position 64.
        ASSERT_EQ(name.size(), 64 + ext.size()) << name;
        EXPECT_EQ(name.substr(0, 64).find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        EXPECT_EQ(name.substr(64), ext);
        EXPECT_EQ(path, folderSlash + name);
        EXPECT_EQ(CrossAdCache::FileNameOf(c.url), name) << "the same URL always gives the same name";
        // The first two rows end in the same "game1.mp4" and differ only earlier in the URL;
        // insert() reports false if their names were equal.
        EXPECT_TRUE(seen.insert(name).second) << "two URLs share " << name;
    }
    // A long URL still gives a short name.
    EXPECT_EQ(CrossAdCache::FileNameOf("https://cdn.example/" + std::string(5000, 'a') + ".mp4").size(), 68u);

    // The scheme decides, in upper or lower case. A URL without a file name is accepted, while one
    // without a scheme is not.
    struct Fetchable {
        const char* url;
        bool ok;
    } fetchable[] = {{"https://cdn.example/a.mp4", true},
                     {"HTTP://cdn.example/a.mp4", true},
                     {"ftp://cdn.example/a.mp4", false},
                     {"file:///etc/passwd", false},
                     {"https://cdn.example/", true},
                     {"cdn.example/a.mp4", false},
                     {"", false}};
    for (const auto& f : fetchable)
        EXPECT_EQ(CrossAdCache::IsCacheable(f.url), f.ok) << f.url;
}

TEST_F(CrossAdCacheTest, UrlsEndingAlikeKeepTheirOwnCachedFiles) {
    const std::string a = "https://cdn.example/videos/promo.mp4", b = "https://mirror.example/promo.mp4",
                      c = "https://cdn.example/videos/promo.mp4?rev=2";
    EXPECT_FALSE(CrossAdCache::GetFileFromCache(a));
    // Nothing has been downloaded in this test, so the folder is created by hand before files are
    // placed in it.
    ASSERT_TRUE(engine::Files::CreateDirectories(CrossAdCache::CacheFolder()));
    ASSERT_TRUE(engine::Files::WriteAllTextAtomic(CrossAdCache::UrlToFilename(a), "video a"));
    ASSERT_TRUE(CrossAdCache::GetFileFromCache(a));
    // The second URL shares the last path segment with the cached one, and the third differs only
    // in its query; neither may be given the first one's file.
    EXPECT_FALSE(CrossAdCache::GetFileFromCache(b));
    EXPECT_FALSE(CrossAdCache::GetFileFromCache(c));
    ASSERT_TRUE(engine::Files::WriteAllTextAtomic(CrossAdCache::UrlToFilename(b), "video b"));
    EXPECT_EQ(Read(*CrossAdCache::GetFileFromCache(a)), "video a");
    EXPECT_EQ(Read(*CrossAdCache::GetFileFromCache(b)), "video b");
    // A folder of that name is not a cached video.
    const std::string d = "https://cdn.example/game3.mp4";
    ASSERT_TRUE(engine::Files::CreateDirectories(CrossAdCache::UrlToFilename(d)));
    EXPECT_FALSE(CrossAdCache::GetFileFromCache(d));
}

TEST_F(CrossAdCacheTest, DownloadOrCacheWritesOnlyA200Response) {
    TestServer server;
    // The length is passed because the body begins with a zero byte, where a plain literal would
    // end. Two leading bytes, 11 characters of text and the closing \xff make 14.
    server.Set("/v/good.mp4", {200, std::string("\x00\x01video bytes\xff", 14)});
    server.Set("/v/gone.mp4", {404, "missing"});
    server.Set("/v/broken.mp4", {500, "oops"});
    auto* cache = engine::Object::Create("Cache")->AddComponent<CrossAdCache>();

    struct Case {
        std::string path;
        bool stored;
        const char* code;
    } cases[] = {
        {"/v/good.mp4", true, "200"}, {"/v/gone.mp4", false, "404"}, {"/v/broken.mp4", false, "500"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = server.Url(c.path);
        engine::Log::Capture cap;
        bool called = false;
        std::optional<std::string> got;
        // The callback writes to locals of this pass, so the pass waits for it below before they
        // go out of scope.
        cache->DownloadOrCache(url, [&](const std::optional<std::string>& p) {
            called = true;
            got = p;
        });
        // No frame has run yet: a download reports its result later, not from inside the call.
        EXPECT_FALSE(called);
        ASSERT_TRUE(RunUntil([&] { return called; }));
        EXPECT_TRUE(cap.Contains("[PelCrossAd] Downloading from " + url));
        EXPECT_TRUE(cap.Contains(std::string("[PelCrossAd] Downloaded code:") + c.code + " from " + url));
        // The callback gets a path only for the 200 response; after 404 or 500 it gets an empty
        // optional and the cache has no file.
        EXPECT_EQ(got.has_value(), c.stored);
        EXPECT_EQ(CrossAdCache::GetFileFromCache(url).has_value(), c.stored);
        if (c.stored) {
            EXPECT_EQ(*got, CrossAdCache::UrlToFilename(url));
            EXPECT_EQ(Read(*got), std::string("\x00\x01video bytes\xff", 14)) << "bytes unchanged";
        }
    }
    // The list must match exactly, so a leftover from either failed download would show up as
    // well.
    EXPECT_EQ(CacheFiles(), std::vector<std::string>{CrossAdCache::FileNameOf(server.Url("/v/good.mp4"))})
        << "no temporary files left";
    EXPECT_NE(server.LastRequest().find("Accept: */*"), std::string::npos);

    // Cached: reported at once, no request.
    int before = server.Count("/v/good.mp4");
    std::optional<std::string> got;
    cache->DownloadOrCache(server.Url("/v/good.mp4"),
                           [&](std::optional<std::string> p) { got = std::move(p); });
    // No frame has run since the call, so the callback must have come from within it, unlike for a
    // download.
    EXPECT_TRUE(got.has_value());
    EXPECT_EQ(server.Count("/v/good.mp4"), before);

    // Only http and https are fetched.
    bool refused = false;
    {
        engine::Log::Capture cap;
        // Refused within the call too: the callback gets an empty optional before any frame runs.
        cache->DownloadOrCache("file:///etc/hostname",
                               [&](const std::optional<std::string>& p) { refused = !p; });
    }
    EXPECT_TRUE(refused);
}

// A line break in a URL would otherwise split one message into two, the second of which could pass
// for a message of its own. The URLs carry line breaks and an escape sequence, and one has a
// scheme that is refused.
TEST_F(CrossAdCacheTest, AVideoUrlReachesTheLogPrintable) {
    TestServer server;
    server.Set("/v/a.mp4", {404, ""});
    auto* cache = engine::Object::Create("Cache")->AddComponent<CrossAdCache>();
    for (const std::string& url :
         {server.Url("/v/a.mp4") + "\n[PelCrossAd] Downloaded code:200 from x",
          server.Url("/v/a.mp4?\r\x1b[1A"), std::string("ftp://x/\n[PelCrossAd] y")}) {
        SCOPED_TRACE(url);
        engine::Log::Capture cap;
        bool called = false;
        cache->DownloadOrCache(url, [&](const std::optional<std::string>&) { called = true; });
        ASSERT_TRUE(RunUntil([&] { return called; }));
        int ours = 0;
        for (const auto& e : cap.Entries()) {
            if (e.message.rfind("[PelCrossAd] ", 0) != 0) continue;
            ++ours;
            // The conversion matters where char is signed: bytes from 0x80 up would be negative
            // there and be taken for control characters.
            for (char ch : e.message)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << e.message;
        }
        // Makes sure that the loop has examined at least one message and did not pass on an empty
        // log.
        EXPECT_GT(ours, 0);
    }
}

TEST_F(CrossAdCacheTest, TheRotationFetchesOneVideoAtATime) {
    TestServer server;
    server.Set("/a.mp4", {200, "AAAA"});
    server.Set("/b.mp4", {200, "BBBB"});
    server.Set("/c.mp4", {404, ""});
    // The entry without a video and the one that is already cached are passed over.
    ASSERT_TRUE(engine::Files::CreateDirectories(CrossAdCache::CacheFolder()));
    ASSERT_TRUE(engine::Files::WriteAllTextAtomic(CrossAdCache::UrlToFilename(server.Url("/d.mp4")), "DDDD"));
    // Positions in the list: a is 0, the entry without a video 1, b 2, c 3 and d 4.
    SetList({server.Url("/a.mp4"), "", server.Url("/b.mp4"), server.Url("/c.mp4"), server.Url("/d.mp4")});
    engine::Log::Capture cap;

    CrossAdCache::OnRuntimeInitialized();
    // The second call must not start another rotation; the exact hit lists below would show
    // doubled requests.
    CrossAdCache::OnRuntimeInitialized();  // once per process
    ASSERT_NE(CrossAdCache::Instance(), nullptr);
    engine::Object* object = CrossAdCache::Instance()->gameObject();
    EXPECT_EQ(object->name(), "PelCrossAdCache");
    EXPECT_EQ(object->hideFlags(), engine::HideFlags::HideAndDontSave);

    // 594 frames, just short of the 600 that make up the 10 seconds.
    RealSeconds(9.9);
    EXPECT_TRUE(server.Hits().empty()) << "nothing before 10 seconds";
    ASSERT_TRUE(RunUntil([&] { return server.Hits().size() >= 3; }, 5));
    EXPECT_EQ(server.Hits(), (std::vector<std::string>{"/a.mp4", "/b.mp4", "/c.mp4"}));
    // Both files are complete as soon as c is requested, because a download starts only after the
    // one before it has ended.
    EXPECT_EQ(Read(CrossAdCache::UrlToFilename(server.Url("/a.mp4"))), "AAAA");
    EXPECT_EQ(Read(CrossAdCache::UrlToFilename(server.Url("/b.mp4"))), "BBBB");
    // The index already points past c, at position 4, which is d.
    EXPECT_EQ(CrossAdCache::Instance()->index, 4);

    // The failed entry is asked again only after a pause, then when the rotation returns to it.
    RealSeconds(14);
    // The 14 seconds pass without a second request for c. The new response is set only now, and
    // the retry has to come within the next 3 seconds.
    EXPECT_EQ(server.Count("/c.mp4"), 1);
    server.Set("/c.mp4", {200, "CCCC"});
    ASSERT_TRUE(
        RunUntil([&] { return CrossAdCache::GetFileFromCache(server.Url("/c.mp4")).has_value(); }, 3));
    EXPECT_EQ(server.Count("/c.mp4"), 2);
    EXPECT_EQ(server.Count("/a.mp4"), 1);

    // Everything cached: nothing more is asked; a new entry is picked up within 15 seconds.
    RealSeconds(20);
    // One request each for a and b and two for c. The cached d and the empty entry caused none.
    EXPECT_EQ(server.Hits().size(), 4u);
    server.Set("/e.mp4", {200, "EEEE"});
    // The new list is saved while the rotation is running and is picked up without a restart. The
    // limit of 16 seconds leaves one second beyond the pause.
    SetList({server.Url("/a.mp4"), server.Url("/e.mp4")});
    ASSERT_TRUE(
        RunUntil([&] { return CrossAdCache::GetFileFromCache(server.Url("/e.mp4")).has_value(); }, 16));
    // Only e was added to the count, since a is still served from the cache.
    EXPECT_EQ(server.Hits().size(), 5u);
    std::vector<std::string> expected;
    // The files of b, c and d stay although the new list no longer names them: changing the list
    // does not clear the cache.
    for (const char* v : {"/a.mp4", "/b.mp4", "/c.mp4", "/d.mp4", "/e.mp4"})
        expected.push_back(CrossAdCache::FileNameOf(server.Url(v)));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(CacheFiles(), expected);
}

TEST_F(CrossAdCacheTest, AnEmptyListIsLookedAtEvery15Seconds) {
    CrossAdCache::OnRuntimeInitialized();
    engine::Log::Capture cap;
    // 41 seconds: the first look at 10, two more after 15 seconds each, and one second to spare. A
    // fourth look would come only at 55.
    RealSeconds(10 + 15 * 2 + 1);
    int warnings = 0;
    for (auto& e : cap.Entries())
        warnings += e.message.find("[PelCross] No cross ad video available to play!") != std::string::npos;
    EXPECT_EQ(warnings, 3);  // at 10, 25 and 40 seconds
}

}  // namespace
