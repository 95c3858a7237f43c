/*
 * Keeps local state under scrambled keys, either as entries of the engine's preference store or as
 * one file per object. Both routes derive their key from EncryptName, so a value is found again
 * only while that mapping stays the same. Object records pass as JSON text through SaveText and
 * LoadText, which scramble and unscramble the bytes around the file access. The header's templates
 * do the parsing and come back here to set a damaged file aside or to raise a StorageError.
 */
#include "toolkit/PlayerPrefsEx.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/prefs/Prefs.h"
#include "toolkit/Core.h"
#include "toolkit/Crypto.h"

namespace Tavrik {

namespace {
constexpr const char* kExtension = ".tavrik";

// Returns a view, not a copy, so the text must outlive its use; the callers here consume it within
// the same expression.
std::span<const uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}
}  // namespace

std::string PlayerPrefsEx::EncryptString(std::string_view text) {
    return Crypto::Base64Encode(Core::Encrypt(Bytes(text)));
}

// Only the Base64 step yields nullopt; the bytes that Core::Decrypt returns are taken as the text
// without a further check.
std::optional<std::string> PlayerPrefsEx::TryDecryptString(std::string_view text) {
    auto bytes = Crypto::Base64Decode(text);
    if (!bytes) return std::nullopt;
    auto plain = Core::Decrypt(*bytes);
    return std::string(plain.begin(), plain.end());
}

// An empty result can mean an empty text or a failed decode; use TryDecryptString where the two
// must be told apart.
std::string PlayerPrefsEx::DecryptString(std::string_view text) {
    return TryDecryptString(text).value_or("");
}

// Replaces characters one for one, so "ab+/c=" becomes "abpsce". The result cannot be decoded
// back, because 'p', 's', 'e' and 'd' are also ordinary Base64 characters. Changing a replacement
// would leave existing entries and files unreachable under their old names.
std::string PlayerPrefsEx::EncryptName(std::string_view key) {
    std::string name = EncryptString(key);
    for (char& c : name) {
        switch (c) {
            case '+':
                c = 'p';
                break;
            case '/':
                c = 's';
                break;
            case '=':
                c = 'e';
                break;
            case '.':
                c = 'd';
                break;
            default:
                break;
        }
    }
    return name;
}

// Numbers are stored as they are; only the key is scrambled.
void PlayerPrefsEx::SetInt(std::string_view key, int value) {
    engine::Prefs::SetInt(EncryptName(key), value);
}
int PlayerPrefsEx::GetInt(std::string_view key, int defaultValue) {
    return engine::Prefs::GetInt(EncryptName(key), defaultValue);
}
void PlayerPrefsEx::SetFloat(std::string_view key, float value) {
    engine::Prefs::SetFloat(EncryptName(key), value);
}
float PlayerPrefsEx::GetFloat(std::string_view key, float defaultValue) {
    return engine::Prefs::GetFloat(EncryptName(key), defaultValue);
}
void PlayerPrefsEx::SetString(std::string_view key, std::string_view value) {
    engine::Prefs::SetString(EncryptName(key), EncryptString(value));
}
std::string PlayerPrefsEx::GetString(std::string_view key, std::string_view defaultValue) {
    std::string stored = engine::Prefs::GetString(EncryptName(key), defaultValue);
    // For an absent key the store hands back the default, which is plain text and must not go
    // through the decoder.
    if (stored == defaultValue) return stored;
    auto plain = TryDecryptString(stored);
    if (!plain) {
        engine::Log::Errorf(
            "PlayerPrefsEx: the stored text of \"{}\" is not a scrambled text; using the default", key);
        return std::string(defaultValue);
    }
    return *plain;
}

std::string PlayerPrefsEx::ObjectFileName(std::string_view key) { return EncryptName(key) + kExtension; }
std::string PlayerPrefsEx::ObjectFilePath(std::string_view key) {
    return engine::Files::Combine(engine::Application::persistentDataPath(), ObjectFileName(key));
}

void PlayerPrefsEx::SaveData(std::string_view path, std::span<const uint8_t> data) {
    std::string full = engine::Application::persistentDataPath() + "/" + std::string(path);
    std::string error;
    std::string folder = engine::Files::ParentOf(full);
    // The folder has to exist before the write. A failure here or in the write is only logged, so
    // the caller gets no sign that nothing was saved.
    if (!folder.empty() && !engine::Files::CreateDirectories(folder, &error)) {
        engine::Log::Error("Can't save the file: " + error);
        return;
    }
    if (!engine::Files::WriteAllBytesAtomic(full, data.data(), data.size(), &error))
        engine::Log::Error("Can't save the file: " + error);
}

std::optional<std::vector<uint8_t>> PlayerPrefsEx::LoadData(std::string_view path) {
    std::string full = engine::Application::persistentDataPath() + "/" + std::string(path);
    // A missing file is a normal case and is not logged, unlike one that exists but cannot be
    // read.
    if (!engine::Files::Exists(full)) return std::nullopt;
    std::string error;
    auto bytes = engine::Files::ReadAllBytes(full, &error);
    if (!bytes) {
        engine::Log::Error("Can't read file: " + (error.empty() ? full : error));
        return std::nullopt;
    }
    return bytes;
}

void PlayerPrefsEx::SaveText(std::string_view key, std::string_view json) {
    SaveData(ObjectFileName(key), Core::Encrypt(Bytes(json)));
}

std::optional<std::string> PlayerPrefsEx::LoadText(std::string_view key, std::string* readError) {
    std::optional<std::vector<uint8_t>> bytes;
    // With readError the file is read directly instead of through LoadData, so the reason reaches
    // the caller and is not logged here as well.
    if (readError) {
        std::string full = ObjectFilePath(key);
        // Leaves readError untouched. GetObjectOrSetAside takes an empty reason to mean that
        // nothing is stored.
        if (!engine::Files::Exists(full)) return std::nullopt;
        std::string error;
        bytes = engine::Files::ReadAllBytes(full, &error);
        // The reason must not be empty, or GetObjectOrSetAside would treat an unreadable file as
        // absent and the next save would replace it.
        if (!bytes) {
            *readError = error.empty() ? "it cannot be read" : error;
            return std::nullopt;
        }
    } else {
        bytes = LoadData(ObjectFileName(key));
    }
    // An empty file counts as nothing stored and sets no reason, so it is not moved aside.
    if (!bytes || bytes->empty()) return std::nullopt;
    auto plain = Core::Decrypt(*bytes);
    return std::string(plain.begin(), plain.end());
}

std::optional<std::string> PlayerPrefsEx::SetAside(std::string_view key, std::string* error) {
    std::string file = ObjectFilePath(key);
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    // The stamp takes 16 characters plus the terminator for a four-digit year, well within the
    // buffer.
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string base = file + ".unreadable-" + stamp;
    std::string target = base;
    // rename replaces an existing target, so a free name is looked for first: the base name, then
    // "-2", "-3" and so on.
    for (int n = 2; engine::Files::Exists(target); ++n)
        target = base + "-" + std::to_string(n);
    if (::rename(file.c_str(), target.c_str()) != 0) {
        if (error) *error = fmt::format("cannot move \"{}\" aside: {}", file, std::strerror(errno));
        return std::nullopt;
    }
    return target;
}

// Returns only when the file was moved, after which the caller goes on with its default. Otherwise
// it throws, so that the caller never receives a default whose later save would overwrite the file
// left in place.
void PlayerPrefsEx::ReportSetAside(std::string_view logPrefix, std::string_view key,
                                   const std::string& reason, const std::optional<std::string>& aside,
                                   const std::string& error) {
    std::string file = ObjectFilePath(key);
    if (aside) {
        engine::Log::Error(
            fmt::format("{}The stored \"{}\" ({}) was not loaded: {}. It is kept as {}; starting afresh.",
                        logPrefix, key, file, reason, *aside));
        return;
    }
    std::string text = fmt::format("{}The stored \"{}\" ({}) was not loaded: {}; it is left in place ({}).",
                                   logPrefix, key, file, reason, error);
    engine::Log::Error(text);
    throw StorageError(text);
}

// Ends every failed decode in the GetObject templates, which go on to use the parsed value without
// another check and so depend on this not returning. The file itself is not touched.
void PlayerPrefsEx::Fail(std::string_view key, const std::string& message) {
    std::string text = fmt::format("PlayerPrefsEx: {} (\"{}\") does not hold the expected record: {}",
                                   ObjectFilePath(key), key, message);
    engine::Log::Error(text);
    throw StorageError(text);
}

// Removes one or the other: when an object file exists, a preference entry under the same key
// stays, and a second call would be needed to remove it.
void PlayerPrefsEx::Delete(std::string_view key) {
    std::string file = ObjectFilePath(key);
    if (engine::Files::Exists(file)) {
        std::string error;
        if (!engine::Files::DeleteFile(file, &error)) engine::Log::Error("PlayerPrefsEx: " + error);
    } else {
        engine::Prefs::DeleteKey(EncryptName(key));
    }
}

void PlayerPrefsEx::ClearData() {
    for (const std::string& root :
         {engine::Application::persistentDataPath(), engine::Application::temporaryCachePath()}) {
        // Receives the error texts and is never read, so one entry that cannot be deleted does not
        // stop the rest.
        std::string ignored;
        for (const std::string& f : engine::Files::ListFiles(root))
            engine::Files::DeleteFile(f, &ignored);
        for (const std::string& d : engine::Files::ListDirectories(root))
            engine::Files::DeleteDirectory(d, &ignored);
    }
}

// Temporaries of saves that a killed process never finished are removed at every start, before
// the services load or save anything.
PEL_STARTUP_HOOK(AfterSceneLoad, PlayerPrefsEx_RemoveStaleTemporaryFiles) {
    engine::Files::RemoveStaleTemporaryFiles(engine::Application::persistentDataPath());
    engine::Files::RemoveStaleTemporaryFiles(engine::Application::temporaryCachePath());
}

}  // namespace Tavrik
