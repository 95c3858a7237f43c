#pragma once
// An HTTP server inside the test process on 127.0.0.1 and an ephemeral port, run on its own
// thread; and the frame-spinning helpers of the web tests.

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/Engine.h"

namespace pel_test {

class TestServer {
public:
    // `routes` installs the handlers before the server starts listening.
    explicit TestServer(const std::function<void(httplib::Server&)>& routes) {
        routes(server_);
        server_.set_keep_alive_max_count(
            1);  // one request per connection: stop() need not wait for idle ones
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TestServer() {
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
inline int UnusedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    // Should the bind fail, the port read back is 0, which nothing listens on either.
    (void)::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// A gate a server handler waits at until the test opens it (or a real-time cap passes).
class Gate {
public:
    void Open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Wait(std::chrono::seconds cap = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, cap, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Runs frames until `done` holds or `realSeconds` of wall-clock time have passed; returns `done()`.
// Frames run back to back: the virtual clock advances 1/60 s per frame whatever the network does.
inline bool RunFramesUntil(const std::function<bool()>& done, double realSeconds = 20.0,
                           std::chrono::microseconds pause = std::chrono::microseconds(0)) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        engine::Engine::Instance().RunFrame();
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
    return true;
}

}  // namespace pel_test
