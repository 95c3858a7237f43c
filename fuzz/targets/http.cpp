// HTTP responses: a local server answers every request with the input bytes as they are
// (status line, headers, body, or garbage), and the web request facility takes them, into memory
// or into a file (first byte, low bit). Oracle: a finished request stays within its limits and a
// failed download leaves no file behind.

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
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

// Name look-ups: a response may send the request on to any host name ("Location: //name/"), and
// a look-up of a name then goes to the system's resolver, out of this machine, and where none
// answers holds the next transfer for its whole time-out (libcurl waits for its resolver thread).
// The fuzzer resolves numeric addresses only; a name is unknown at once, as an offline resolver
// would answer. This definition takes the place of the C library's for libcurl as well.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
    using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    addrinfo numeric{};
    if (hints) numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    return real(node, service, &numeric, res);
}

namespace {

// Answers each connection with the current response, then closes it. It closes first, so each
// connection leaves a TIME_WAIT entry on its side for a minute; at thousands of requests a second
// one port would soon meet its own address pairs again, so the requests take many ports in turn.
class RawServer {
public:
    static constexpr int kPorts = 64;
    RawServer() {
        for (int i = 0; i < kPorts; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            socklen_t len = sizeof a;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
            ::listen(fd, 16);
            listening_[i] = {fd, POLLIN, 0};
            ports_[i] = ntohs(a.sin_port);
        }
        std::thread([this] { Serve(); }).detach();
    }
    // The port for the next request.
    int NextPort() { return ports_[next_++ % kPorts]; }
    void SetResponse(std::string r) {
        std::lock_guard lock(m_);
        response_ = std::move(r);
    }

private:
    void Serve() {
        for (;;) {
            if (::poll(listening_, kPorts, -1) <= 0) continue;
            for (pollfd& l : listening_) {
                if (l.revents & POLLIN) Answer(::accept(l.fd, nullptr, nullptr));
            }
        }
    }
    // Reads the request head (up to a blank line), then answers.
    void Answer(int c) {
        if (c < 0) return;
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
    pollfd listening_[kPorts] = {};
    int ports_[kPorts] = {};
    unsigned next_ = 0;
    std::mutex m_;
    std::string response_;
};

// The limits the requests run with: well below the inputs' largest size (scripts/fuzz gives this
// target 2 KB), so that bodies past them are found as often as bodies within them. Longer
// inputs found nothing more and cost much more: libcurl gathers a header line with a copy per
// received piece, and every copy is checked whole under the address sanitizer, so a 7 KB header
// took 47 ms where a short response takes half a millisecond.
constexpr size_t kMemoryLimit = 1024;
constexpr uintmax_t kFileLimit = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pel_fuzz::Init();
    static RawServer server;
    static const std::string file = pel_fuzz::DataDir() + "/download.bin";
    static bool limits = [] {
        engine::WebRequest::Limits l = engine::WebRequest::limits();
        l.timeoutSeconds = l.fileTimeoutSeconds = 2;  // an input that holds the transfer open
        l.maxFileBytes = kFileLimit;
        engine::WebRequest::SetLimits(l);
        return true;
    }();
    (void)limits;
    if (size == 0) return 0;
    const bool toFile = data[0] & 1;
    server.SetResponse(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    auto r = engine::WebRequest::Get("http://127.0.0.1:" + std::to_string(server.NextPort()) + "/list.json");
    r->SetRequestHeader("Accept", "*/*");
    r->SetMaxBytes(kMemoryLimit);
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
    PEL_FUZZ_CHECK(r->text().size() <= kMemoryLimit, "an in-memory body past its limit");
    if (toFile) {
        std::error_code ec;
        bool exists = std::filesystem::exists(file, ec);
        if (r->result() != engine::WebResult::Success) PEL_FUZZ_CHECK(!exists, r->error());
        if (exists)
            PEL_FUZZ_CHECK(std::filesystem::file_size(file, ec) <= kFileLimit, "a file past its limit");
        std::filesystem::remove(file, ec);
    }
    return 0;
}
