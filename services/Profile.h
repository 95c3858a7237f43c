#pragma once
// Infrastructure::Profile: the player's persistent state (level, score, campaign and challenge
// progress, gems, coins, keys, owned items, free entries, sessions), class-wide.
//
// Start-up (post-load actions of the loader, in this order): SignIn (priority 20) signs in to
// the cloud serializer if one is installed; LoadProfile (50) loads the local record, then the
// cloud copy (which wins when its session count is at least the local one), counts the session
// and creates the hidden "Profile" object whose component saves on pause and quit;
// CheckFirstSession (100) raises OnFirstSession in the first session. Each action is a plain
// task, so it can be awaited directly.
//
// The record is saved only when the application goes to the background or quits (once the load
// has created the "Profile" object) and at the end of Reset; no setter saves. The local copy is
// the untyped object file "Profile.Data" (the record's own JSON, scrambled); the cloud copy is
// the plain JSON text. Currency changes are reported through `resourceReporter`. Log lines start
// with "[Profile] ". Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "services/AdPlaces.h"
#include "services/CryptoInt.h"
#include "toolkit/RecordType.h"

namespace Infrastructure {

class Profile {
public:
    Profile() = delete;

    static constexpr const char* logName = "[Profile] ";

    struct Item {
        std::string sku;   // the item's identifier
        int64_t time = 0;  // when it was added, in the online timer's seconds
        PEL_FIELDS(sku, time)
    };

    struct KeyValue {
        std::string k;
        std::string v;  // the value as text
        template <class V>
        void VisitFields(V& visit) {
            visit("k", k);
            visit("v", v);
        }
    };

    // The stored record. Every fresh record gets fresh masks.
    struct Database {
        Tavrik::CryptoInt sessions = 0;
        Tavrik::CryptoInt level = 1;
        Tavrik::CryptoInt score = 0;
        Tavrik::CryptoInt highScore = 0;
        Tavrik::CryptoInt campainLevel = 1;
        Tavrik::CryptoInt campainScore = 0;
        Tavrik::CryptoInt campainHighScore = 0;
        Tavrik::CryptoInt challengeLevel = 1;
        Tavrik::CryptoInt challengeScore = 0;
        Tavrik::CryptoInt challengeHighScore = 0;
        Tavrik::CryptoInt gems = 0;
        Tavrik::CryptoInt coins = 0;
        Tavrik::CryptoInt keys = 0;
        bool instagram = false;
        std::vector<Item> items;
        std::vector<KeyValue> values;

        virtual ~Database() = default;
        PEL_FIELDS(sessions, level, score, highScore, campainLevel, campainScore, campainHighScore,
                   challengeLevel, challengeScore, challengeHighScore, gems, coins, keys, instagram, items,
                   values)
    };

    // The cloud copy's store, implemented outside the system. Each operation calls back once,
    // on the main thread.
    class ISerializer {
    public:
        virtual ~ISerializer() = default;
        virtual void SignIn(std::function<void(bool success)> callback) = 0;
        virtual void Load(std::function<void(std::string json)> onCompleted) = 0;
        virtual void Save(std::string data, std::function<void(bool success)> callback) = 0;
        // The text form used in log lines.
        virtual std::string ToString() const { return "Profile.ISerializer"; }
    };

    // Where currency changes are reported: analytics' resource events
    // (item, currency, value). Unset: nothing is reported.
    struct ResourceReporter {
        std::function<void(const std::string& item, const std::string& currency, int value)> earn;
        std::function<void(const std::string& item, const std::string& currency, int value)> spend;
    };
    static ResourceReporter resourceReporter;

    // Raised by CheckFirstSession in the first session; subscribing is safe from any thread.
    static engine::LockedEvent<> OnFirstSession;

    // --- Counters (reading unmasks, writing stores a new masked value; nothing saves) -------
    static int Sessions();
    static void SetSessions(int value);
    static int Level();
    static void SetLevel(int value);
    static int Score();
    static void SetScore(int value);
    static int HighScore();
    static void SetHighScore(int value);
    static int CampainLevel();
    static void SetCampainLevel(int value);
    static int CampainScore();
    static void SetCampainScore(int value);
    static int CampainHighScore();
    static void SetCampainHighScore(int value);
    static int ChallengeLevel();
    static void SetChallengeLevel(int value);
    static int ChallengeScore();
    static void SetChallengeScore(int value);
    static int ChallengeHighScore();
    static void SetChallengeHighScore(int value);
    static int Gems();
    static int Coins();
    static int Keys();
    static bool Instagram();
    static void SetInstagram(bool value);
    static bool IsFirstSession() { return Sessions() == 1; }

    // --- Free entries (first entry with the exact key) -------------------------------------
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);

    // --- Currencies -------------------------------------------------------------------------
    // From a rewarded-ad place: adds the place's reward when positive, reported as
    // "ad_" + place name.
    static void EarnGems(const AdPlace& adplace);
    // Adds `value` when positive, reported as place + "_" + item.
    static void EarnGems(int value, std::string_view place, std::string_view item);
    // Subtracts `value` unless the balance is smaller (then false, nothing changes).
    static bool SpendGems(int value, std::string_view place, std::string_view item);
    static void EarnCoins(const AdPlace& adplace);
    static void EarnCoins(int value, std::string_view place, std::string_view item);
    static bool SpendCoins(int value, std::string_view place, std::string_view item);
    static void EarnKeys(const AdPlace& adplace);
    static void EarnKeys(int value, std::string_view place, std::string_view item);
    static bool SpendKeys(int value, std::string_view place, std::string_view item);

    // --- Owned items --------------------------------------------------------------------------
    class Items {
    public:
        Items() = delete;
        static bool Exist(std::string_view sku);
        // Appends the item stamped with the online timer's seconds; false if it exists.
        static bool Add(std::string_view sku);
        static void Remove(std::string_view sku);
        static std::optional<Item> Get(std::string_view sku);
        // True when absent, or when at least `seconds` have passed since it was added.
        static bool Expired(std::string_view sku, int64_t seconds);
    };

    // --- Record type --------------------------------------------------------------------------
    template <class T>
    static void SetDataType() {
        SetDataType(Tavrik::RecordType<Database>::Of<T>());
    }
    static void SetDataType(const Tavrik::RecordType<Database>& type);
    // The live record as T, or null when it is not a T.
    template <class T>
    static std::shared_ptr<T> GetData() {
        return std::dynamic_pointer_cast<T>(data);
    }
    static const Tavrik::RecordType<Database>& dataType();
    static Database& Data() { return *data; }

    // --- Persistence and control ----------------------------------------------------------------
    static void Save();
    // Asks the application to quit, wipes the preference store and every stored file, starts a
    // fresh record and saves it.
    static void Reset();
    // Logs the record's JSON, indented.
    static void Display();
    // Runs the load (local, then cloud) again.
    static engine::Task<> LoadTest();
    static void SetSerializer(std::shared_ptr<ISerializer> serializer);
    static ISerializer* serializer() { return serializer_.get(); }

    // --- Start-up actions ---------------------------------------------------------------------------
    static engine::Task<> SignIn();
    static engine::Task<> LoadProfile();
    static engine::Task<> CheckFirstSession();
    // Registers the three actions with the start-up loader (priorities 20, 50, 100).
    static void RegisterStartupActions();

    // Loads the local record, then the cloud copy (waits at most 60 s of game time for it). A
    // local file that exists but cannot be read or decoded is moved aside
    // ("<file>.unreadable-<time>", logged once) and a fresh record starts, which the next save
    // writes as usual; only when it cannot be moved aside does the task fail with a StorageError
    // (and nothing is saved over it).
    static engine::Task<> Load();

    // Forgets everything in memory: a fresh default record, no serializer, no handlers
    // (tests; a process start).
    static void ResetState();

    // Saves on pause (going to the background) and on quit.
    class Lifecycle : public engine::Component {
    public:
        void OnApplicationPause(bool paused) override;
        void OnApplicationQuit() override;
    };

private:
    // Applies a cloud reply: replaces the record when its session count is at least the live one.
    static void ApplyCloud(const std::string& json);
    static void Report(bool earned, const std::string& item, const char* currency, int value);

    static inline std::shared_ptr<Database> data = std::make_shared<Database>();
    static inline const Tavrik::RecordType<Database>* dataType_ = nullptr;
    static inline std::shared_ptr<ISerializer> serializer_;
};

}  // namespace Infrastructure
