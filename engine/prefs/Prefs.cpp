/*
 * Keeps a typed key-value map in memory and mirrors changes to it into a SQLite table. One
 * process-wide State holds the map, the connection and its prepared statements. A getter or setter
 * first makes sure a store is open, then takes the lock through Locked; getters answer from the
 * map alone, while writers first check that the file on disk is still the one opened, then change
 * the map and last the table. A null `db` with `isOpen` true is the memory-only mode, in which the
 * same paths run and skip the SQL. Log lines are queued under the lock and written after its
 * release.
 */
#include "engine/prefs/Prefs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"

namespace engine {
namespace {

// Stored type tags (the "type" column); never renumber.
enum class PrefType : int { Int = 0, Float = 1, String = 2 };

using Value = std::variant<int, float, std::string>;

// Together with std::equal_to<> this lets the cache be searched by string_view without building a
// std::string. The standard guarantees that a string and a view of the same text hash alike.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

// Damaged makes OpenLocked move the file aside and start over; Failed leaves the file where it is,
// because a file that is locked or not permitted may still hold good data.
enum class OpenResult { Ok, Damaged, Failed };

struct State {
    // Guards every other member but `isOpen`, which is atomic because EnsureOpen and IsOpen read
    // it without the lock. It is not recursive: code that holds it must not call EnsureOpen or the
    // public Prefs functions that lock.
    std::mutex mutex;
    std::atomic<bool> isOpen{false};
    std::string path;
    sqlite3* db = nullptr;  // null while closed or kept in memory only
    // The three statements are prepared once in TryOpen and belong to `db`, so they are set and
    // cleared together with it.
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* removeAll = nullptr;
    dev_t fileDevice = 0;  // identity of the file `db` was opened on
    ino_t fileInode = 0;
    std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> cache;  // everything stored
    std::vector<std::pair<LogType, std::string>> pendingLog;                 // written once unlocked
};

State& S() {
    // Built on first use, so the store also works when called from another file's static
    // initialiser.
    static State s;
    return s;
}

// Holds the store's lock; log lines queued meanwhile are written after it is released, so a
// log listener may use the store.
class Locked {
public:
    Locked() : lock_(S().mutex) {}
    ~Locked() {
        // Taken out before unlocking, since the queue is guarded by the same mutex; from here on
        // other threads may queue new lines.
        auto lines = std::move(S().pendingLog);
        S().pendingLog.clear();
        lock_.unlock();
        for (auto& [type, message] : lines)
            Log::Write(type, message);
    }

private:
    std::unique_lock<std::mutex> lock_;
};

// Call with the lock held; the line is only written when the current Locked goes out of scope.
template <class... A>
void Queue(LogType type, fmt::format_string<A...> f, A&&... a) {
    S().pendingLog.emplace_back(type, "Prefs: " + fmt::format(f, std::forward<A>(a)...));
}

bool IsDamageCode(int rc) {
    // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
    // 267 & 0xff is 11, SQLITE_CORRUPT.
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT;
}

// Finalizing null does nothing, so with the pointer reset CloseDb may run on a half-opened or
// already closed store.
void Finalize(sqlite3_stmt*& s) {
    sqlite3_finalize(s);
    s = nullptr;
}

// Statements go first: sqlite3_close refuses with SQLITE_BUSY while any are left and would keep
// the connection open. The cache is not touched, which CheckFile relies on.
void CloseDb() {
    State& s = S();
    Finalize(s.upsert);
    Finalize(s.remove);
    Finalize(s.removeAll);
    if (s.db) sqlite3_close(s.db);
    s.db = nullptr;
}

// Device and inode together name the file itself rather than its path, so CheckFile can tell a
// replaced file from the one opened.
bool RememberFileIdentity() {
    struct stat st {};
    if (::stat(S().path.c_str(), &st) != 0) return false;
    S().fileDevice = st.st_dev;
    S().fileInode = st.st_ino;
    return true;
}

// Copies by byte count, not up to a terminator, so texts with embedded zero bytes come back whole.
// A null pointer gives an empty string.
std::string ColumnString(sqlite3_stmt* stmt, int column) {
    const void* p = sqlite3_column_blob(stmt, column);
    auto n = static_cast<size_t>(sqlite3_column_bytes(stmt, column));
    return p ? std::string(static_cast<const char*>(p), n) : std::string();
}

// Runs one statement that returns at most one text row; `out` gets that text.
int Exec(sqlite3* db, const char* sql, std::string* out = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) return rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // Keeps the first non-empty row and steps through the rest; for quick_check, which may
        // return several rows, that is the first problem found.
        if (out && out->empty()) {
            const unsigned char* t = sqlite3_column_text(stmt, 0);
            *out = t ? reinterpret_cast<const char*>(t) : "";
        }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Opens the file, checks it and loads every entry into the cache.
OpenResult TryOpen(std::string& error) {
    State& s = S();
    s.cache.clear();
    // NOMUTEX turns off SQLite's own locking for this connection, which is sound only because `db`
    // is used under the store's lock.
    int rc = sqlite3_open_v2(s.path.c_str(), &s.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&](int code) {
        // The message belongs to the connection, so it is copied before CloseDb. A failed open
        // usually still leaves a handle behind, and that is closed here too.
        error = s.db ? sqlite3_errmsg(s.db) : sqlite3_errstr(code);
        CloseDb();
        s.cache.clear();
        return IsDamageCode(code) ? OpenResult::Damaged : OpenResult::Failed;
    };
    if (rc != SQLITE_OK) return fail(rc);
    sqlite3_extended_result_codes(s.db, 1);
    // Waits up to 2000 ms for a lock held by another connection before giving up with SQLITE_BUSY.
    sqlite3_busy_timeout(s.db, 2000);

    std::string mode;
    if ((rc = Exec(s.db, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_OK) return fail(rc);
    // SQLite reports a refused mode change as success with the old mode as the row, so the text
    // has to be compared. The store goes on in that mode.
    if (mode != "wal") Queue(LogType::Warning, "\"{}\" cannot use a write-ahead log (mode {})", s.path, mode);
    if ((rc = Exec(s.db, "PRAGMA synchronous=FULL")) != SQLITE_OK) return fail(rc);
    std::string check;
    if ((rc = Exec(s.db, "PRAGMA quick_check", &check)) != SQLITE_OK) return fail(rc);
    if (check != "ok") {
        error = "integrity check: " + check;
        CloseDb();
        return OpenResult::Damaged;
    }
    // `value` has no declared type, so SQLite stores what is bound without converting it: the text
    // "12" stays text. The type checks while loading depend on this.
    rc =
        Exec(s.db,
             "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) "
             "WITHOUT ROWID");
    if (rc != SQLITE_OK) return fail(rc);

    sqlite3_stmt* select = nullptr;
    rc = sqlite3_prepare_v2(s.db, "SELECT key, type, value FROM prefs", -1, &select, nullptr);
    if (rc != SQLITE_OK) {
        // A table of this name with other columns: not a file of ours any more.
        error = sqlite3_errmsg(s.db);
        CloseDb();
        return OpenResult::Damaged;
    }
    // A row counts only if its tag and the stored column type agree. Others are left in the file
    // and out of the cache.
    int skipped = 0;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        std::string key = ColumnString(select, 0);
        int type = sqlite3_column_int(select, 1);
        if (type == int(PrefType::Int) && sqlite3_column_type(select, 2) == SQLITE_INTEGER) {
            s.cache.insert_or_assign(std::move(key), Value(sqlite3_column_int(select, 2)));
        } else if (type == int(PrefType::Float) && sqlite3_column_type(select, 2) == SQLITE_INTEGER) {
            // Reverses the bit pattern written by BindAndStep: 1.0f is stored as 1065353216
            // (0x3F800000).
            auto bits = static_cast<uint32_t>(sqlite3_column_int64(select, 2));
            s.cache.insert_or_assign(std::move(key), Value(std::bit_cast<float>(bits)));
        } else if (type == int(PrefType::String) && sqlite3_column_type(select, 2) == SQLITE_TEXT) {
            s.cache.insert_or_assign(std::move(key), Value(ColumnString(select, 2)));
        } else {
            ++skipped;
        }
    }
    // Finalized before the result is checked, because `fail` closes the connection and an open
    // statement would prevent that.
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) return fail(rc);
    if (skipped)
        Queue(LogType::Warning, "{} entries of \"{}\" have an unknown type and were ignored", skipped,
              s.path);

    const char* upsertSql =
        "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";
    // SQLITE_OK is 0, so the chain stops at the first failure, and `fail` finalizes the statements
    // prepared before it.
    if ((rc = sqlite3_prepare_v3(s.db, upsertSql, -1, SQLITE_PREPARE_PERSISTENT, &s.upsert, nullptr)) ||
        (rc = sqlite3_prepare_v3(s.db, "DELETE FROM prefs WHERE key = ?1", -1, SQLITE_PREPARE_PERSISTENT,
                                 &s.remove, nullptr)) ||
        (rc = sqlite3_prepare_v3(s.db, "DELETE FROM prefs", -1, SQLITE_PREPARE_PERSISTENT, &s.removeAll,
                                 nullptr)))
        return fail(rc);
    RememberFileIdentity();
    return OpenResult::Ok;
}

// Runs `upsert`, or `remove` when `value` is null. SQLITE_STATIC means SQLite does not copy the
// texts, so key and value must stay alive for the call; the bindings are cleared before returning
// so that no pointer to them remains. Outside an explicit transaction the step commits by itself.
int BindAndStep(sqlite3_stmt* stmt, std::string_view key, const Value* value) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (value) {
        // The variant's index is the stored tag, so the order int, float, string in Value must
        // keep matching PrefType 0, 1, 2.
        sqlite3_bind_int(stmt, 2, static_cast<int>(value->index()));
        if (auto* i = std::get_if<int>(value)) {
            sqlite3_bind_int(stmt, 3, *i);
        } else if (auto* f = std::get_if<float>(value)) {
            // The bit pattern, so every float (NaN, -0) reads back exactly.
            sqlite3_bind_int64(stmt, 3, std::bit_cast<uint32_t>(*f));
        } else {
            const auto& text = std::get<std::string>(*value);
            sqlite3_bind_text(stmt, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
    }
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Writes the whole cache into the (empty or foreign) open database in one transaction.
bool WriteWholeCache() {
    State& s = S();
    // IMMEDIATE takes the write lock at the start, so a busy database shows up before anything has
    // been changed.
    if (Exec(s.db, "BEGIN IMMEDIATE") != SQLITE_OK) return false;
    // Clears rows of a file that was put in place of ours; the cache is what counts.
    bool ok = sqlite3_step(s.removeAll) == SQLITE_DONE;
    sqlite3_reset(s.removeAll);
    for (const auto& [key, value] : s.cache) {
        if (!ok) break;
        ok = BindAndStep(s.upsert, key, &value) == SQLITE_OK;
    }
    if (ok && Exec(s.db, "COMMIT") == SQLITE_OK) return true;
    Exec(s.db, "ROLLBACK");
    return false;
}

// On POSIX systems rename replaces an existing target, so only the latest damaged file is kept.
void MoveAside(const std::string& from, const std::string& to) {
    if (Files::Exists(from)) std::rename(from.c_str(), to.c_str());
}

// Opens `path`; on failure the store keeps values in memory. Called under the lock.
bool OpenLocked(const std::string& path) {
    State& s = S();
    CloseDb();
    s.cache.clear();
    s.path = path;
    // Set before anything can fail: a memory-only store counts as open, so later calls don't try
    // the file again and again.
    s.isOpen = true;

    std::string error;
    std::string parent = Files::ParentOf(path);
    if (!parent.empty() && !Files::CreateDirectories(parent, &error)) {
        Queue(LogType::Error,
              "cannot open the preference store \"{}\" ({}); preferences are kept in memory for this run",
              path, error);
        return false;
    }
    OpenResult result = TryOpen(error);
    if (result == OpenResult::Damaged) {
        std::string aside = path + ".corrupt";
        MoveAside(path, aside);
        // The write-ahead log can hold commits that are not in the main file yet, so it moves
        // along under the matching name. The -shm file is only an index to that log and can be
        // dropped.
        MoveAside(path + "-wal", aside + "-wal");
        Files::DeleteFile(path + "-shm", nullptr);
        Queue(LogType::Error,
              "the preference store \"{}\" is damaged ({}); it was moved to \"{}\" and a new one started",
              path, error, aside);
        // One retry only; if this one fails as well, whatever the reason, the store stays in
        // memory.
        result = TryOpen(error);
    }
    if (result != OpenResult::Ok) {
        Queue(LogType::Error,
              "cannot open the preference store \"{}\" ({}); preferences are kept in memory for this run",
              path, error);
        return false;
    }
    return true;
}

// When the file was deleted or replaced under the open store, starts a new one with what the
// store holds. Called under the lock before writes.
void CheckFile() {
    State& s = S();
    if (!s.db) return;
    struct stat st {};
    bool exists = ::stat(s.path.c_str(), &st) == 0;
    // Writing to a file that was deleted while open still succeeds on POSIX systems, but the data
    // is gone once it is closed, hence this comparison.
    if (exists && st.st_dev == s.fileDevice && st.st_ino == s.fileInode) return;

    Queue(LogType::Warning, "the preference store \"{}\" was {} while open; writing a new one", s.path,
          exists ? "replaced" : "deleted");
    // Moved out because OpenLocked clears the cache and loads the new file's rows; putting it back
    // below makes the held values win, even when the reopening failed.
    auto cache = std::move(s.cache);
    CloseDb();
    if (!exists) {
        // Left over from the deleted database; a new file must not replay them.
        Files::DeleteFile(s.path + "-wal", nullptr);
        Files::DeleteFile(s.path + "-shm", nullptr);
    }
    std::string path = s.path;
    bool isOpened = OpenLocked(path);
    s.cache = std::move(cache);
    if (isOpened && !WriteWholeCache())
        Queue(LogType::Error, "cannot write the preferences into \"{}\": {}", s.path, sqlite3_errmsg(s.db));
}

// Opens the default file when nothing is open yet. Called without the lock.
void EnsureOpen() {
    if (S().isOpen) return;
    std::string path = Files::Combine(Application::persistentDataPath(), "prefs.sqlite");
    Locked lock;
    // Checked again under the lock, since another thread may have opened a store after the first
    // check.
    if (!S().isOpen) OpenLocked(path);
}

void Store(std::string_view key, Value value) {
    EnsureOpen();
    Locked lock;
    State& s = S();
    // Runs before the comparison with the old value, so setting an unchanged value still brings
    // back a deleted file.
    CheckFile();
    auto it = s.cache.find(key);
    if (it != s.cache.end()) {
        const Value& old = it->second;
        // Floats are compared by their bits: 0.0f and -0.0f are equal by == but get stored as a
        // change, while the same NaN set twice is not written again.
        bool isSame =
            old.index() == value.index() &&
            (std::holds_alternative<float>(value) ? std::bit_cast<uint32_t>(std::get<float>(old)) ==
                                                        std::bit_cast<uint32_t>(std::get<float>(value))
                                                  : old == value);
        if (isSame) return;
        it->second = std::move(value);
    } else {
        it = s.cache.emplace(std::string(key), std::move(value)).first;
    }
    if (!s.db) return;
    // The cache already has the new value, so after a failed write this run still reads it, though
    // the file does not have it.
    if (int rc = BindAndStep(s.upsert, key, &it->second); rc != SQLITE_OK)
        Queue(LogType::Error, "cannot store \"{}\": {}", key, sqlite3_errmsg(s.db));
}

// There is no conversion between types: a key set with SetInt and read with GetFloat gives the
// default.
template <class T>
T Fetch(std::string_view key, T defaultValue) {
    EnsureOpen();
    Locked lock;
    auto it = S().cache.find(key);
    if (it == S().cache.end()) return defaultValue;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return defaultValue;
}

}  // namespace

bool Prefs::Open(const std::string& path) {
    Locked lock;
    return OpenLocked(path);
}

void Prefs::Close() {
    Locked lock;
    // Comes before closing, so a file deleted during the run is written again from the cache while
    // that still exists.
    CheckFile();
    CloseDb();
    S().cache.clear();
    S().path.clear();
    S().isOpen = false;
}

// Also true for a store kept in memory only; it does not open one by itself.
bool Prefs::IsOpen() { return S().isOpen; }

bool Prefs::IsPersistent() {
    Locked lock;
    return S().db != nullptr;
}

std::string Prefs::Path() {
    Locked lock;
    return S().path;
}

void Prefs::SetInt(std::string_view key, int value) { Store(key, Value(value)); }
void Prefs::SetFloat(std::string_view key, float value) { Store(key, Value(value)); }
void Prefs::SetString(std::string_view key, std::string_view value) { Store(key, Value(std::string(value))); }

int Prefs::GetInt(std::string_view key, int defaultValue) { return Fetch<int>(key, defaultValue); }
float Prefs::GetFloat(std::string_view key, float defaultValue) { return Fetch<float>(key, defaultValue); }

// Separate from Fetch so that the default is turned into a std::string only when it is needed.
std::string Prefs::GetString(std::string_view key, std::string_view defaultValue) {
    EnsureOpen();
    Locked lock;
    auto it = S().cache.find(key);
    if (it != S().cache.end())
        if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
    return std::string(defaultValue);
}

bool Prefs::HasKey(std::string_view key) {
    EnsureOpen();
    Locked lock;
    return S().cache.find(key) != S().cache.end();
}

void Prefs::DeleteKey(std::string_view key) {
    EnsureOpen();
    Locked lock;
    State& s = S();
    CheckFile();
    auto it = s.cache.find(key);
    // An absent key ends here without any write to the database.
    if (it == s.cache.end()) return;
    s.cache.erase(it);
    if (!s.db) return;
    if (int rc = BindAndStep(s.remove, key, nullptr); rc != SQLITE_OK)
        Queue(LogType::Error, "cannot delete \"{}\": {}", key, sqlite3_errmsg(s.db));
}

void Prefs::DeleteAll() {
    EnsureOpen();
    Locked lock;
    State& s = S();
    CheckFile();
    s.cache.clear();
    if (!s.db) return;
    // Deletes all rows, including those skipped while loading, which the cache knows nothing
    // about.
    int rc = sqlite3_step(s.removeAll);
    sqlite3_reset(s.removeAll);
    if (rc != SQLITE_DONE) Queue(LogType::Error, "cannot delete every entry: {}", sqlite3_errmsg(s.db));
}

void Prefs::Save() {
    EnsureOpen();
    Locked lock;
    CheckFile();
    // PASSIVE copies what it can without waiting for other connections. The result can be ignored
    // because whatever is not copied stays committed in the log.
    if (S().db) sqlite3_wal_checkpoint_v2(S().db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

}  // namespace engine
