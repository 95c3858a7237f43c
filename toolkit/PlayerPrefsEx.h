#pragma once
// Tavrik::PlayerPrefsEx: local storage. One facade over the engine's preference store and the
// object files of the persistent data folder; every key, stored text and file is scrambled with
// Core's byte scrambling so stored state is not readable or editable as plain text.
//
// Storage key of a logical key ("Profile.Data"): Base64(Core::Encrypt(UTF-8 bytes)) with "+",
// "/", "=" and "." replaced by 'p', 's', 'e' and 'd', so it is safe as a file name. The same
// logical key gives the same storage key on every installation with the same core asset.
//
// Object file: <persistent data folder>/<storage key>.tavrik holding Core::Encrypt of the
// record's compact JSON. Two shapes: untyped (the record's own JSON object) and typed (the
// wrapper {"obj": value}, which also stores lists and plain values). A file is replaced so that
// a crash at any moment leaves the old or the new copy whole.
//
// Failures: a file that cannot be written or read is logged ("Can't save the file: ...",
// "Can't read file: ...") and reading then returns the caller's default, as does a missing or
// empty file. A file whose content does not decode to the expected record is logged with the
// file and the parser's message, left as it is, and reported to the caller as a StorageError.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Json.h"
#include "toolkit/RecordType.h"

namespace Tavrik {

// A stored object that is present but does not decode to the expected record.
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The typed object file's wrapper.
template <class T>
struct ObjectData {
    T obj{};
    PEL_FIELDS(obj)
};

class PlayerPrefsEx {
public:
    PlayerPrefsEx() = delete;

    // Base64 of the scrambled UTF-8 bytes (not made file-name safe).
    static std::string EncryptString(std::string_view text);
    // Inverse of EncryptString; none when `text` is not Base64.
    static std::optional<std::string> TryDecryptString(std::string_view text);
    // Inverse of EncryptString; "" when `text` is not Base64.
    static std::string DecryptString(std::string_view text);
    // The storage key of a logical key.
    static std::string EncryptName(std::string_view key);

    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    // The stored text unscrambled; `defaultValue` itself when absent (or when the stored text
    // equals it). A stored text that does not unscramble is logged and gives the default.
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");

    // Typed object file (wrapper form).
    template <class T>
    static void SetObject(std::string_view key, const T& value);
    template <class T>
    static T GetObject(std::string_view key, T defaultValue);

    // Untyped object file: the record's own JSON; `type` is the record's run-time type. GetObject
    // returns `defaultValue` itself when nothing is stored.
    template <class Base>
    static void SetObject(std::string_view key, const RecordType<Base>& type, const Base& value);
    template <class Base>
    static std::shared_ptr<Base> GetObject(std::string_view key, const RecordType<Base>& type,
                                           std::shared_ptr<Base> defaultValue);

    // As GetObject, for records that must never be lost: when the file exists but cannot be
    // read (permission denied, I/O error) or does not decode to the record, it is first moved
    // aside to "<file>.unreadable-<UTC time>", which is logged once, and `defaultValue` is
    // returned, so the next save starts a new file instead of replacing the damaged one. When
    // the file cannot be moved aside either, it is left alone and a StorageError is raised.
    template <class Base>
    static std::shared_ptr<Base> GetObjectOrSetAside(std::string_view key, const RecordType<Base>& type,
                                                     std::shared_ptr<Base> defaultValue,
                                                     std::string_view logPrefix = "PlayerPrefsEx: ");

    // Moves the object file of `key` to "<file>.unreadable-<UTC time>" (a free name). Returns
    // the new path, or none (with the reason in `error`) when it could not be moved.
    static std::optional<std::string> SetAside(std::string_view key, std::string* error = nullptr);

    // Bytes of a file relative to the persistent data folder (its folder is created).
    static void SaveData(std::string_view path, std::span<const uint8_t> data);
    static std::optional<std::vector<uint8_t>> LoadData(std::string_view path);

    // Removes the object file of `key` if there is one, else its preference entry.
    static void Delete(std::string_view key);
    // Wipes the persistent data folder and the temporary cache folder (every failure ignored).
    static void ClearData();

    // The object file of a logical key, relative to the persistent data folder, and in full.
    static std::string ObjectFileName(std::string_view key);
    static std::string ObjectFilePath(std::string_view key);

private:
    static void SaveText(std::string_view key, std::string_view json);
    // The stored JSON text of `key`; none when nothing (or an empty file) is stored. A file that
    // cannot be read is logged and counts as nothing stored, unless `readError` is given: then
    // it receives the reason instead and nothing is logged.
    static std::optional<std::string> LoadText(std::string_view key, std::string* readError = nullptr);
    static void ReportSetAside(std::string_view logPrefix, std::string_view key, const std::string& reason,
                               const std::optional<std::string>& aside, const std::string& error);
    [[noreturn]] static void Fail(std::string_view key, const std::string& message);
};

template <class T>
void PlayerPrefsEx::SetObject(std::string_view key, const T& value) {
    engine::Json j = engine::Json::object();
    engine::WriteJson(j["obj"], value);
    SaveText(key, j.dump());
}

template <class T>
T PlayerPrefsEx::GetObject(std::string_view key, T defaultValue) {
    auto text = LoadText(key);
    if (!text) return defaultValue;
    std::string error;
    auto j = engine::ParseJson(*text, &error);
    if (!j) Fail(key, error);
    if (!j->is_object() || !j->contains("obj")) Fail(key, "expected an object with the member \"obj\"");
    ObjectData<T> wrapper;
    engine::JsonReadContext ctx;
    engine::ReadJson(*j, wrapper, ctx);
    if (!ctx.Ok()) {
        for (auto& e : ctx.errors)
            error += (error.empty() ? "" : "; ") + e;
        Fail(key, error);
    }
    return std::move(wrapper.obj);
}

template <class Base>
void PlayerPrefsEx::SetObject(std::string_view key, const RecordType<Base>& type, const Base& value) {
    SaveText(key, type.ToJsonText(value));
}

template <class Base>
std::shared_ptr<Base> PlayerPrefsEx::GetObject(std::string_view key, const RecordType<Base>& type,
                                               std::shared_ptr<Base> defaultValue) {
    auto text = LoadText(key);
    if (!text) return defaultValue;
    std::string error;
    auto out = type.FromJsonText(*text, &error);
    if (!out) Fail(key, error);
    return out;
}

template <class Base>
std::shared_ptr<Base> PlayerPrefsEx::GetObjectOrSetAside(std::string_view key, const RecordType<Base>& type,
                                                         std::shared_ptr<Base> defaultValue,
                                                         std::string_view logPrefix) {
    std::string reason;
    auto text = LoadText(key, &reason);
    if (text) {
        std::string error;
        if (auto out = type.FromJsonText(*text, &error)) return out;
        reason = "it does not hold the expected record: " + error;
    } else if (reason.empty()) {
        return defaultValue;  // nothing stored
    }
    std::string error;
    auto aside = SetAside(key, &error);
    ReportSetAside(logPrefix, key, reason, aside, error);
    return defaultValue;
}

}  // namespace Tavrik
