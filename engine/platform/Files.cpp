/*
 * Reads, writes, lists and deletes files through POSIX calls and std::filesystem. Functions that
 * take an error string send their failure messages through one helper, to that string or to the
 * log. A save goes to a uniquely named temporary file beside the target, which is flushed, closed
 * and then renamed over it. The cleanup pass recognises those names and uses the process id in
 * them to tell leftovers from saves under way, so the name format must stay the same in both
 * places.
 */
#include "engine/platform/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/core/Log.h"

namespace engine::Files {
namespace fs = std::filesystem;

namespace {

// Either hands the message to the caller or logs it.
void Fail(std::string* error, std::string message) {
    // The string is written only on failure, so a caller that passes an empty one can tell a quiet
    // miss from a reported error.
    if (error) {
        *error = std::move(message);
    } else {
        Log::Error("Files: " + message);
    }
}

std::string ErrnoText(int e) { return std::strerror(e); }

// Owns one descriptor, so early returns cannot leak it. Copying is off because two owners would
// close the same number twice, perhaps after it had been reused.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Close(); }
    int Get() const { return fd_; }
    bool IsValid() const { return fd_ >= 0; }
    // Forgets the descriptor even when close fails, so a second call or the destructor does
    // nothing. The destructor drops the result; a writer that must see a late error calls this
    // itself.
    int Close() {
        int rc = 0;
        if (fd_ >= 0) rc = ::close(fd_);
        fd_ = -1;
        return rc;
    }

private:
    int fd_;
};

// write may take fewer bytes than asked: if it accepts 4 of 10, the next call offers the remaining
// 6. On failure errno is left for the caller to report.
bool WriteFully(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::vector<std::string> List(const std::string& dir, bool directories) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return out;
    for (const auto& entry : it) {
        std::error_code typeEc;
        // Both type checks follow links. The extra test leaves out a link to a folder, while a
        // link to a regular file still counts as a file.
        bool isDir = entry.is_directory(typeEc) && !entry.is_symlink(typeEc);
        bool isFile = entry.is_regular_file(typeEc);
        if (directories ? isDir : isFile) out.push_back(entry.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadAllBytes(const std::string& path, std::string* error) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsValid()) {
        if (errno != ENOENT) Fail(error, "cannot open \"" + path + "\": " + ErrnoText(errno));
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) {
        Fail(error, "cannot read \"" + path + "\": " + ErrnoText(errno));
        return std::nullopt;
    }
    if (S_ISDIR(st.st_mode)) {
        Fail(error, "cannot read \"" + path + "\": it is a folder");
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    // The size is only a hint for the first allocation. Reading goes on until read returns 0, so a
    // file that reports size 0, as those in /proc do, is still read to its end.
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t r = ::read(fd.Get(), buffer, sizeof buffer);
        if (r < 0) {
            if (errno == EINTR) continue;
            Fail(error, "cannot read \"" + path + "\": " + ErrnoText(errno));
            return std::nullopt;
        }
        if (r == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + r);
    }
    return bytes;
}

std::optional<std::string> ReadAllText(const std::string& path, std::string* error) {
    auto bytes = ReadAllBytes(path, error);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool WriteAllBytesAtomic(const std::string& path, const void* data, size_t size, std::string* error) {
    static std::atomic<unsigned> counter{0};
    const std::string dir = ParentOf(path);
    std::string temp;
    int fdNum = -1;
    // The process id keeps programs apart and the counter keeps threads and successive saves
    // apart, as in "a.json.tmp.812.0". O_EXCL refuses a name already in use, and the loop then
    // tries the next number; any other error ends it at once.
    for (int attempt = 0; attempt < 16 && fdNum < 0; ++attempt) {
        temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        fdNum = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fdNum < 0 && errno != EEXIST) break;
    }
    if (fdNum < 0) {
        Fail(error, "cannot write \"" + path + "\": " + ErrnoText(errno));
        return false;
    }
    Fd fd(fdNum);
    // errno is saved first because close and unlink may overwrite it.
    auto abandon = [&](const char* what) {
        int e = errno;
        fd.Close();
        ::unlink(temp.c_str());
        Fail(error, "cannot write \"" + path + "\" (" + what + "): " + ErrnoText(e));
        return false;
    };
    if (!WriteFully(fd.Get(), static_cast<const uint8_t*>(data), size)) return abandon("write");
    // The flush must come before the rename; otherwise a power cut could leave the final name on
    // content that never reached the disk.
    if (::fsync(fd.Get()) != 0) return abandon("flush");
    if (fd.Close() != 0) return abandon("close");
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon("rename");
    // Make the rename itself durable; the new content is already whole either way.
    Fd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.IsValid()) ::fsync(dirFd.Get());
    return true;
}

namespace {
// The writer's process id when `name` is a temporary of WriteAllBytesAtomic.
std::optional<long> TemporaryOwner(std::string_view name) {
    // Parsed from the right, since the file's own name may contain dots: "a.json.tmp.812.3" gives
    // counter 3 and process id 812, and the four characters before the id's dot must be ".tmp".
    // The 18-digit limit keeps stol within a 64-bit long.
    auto lastDot = name.rfind('.');
    if (lastDot == std::string_view::npos || lastDot + 1 == name.size()) return std::nullopt;
    auto pidDot = name.rfind('.', lastDot - 1);
    if (pidDot == std::string_view::npos || pidDot + 1 == lastDot) return std::nullopt;
    auto digits = [](std::string_view d) {
        return !d.empty() && d.size() <= 18 && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::string_view counter = name.substr(lastDot + 1), pid = name.substr(pidDot + 1, lastDot - pidDot - 1);
    if (!digits(counter) || !digits(pid) || pidDot < 4 || name.substr(pidDot - 4, 4) != ".tmp")
        return std::nullopt;
    return std::stol(std::string(pid));
}
}  // namespace

int RemoveStaleTemporaryFiles(const std::string& dir) {
    int removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    for (auto end = fs::recursive_directory_iterator(); it != end; it.increment(ec)) {
        if (ec) break;
        std::error_code typeEc;
        if (!it->is_regular_file(typeEc) || it->is_symlink(typeEc)) continue;
        auto owner = TemporaryOwner(it->path().filename().native());
        if (!owner) continue;
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does
        // but belongs to another user. The range check comes first because kill treats 0 and
        // negative ids as process groups, and a larger number would change in the cast.
        bool alive = *owner != ::getpid() && *owner > 0 && *owner <= INT32_MAX &&
                     (::kill(static_cast<pid_t>(*owner), 0) == 0 || errno == EPERM);
        if (alive) continue;
        if (::unlink(it->path().c_str()) == 0) {
            ++removed;
        } else {
            Log::Errorf("Files: cannot remove the stale temporary file \"{}\": {}", it->path().string(),
                        ErrnoText(errno));
        }
    }
    if (removed > 0)
        Log::Infof("Files: removed {} temporary file(s) left by interrupted saves in {}", removed, dir);
    return removed;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path, std::string* error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    Fail(error, "cannot delete \"" + path + "\": " + ErrnoText(errno));
    return false;
}

bool DeleteDirectory(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) {
        Fail(error, "cannot delete folder \"" + path + "\": " + ec.message());
        return false;
    }
    return true;
}

bool CreateDirectories(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // The folder's presence decides, not the error code, so a folder that another process made in
    // the meantime counts as success.
    if (IsDirectory(path)) return true;
    Fail(error, "cannot create folder \"" + path + "\": " + (ec ? ec.message() : "a file is in the way"));
    return false;
}

std::vector<std::string> ListFiles(const std::string& dir) { return List(dir, false); }
std::vector<std::string> ListDirectories(const std::string& dir) { return List(dir, true); }

// An empty `a` gives `b` alone, so a relative name is not turned into one under "/".
std::string Combine(std::string_view a, std::string_view b) {
    std::string out(a);
    if (!out.empty() && out.back() != '/') out += '/';
    out += b;
    return out;
}

// "/a" gives "/", "x/a" gives "x" and a bare "a" gives "", which WriteAllBytesAtomic reads as the
// current folder.
std::string ParentOf(std::string_view path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

}  // namespace engine::Files
