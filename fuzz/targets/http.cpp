// HTTP responses: a local server answers every request with the input bytes as they are
// (status line, headers, body, or garbage), and the web request facility takes them, into memory
// or into a file (first byte, low bit). Oracle: a finished request stays within its limits and a
// failed download leaves no file behind.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "engine/web/WebRequest.h"
#include "fuzz/FuzzCommon.h"

namespace {

// Answers each connection with the current response, then closes it.
class RawServer {
public:
    RawServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 16);
        std::thread([this] { Serve(); }).detach();
    }
    int port() const { return port_; }
    void SetResponse(std::string r) {
        std::lock_guard lock(m_);
        response_ = std::move(r);
    }

private:
    void Serve() {
        for (;;) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            // Read the request head (up to a blank line), then answer.
            std::string head;
            char buf[1024];
            while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                head.append(buf, static_cast<size_t>(n));
            }
            std::string r;
            {
                std::lock_guard lock(m_);
                r = response_;
            }
            for (size_t sent = 0; sent < r.size();) {
                ssize_t n = ::send(c, r.data() + sent, r.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(c, SHUT_WR);
            ::close(c);
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::mutex m_;
    std::string response_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    static RawServer server;
    static const std::string file = pel_fuzz::DataDir() + "/download.bin";
    static bool limits = [] {
        engine::WebRequest::Limits l = engine::WebRequest::limits();
        l.timeoutSeconds = l.fileTimeoutSeconds = 2;  // an input that holds the transfer open
        l.maxFileBytes = 4096;
        engine::WebRequest::SetLimits(l);
        return true;
    }();
    (void)limits;
    if (size == 0) return 0;
    const bool toFile = data[0] & 1;
    server.SetResponse(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    auto r = engine::WebRequest::Get("http://127.0.0.1:" + std::to_string(server.port()) + "/list.json");
    r->SetRequestHeader("Accept", "*/*");
    r->SetMaxBytes(8192);
    if (toFile) r->SetDownloadFile(file);
    r->Send();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!r->isDone() && std::chrono::steady_clock::now() < deadline) {
        engine::WebRequest::Poll();
        // Not a sleep: the shortest one lasts longer than most whole exchanges with the server.
        std::this_thread::yield();
    }
    PEL_FUZZ_CHECK(r->isDone(), "a request outlived its time-out");
    engine::WebRequest::Poll();
    PEL_FUZZ_CHECK(r->text().size() <= 8192, "an in-memory body past its limit");
    if (toFile) {
        std::error_code ec;
        bool exists = std::filesystem::exists(file, ec);
        if (r->result() != engine::WebResult::Success) PEL_FUZZ_CHECK(!exists, r->error());
        if (exists) PEL_FUZZ_CHECK(std::filesystem::file_size(file, ec) <= 4096, "a file past its limit");
        std::filesystem::remove(file, ec);
    }
    return 0;
}
