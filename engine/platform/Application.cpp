#include "engine/platform/Application.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/Files.h"

#ifndef PEL_VERSION
#define PEL_VERSION "0.0.0"
#endif

// POSIX leaves this declaration to the program. It is handed to posix_spawnp so that the URL
// opener inherits the environment, with the desktop session's variables in it.
extern char** environ;

namespace engine {
namespace {

struct State {
    std::mutex mutex;
    std::string identifier = "com.tavrik.pel";
    std::string productName = "Pel";
    std::string dataDir;                  // empty: the XDG folders
    std::set<std::string> createdDirs;    // folders already made (or reported as failing)
    std::optional<std::string> deviceId;  // computed once per data-dir setting
    std::vector<std::string> openedUrls;
    std::optional<NetworkReachability> reachabilityOverride;
    bool isHeadless = false;
    std::atomic<bool> isQuitRequested{false};
    std::atomic<int> graphicsMemory{0};
};

// A function-local static is built on first use, and C++ makes that thread-safe, so the state is
// ready even for calls made while other statics are being set up.
State& S() {
    static State s;
    return s;
}

bool IsAbsolute(const char* p) { return p && p[0] == '/'; }

std::string HomeDir() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return home;
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 with `found` left null when the user has no entry, so both are checked.
    // pw_dir points into the local buffer and is copied into the returned string before the buffer
    // goes away.
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return "/tmp";
}

// $VAR/pel when VAR holds an absolute path, else ~/fallback/pel.
std::string XdgDir(const char* var, const char* fallback) {
    // With XDG_CACHE_HOME=/srv/c the result is /srv/c/pel; unset, empty or relative, it is
    // ~/.cache/pel.
    if (const char* v = std::getenv(var); IsAbsolute(v)) return Files::Combine(v, "pel");
    return Files::Combine(Files::Combine(HomeDir(), fallback), "pel");
}

// Makes the folder the first time it is handed out; a failure is reported once.
std::string EnsureDir(std::string dir) {
    {
        std::lock_guard lock(S().mutex);
        if (S().createdDirs.count(dir)) return dir;
        // Noted before the folder is made, so a folder that fails is not tried and logged again on
        // every call. The path is returned even then, and callers see the failure when they use
        // it. SetDataDir clears the list, which allows a new attempt.
        S().createdDirs.insert(dir);
    }
    std::string error;
    if (!Files::CreateDirectories(dir, &error)) Log::Errorf("Application: {}", error);
    return dir;
}

// Returns a copy, so the caller can go on to EnsureDir, which takes the same lock.
std::string DataDir() {
    std::lock_guard lock(S().mutex);
    return S().dataDir;
}

// Kept in the state folder, or directly in the data dir beside "data" and "cache", so that
// emptying either of those does not change the device id.
std::string FallbackDeviceIdFile() {
    std::string dir = DataDir();
    if (!dir.empty()) return Files::Combine(dir, "device-id");
    return Files::Combine(XdgDir("XDG_STATE_HOME", ".local/state"), "device-id");
}

std::string ToHex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Accepts just the form ToHex gives for 16 bytes: 32 digits in lower case. The casts matter
// because the character tests are undefined for negative values.
bool IsHexId(std::string_view s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c)))
            return false;
    return true;
}

std::string Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// The URL's scheme in lower case, or "" when it has none.
std::string SchemeOf(std::string_view url) {
    // Follows the URI rules for a scheme: "MailTo:x" gives "mailto", while "1a:x" gives "" because
    // a digit may not come first, and "/a:x" gives "" because of the slash.
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return "";
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(url[i]);
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok) return "";
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

// Why the URL may not be opened, or "" when it may.
std::string UrlProblem(std::string_view url) {
    // An allow-list: whatever is not http, https or mailto is refused, "file:" included. The text
    // returned goes into OpenURL's log message.
    if (url.empty()) return "the URL is empty";
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "the URL holds a control character";
    std::string scheme = SchemeOf(url);
    if (scheme == "http" || scheme == "https") {
        // For "http" this looks at the three characters from index 4, so "http:x" is refused. The
        // start is within the string, as SchemeOf found a colon there.
        if (url.substr(scheme.size(), 3) != "://") return "a web address must start with " + scheme + "://";
        return "";
    }
    if (scheme == "mailto") return "";
    if (scheme.empty()) return "the URL has no scheme (http, https or mailto)";
    return "the scheme \"" + scheme + "\" is not opened (only http, https and mailto)";
}

bool IsModemInterface(std::string_view name) {
    return name.starts_with("wwan") || name.starts_with("ppp") || name.starts_with("rmnet");
}

// Judges by the local interfaces and sends nothing, so the answer means that a network is
// attached, not that a server would reply.
NetworkReachability MeasureReachability() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool lan = false, carrier = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs lists one entry per address, and an interface without one can appear with a
        // null ifa_addr.
        if (!a->ifa_addr || !a->ifa_name) continue;
        unsigned flags = a->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        int family = a->ifa_addr->sa_family;
        if (family == AF_INET6) {
            auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
            // Every IPv6 interface gives itself a link-local address, even with no router, so such
            // an address says nothing about a wider network.
            if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr) || IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) continue;
        } else if (family != AF_INET) {
            continue;
        }
        (IsModemInterface(a->ifa_name) ? carrier : lan) = true;
    }
    freeifaddrs(list);
    // A local network wins when both kinds are up, so a modem that is merely connected does not
    // make the answer "carrier data".
    if (lan) return NetworkReachability::ReachableViaLocalAreaNetwork;
    if (carrier) return NetworkReachability::ReachableViaCarrierDataNetwork;
    return NetworkReachability::NotReachable;
}

int MeminfoMegabytes(std::string_view field) {
    auto text = Files::ReadAllText("/proc/meminfo");
    if (!text) return 0;
    auto kb = platform_detail::MeminfoField(*text, field);
    // The file counts in units of 1024 bytes: 16384000 gives 16000 MB. A result of 0 means the
    // size could not be read.
    return kb ? static_cast<int>(*kb / 1024) : 0;
}

// --- SHA-256 (FIPS 180-4) -----------------------------------------------------------------
struct Sha256 {
    // The running hash. Each Block call mixes 64 bytes into it, so blocks must come in message
    // order; padding is left to Sha256Hex.
    std::array<uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

    // `n` must be 1 to 31, since a shift by 32 is undefined.
    static uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    void Block(const uint8_t* p) {
        static constexpr uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        uint32_t w[64];
        // Words are put together from single bytes, highest first, so the result does not depend
        // on the machine's byte order.
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 |
                   uint32_t(p[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            // The sums are meant to wrap at 32 bits, which unsigned arithmetic guarantees.
            uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // Shifted from the back, so each variable takes its neighbour's value before that is
            // overwritten.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
};

}  // namespace

// --- Identity -------------------------------------------------------------------------------

std::string Application::identifier() {
    std::lock_guard lock(S().mutex);
    return S().identifier;
}
void Application::SetIdentifier(std::string value) {
    std::lock_guard lock(S().mutex);
    S().identifier = std::move(value);
}
std::string Application::productName() {
    std::lock_guard lock(S().mutex);
    return S().productName;
}
void Application::SetProductName(std::string value) {
    std::lock_guard lock(S().mutex);
    S().productName = std::move(value);
}
std::string Application::version() { return PEL_VERSION; }
std::string Application::platform() { return "Linux"; }

// --- Folders --------------------------------------------------------------------------------

std::string Application::persistentDataPath() {
    std::string dir = DataDir();
    return EnsureDir(dir.empty() ? XdgDir("XDG_DATA_HOME", ".local/share") : Files::Combine(dir, "data"));
}

std::string Application::temporaryCachePath() {
    std::string dir = DataDir();
    return EnsureDir(dir.empty() ? XdgDir("XDG_CACHE_HOME", ".cache") : Files::Combine(dir, "cache"));
}

void Application::SetDataDir(std::string dir) {
    std::lock_guard lock(S().mutex);
    // "/a//" becomes "/a", while "/" itself stays because one character is always left.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    S().dataDir = std::move(dir);
    S().createdDirs.clear();
    S().deviceId.reset();
}

// --- Actions --------------------------------------------------------------------------------

bool Application::OpenURL(std::string_view url) {
    if (std::string problem = UrlProblem(url); !problem.empty()) {
        Log::Errorf("Application: cannot open URL \"{}\": {}", url, problem);
        return false;
    }
    {
        std::lock_guard lock(S().mutex);
        if (S().isHeadless) {
            S().openedUrls.emplace_back(url);
            return true;
        }
    }
    std::string urlText(url);
    char program[] = "xdg-open";
    char* argv[] = {program, urlText.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Errorf("Application: cannot open URL \"{}\": xdg-open: {}", url, std::strerror(rc));
        return false;
    }
    // Reap the opener when it ends so no zombie is left behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

void Application::SetHeadless(bool headless) {
    std::lock_guard lock(S().mutex);
    S().isHeadless = headless;
}
bool Application::IsHeadless() {
    std::lock_guard lock(S().mutex);
    return S().isHeadless;
}
std::vector<std::string> Application::OpenedUrls() {
    std::lock_guard lock(S().mutex);
    return S().openedUrls;
}
void Application::ClearOpenedUrls() {
    std::lock_guard lock(S().mutex);
    S().openedUrls.clear();
}

void Application::Quit() {
    if (!S().isQuitRequested.exchange(true)) quitRequested().Invoke();
}
bool Application::IsQuitRequested() { return S().isQuitRequested.load(); }
void Application::ResetQuitRequest() { S().isQuitRequested.store(false); }
Event<>& Application::quitRequested() {
    static Event<> event;
    return event;
}

// --- Device ---------------------------------------------------------------------------------

std::string Application::deviceUniqueIdentifier() {
    {
        std::lock_guard lock(S().mutex);
        if (S().deviceId) return *S().deviceId;
    }
    std::string id = platform_detail::MakeDeviceIdentifier({"/etc/machine-id", "/var/lib/dbus/machine-id"},
                                                           FallbackDeviceIdFile());
    std::lock_guard lock(S().mutex);
    // The lock was free while the files were read, so another thread may have stored an id
    // meanwhile. The first one stored is kept and both callers get it.
    if (!S().deviceId) S().deviceId = id;
    return *S().deviceId;
}

int Application::systemMemorySize() { return MeminfoMegabytes("MemTotal"); }
int Application::SystemMemoryAvailable() { return MeminfoMegabytes("MemAvailable"); }
int Application::graphicsMemorySize() { return S().graphicsMemory.load(); }
void Application::SetGraphicsMemorySize(int megabytes) {
    S().graphicsMemory.store(megabytes < 0 ? 0 : megabytes);
}

MemoryStats Application::GetMemoryStats() {
    // The word `struct` is needed because the function of the same name hides the type.
    struct mallinfo2 m = mallinfo2();
    MemoryStats s;
    // glibc counts large blocks mapped on their own (hblkhd) outside the arenas, so they are added
    // to both totals. With 100 MB of arenas, 70 in use, and 20 MB mapped, the results are 90
    // allocated, 120 reserved and 30 unused.
    s.totalAllocated = m.uordblks + m.hblkhd;
    s.totalReserved = m.arena + m.hblkhd;
    s.totalUnusedReserved = m.fordblks;
    return s;
}

NetworkReachability Application::internetReachability() {
    {
        std::lock_guard lock(S().mutex);
        if (S().reachabilityOverride) return *S().reachabilityOverride;
    }
    return MeasureReachability();
}

void Application::SetInternetReachabilityOverride(std::optional<NetworkReachability> value) {
    std::lock_guard lock(S().mutex);
    S().reachabilityOverride = value;
}

// --- Helpers --------------------------------------------------------------------------------

namespace platform_detail {

std::optional<uint64_t> MeminfoField(std::string_view meminfo, std::string_view field) {
    size_t pos = 0;
    while (pos < meminfo.size()) {
        size_t end = meminfo.find('\n', pos);
        if (end == std::string_view::npos) end = meminfo.size();
        std::string_view line = meminfo.substr(pos, end - pos);
        pos = end + 1;
        // The colon must follow at once, so "Mem" does not match "MemTotal:". The length test
        // comes first to keep that index inside the line.
        if (line.size() <= field.size() || !line.starts_with(field) || line[field.size()] != ':') continue;
        uint64_t value = 0;
        bool hasDigit = false;
        for (size_t i = field.size() + 1; i < line.size(); ++i) {
            char c = line[i];
            if (c >= '0' && c <= '9') {
                value = value * 10 + static_cast<uint64_t>(c - '0');
                hasDigit = true;
            } else if (hasDigit || (c != ' ' && c != '\t')) {
                // Stops at the first character after the number, so "  2048 kB" gives 2048; a sign
                // or letter before any digit ends the search with no value.
                break;
            }
        }
        if (hasDigit) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

std::string MakeDeviceIdentifier(const std::vector<std::string>& machineIdFiles,
                                 const std::string& fallbackFile) {
    // Tried in order, and the first file with any text decides. The hash is cut to 32 hex digits,
    // the same form as the random id made further down.
    for (const auto& file : machineIdFiles) {
        std::string error;
        auto text = Files::ReadAllText(file, &error);
        if (!text) continue;
        std::string id = Trim(*text);
        // Hashed with a key of our own so the raw machine id is never exposed.
        if (!id.empty()) return Sha256Hex("pel.device-id:" + id).substr(0, 32);
    }
    std::string error;
    if (auto stored = Files::ReadAllText(fallbackFile, &error)) {
        std::string id = Trim(*stored);
        if (IsHexId(id)) return id;
        Log::Warningf("Application: the device id in \"{}\" is malformed; making a new one", fallbackFile);
    }
    uint8_t random[16] = {};
    size_t got = 0;
    // getrandom may be interrupted or return fewer bytes than asked for, so the loop goes on until
    // the buffer is full or a real error occurs.
    while (got < sizeof random) {
        ssize_t r = getrandom(random + got, sizeof random - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            break;
        }
        got += static_cast<size_t>(r);
    }
    if (got < sizeof random) {
        // No kernel randomness: mix what differs between machines and moments.
        std::string seed = std::to_string(getpid()) + ":" + std::to_string(std::time(nullptr)) + ":" +
                           std::to_string(reinterpret_cast<uintptr_t>(&got));
        std::string h = Sha256Hex(seed);
        return h.substr(0, 32);
    }
    std::string id = ToHex(random, sizeof random);
    std::string parent = Files::ParentOf(fallbackFile);
    // The folder is made first, and the write is skipped if that fails. Either failure costs only
    // the stored copy: the id is still returned.
    if (!(parent.empty() || Files::CreateDirectories(parent, &error)) ||
        !Files::WriteAllTextAtomic(fallbackFile, id + "\n", &error)) {
        Log::Warningf("Application: the device id cannot be kept ({}); it will change next run", error);
    }
    return id;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 sha;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    // Whole blocks are hashed in place: 150 bytes give full = 128 and leave 22 for the tail.
    size_t full = n / 64 * 64;
    for (size_t i = 0; i < full; i += 64)
        sha.Block(p + i);
    uint8_t tail[128] = {};
    size_t rest = n - full;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (rest > 0) std::memcpy(tail, p + full, rest);
    tail[rest] = 0x80;
    // The 0x80 mark and the 8-byte length need 9 bytes after the rest: 55 left over still fit one
    // block, 56 need a second.
    size_t tailSize = rest + 1 + 8 <= 64 ? 64 : 128;
    uint64_t bits = static_cast<uint64_t>(n) * 8;
    // The message length in bits ends the last block, highest byte first: 150 bytes are 1200 bits,
    // 0x04B0, so the final two bytes are 04 and B0.
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    for (size_t i = 0; i < tailSize; i += 64)
        sha.Block(tail + i);
    uint8_t out[32];
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            out[4 * i + j] = static_cast<uint8_t>(sha.h[i] >> (24 - 8 * j));
    return ToHex(out, sizeof out);
}

}  // namespace platform_detail
}  // namespace engine
