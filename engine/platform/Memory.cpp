#include "engine/platform/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#if defined(__linux__)
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace engine::Memory {

namespace {
size_t StatusBytes(const char* key) {
#if defined(__linux__)
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0) return size_t(std::stoull(line.substr(n))) * 1024;
#else
    (void)key;
#endif
    return 0;
}
}  // namespace

size_t ResidentBytes() { return StatusBytes("VmRSS:"); }
size_t PeakResidentBytes() { return StatusBytes("VmHWM:"); }

void ResetPeakResident() {
#if defined(__linux__)
    std::ofstream("/proc/self/clear_refs") << "5";
#endif
}

bool IsLoaded(std::string_view library) {
#if defined(__linux__)
    // The loader's own list: no file to read, a few microseconds.
    struct Search {
        std::string_view name;
        bool found = false;
    } search{library};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            s->found =
                info->dlpi_name && std::string_view(info->dlpi_name).find(s->name) != std::string_view::npos;
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
#else
    (void)library;
    return false;
#endif
}

size_t ReleaseCodePages(std::string_view library) {
    size_t released = 0;
#if defined(__linux__)
    if (!IsLoaded(library)) return 0;
    // smaps: a header line per mapping ("start-end perms offset dev inode path"), then its
    // counters; a mapping is dropped once its Rss and Anonymous lines have been read.
    std::ifstream in("/proc/self/smaps");
    std::string line;
    unsigned long start = 0, end = 0;
    bool candidate = false;
    size_t rss = 0;
    while (std::getline(in, line)) {
        unsigned long a = 0, b = 0;
        char perms[5] = {};
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &a, &b, perms, &pathAt) >= 3 &&
            pathAt > 0) {
            start = a;
            end = b;
            rss = 0;
            // Code only: readable and executable, never writable (nothing of the program's
            // state lives there).
            candidate = perms[0] == 'r' && perms[1] == '-' && perms[2] == 'x' &&
                        line.find(library, size_t(pathAt)) != std::string::npos;
            continue;
        }
        if (!candidate) continue;
        size_t kb = 0;
        if (std::sscanf(line.c_str(), "Rss: %zu kB", &kb) == 1) {
            rss = kb * 1024;
        } else if (std::sscanf(line.c_str(), "Anonymous: %zu kB", &kb) == 1) {
            // Private copies (a relocated page) would be lost: keep such a mapping whole.
            if (kb == 0 && rss > 0 &&
                madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED) == 0)
                released += rss;
            candidate = false;
        }
    }
#else
    (void)library;
#endif
    return released;
}

size_t UseLargePagesForHeap() {
    size_t covered = 0;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr unsigned long kLarge = 2ul << 20;
    std::ifstream in("/proc/self/maps");
    std::string line;
    while (std::getline(in, line)) {
        unsigned long a = 0, b = 0;
        if (line.find("[heap]") == std::string::npos || std::sscanf(line.c_str(), "%lx-%lx", &a, &b) != 2)
            continue;
        // Whole large pages only: the part of the heap they cover.
        a = (a + kLarge - 1) & ~(kLarge - 1);
        b &= ~(kLarge - 1);
        if (b <= a) continue;
        void* start = reinterpret_cast<void*>(a);
        if (madvise(start, b - a, MADV_HUGEPAGE) != 0) continue;
        // Pages already resident are gathered now (MADV_COLLAPSE, Linux 6.1); else only as the
        // system's background scan reaches them.
        constexpr int kCollapse = 25;
        madvise(start, b - a, kCollapse);
        covered += b - a;
    }
#endif
    return covered;
}

void TrimHeap() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void SetHeapTrimThreshold(size_t bytes) {
#if defined(__GLIBC__)
    // Setting either stops glibc from moving the thresholds as it goes.
    mallopt(M_TRIM_THRESHOLD, int(std::min<size_t>(bytes, size_t(1) << 30)));
    mallopt(M_MMAP_THRESHOLD, int(std::min<size_t>(bytes, size_t(1) << 25)));
#else
    (void)bytes;
#endif
}

}  // namespace engine::Memory
