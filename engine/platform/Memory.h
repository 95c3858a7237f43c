#pragma once
// The process's own memory: what is resident, and giving back pages it no longer needs.
//
// ReleaseCodePages drops the resident pages of a loaded library's code (its read-only,
// executable mappings, when they hold no private copies): they are the file's pages, so they
// come back from the page cache if the code runs again. Meant for code that runs in bursts,
// such as the software GL driver's shader compiler (libLLVM): compiling a level's shaders
// touches tens of MB of it, and a level runs for minutes without compiling again.
// Linux only; elsewhere the functions do nothing and report 0.

#include <cstddef>
#include <string_view>

namespace engine::Memory {

// Resident set now and at its peak (VmRSS, VmHWM), in bytes.
size_t ResidentBytes();
size_t PeakResidentBytes();
// Starts the peak over at the present resident set.
void ResetPeakResident();
// True when a loaded library's file name contains `library` (the loader's list; cheap).
bool IsLoaded(std::string_view library);
// Drops the resident code pages of every mapped file whose name contains `library`
// ("libLLVM"); returns how many bytes were resident in them before. Reads /proc/self/smaps
// (a few ms) only when such a library is loaded.
size_t ReleaseCodePages(std::string_view library);
// Returns the allocator's free pages to the system (glibc: malloc_trim).
void TrimHeap();
// How much free memory the heap keeps at its top before giving it back on its own, and the
// size from which blocks are mapped on their own instead of taken from the heap (glibc:
// M_TRIM_THRESHOLD and M_MMAP_THRESHOLD, the latter at most 32 MB); both stay fixed.
void SetHeapTrimThreshold(size_t bytes);
// Backs the heap as it now stands with large pages (Linux transparent huge pages: its mapping
// is marked for them, and what is resident there is gathered into 2 MiB pages at once), for
// a scene too big for the processor's address translation cache in 4 KiB pages: every step
// that walks its objects would miss it at most visits. Returns the bytes covered (0 when the
// system does not offer it). Gathering costs about half a millisecond per MB (a heap of
// 54 MB: 26 ms); the resident set barely changes (a heap that large is resident almost whole).
size_t UseLargePagesForHeap();

}  // namespace engine::Memory
