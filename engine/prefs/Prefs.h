#pragma once
// The key-value preference store: small integers, floats and texts kept between runs.
//
// A key holds one value of one type; setting it with another type replaces it, and reading it
// as another type gives the caller's default. Reads come from memory. Every Set/Delete is its
// own committed SQLite transaction before the call returns, in WAL mode with synchronous=FULL:
// once a call has returned, the value survives the process being killed and the machine losing
// power (a preference write costs a few hundred microseconds; nothing here writes per frame).
//
// The store lives in "<persistent data folder>/prefs.sqlite" unless `Open` names another file.
// When that file cannot be opened the store keeps values in memory for the run, after a log
// line that says why; a damaged file is moved aside to "prefs.sqlite.corrupt" and a new one
// started. If the file is deleted while the store is open (a wipe of the data folder), the next
// write or `Save` writes a new file holding everything the store holds. Safe to call from any
// thread. Log lines carry the tag "Prefs: ".

#include <string>
#include <string_view>

namespace engine {

class Prefs {
public:
    Prefs() = delete;

    // Opens the store at `path` (closing any open one) and loads it into memory. Returns false
    // when the store fell back to memory only. Without a call, the first use opens the default.
    static bool Open(const std::string& path);
    // Flushes and closes; the next use opens the default file again.
    static void Close();
    static bool IsOpen();
    // False while values are kept in memory only.
    static bool IsPersistent();
    // The database file in use ("" while closed).
    static std::string Path();

    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Every write is already durable; Save folds the write-ahead log into the main file and
    // rewrites the file if it was deleted under the store. Call it when the application pauses
    // or quits.
    static void Save();
};

}  // namespace engine
