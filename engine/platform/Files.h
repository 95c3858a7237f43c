#pragma once
// Small file and folder helpers for the services. Paths are plain UTF-8 strings; nothing here
// throws. A failure is logged with the tag "Files: " and the path, unless the caller passes an
// `error` string, which then receives the message instead (so a service can log it with its
// own wording). Reads of a missing file are not an error: they return none quietly.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::Files {

// The whole file, or none when it does not exist or cannot be read.
std::optional<std::vector<uint8_t>> ReadAllBytes(const std::string& path, std::string* error = nullptr);
std::optional<std::string> ReadAllText(const std::string& path, std::string* error = nullptr);

// Replaces the file so that a crash at any moment leaves either the old or the new content
// whole: the bytes go to a temporary file in the same folder, are flushed to the disk, and the
// temporary file is renamed over `path` (the folder entry is flushed too). On failure the old
// file is untouched, the temporary file removed, and false returned. The folder must exist.
bool WriteAllBytesAtomic(const std::string& path, const void* data, size_t size,
                         std::string* error = nullptr);
inline bool WriteAllBytesAtomic(const std::string& path, const std::vector<uint8_t>& bytes,
                                std::string* error = nullptr) {
    return WriteAllBytesAtomic(path, bytes.data(), bytes.size(), error);
}
inline bool WriteAllTextAtomic(const std::string& path, std::string_view text, std::string* error = nullptr) {
    return WriteAllBytesAtomic(path, text.data(), text.size(), error);
}

// Removes the temporary files ("<file>.tmp.<pid>.<n>") that WriteAllBytesAtomic leaves behind
// when its process is killed mid-write, in `dir` and the folders below it: those of processes
// that no longer run, and this process's own (call it before this process saves anything).
// The temporaries of a live process (another copy of the program) are kept. Returns how many
// were removed.
int RemoveStaleTemporaryFiles(const std::string& dir);

// True when a file or folder exists at `path`.
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);

// Removes one file (not a folder). True when nothing is left at `path`, including when there
// was nothing to begin with.
bool DeleteFile(const std::string& path, std::string* error = nullptr);
// Removes a folder with all its contents. True when nothing is left at `path`.
bool DeleteDirectory(const std::string& path, std::string* error = nullptr);
// Creates `path` and any missing parents. True when the folder exists afterwards.
bool CreateDirectories(const std::string& path, std::string* error = nullptr);

// Full paths of the regular files (or of the folders) directly inside `dir`, sorted by name.
// Empty when `dir` does not exist.
std::vector<std::string> ListFiles(const std::string& dir);
std::vector<std::string> ListDirectories(const std::string& dir);

// "a" + "/" + "b", without doubling a slash already at the end of `a`.
std::string Combine(std::string_view a, std::string_view b);
// The folder part of a path ("" when it has none).
std::string ParentOf(std::string_view path);

}  // namespace engine::Files
