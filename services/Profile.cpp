/*
 * Holds the player's record in the shared pointer `data` and moves it between memory, the local
 * object file and an optional cloud serializer. Getters, setters, currencies and items work on
 * memory only; Save writes the local file first and then hands the same record to the serializer.
 * At start-up the registered actions sign in, load and count the session, then announce a first
 * session. The record type has to be chosen before loading, since it decides how stored text is
 * decoded and choosing it replaces the record.
 */
#include "services/Profile.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/prefs/Prefs.h"
#include "services/OnlineTimer.h"
#include "toolkit/Loader.h"
#include "toolkit/PlayerPrefsEx.h"

namespace Infrastructure {

PEL_REGISTER_TYPE(Profile::Lifecycle, "Infrastructure.Profile.Lifecycle");

namespace {
constexpr const char* kDataKey = "Profile.Data";
constexpr float kWaitSeconds = 60.0f;  // of game time, for each cloud step
constexpr double kPollSeconds = 0.1;

engine::Ref<Profile::Lifecycle>& LifecycleRef() {
    static engine::Ref<Profile::Lifecycle> ref;
    return ref;
}

void Info(std::string_view text) { engine::Log::Info(std::string(Profile::logName) + std::string(text)); }

// Polls every 100 ms until the flag clears or the wait has lasted 60 s of game time.
engine::Task<> WaitWhile(std::shared_ptr<bool> waiting) {
    // The flag is shared with the reply's callback, so a reply that comes after the time limit
    // still writes to live memory.
    float start = engine::Time::time();
    while (*waiting && engine::Time::time() - start < kWaitSeconds) {
        // A named task: g++ 12 mishandles temporaries awaited inside loops.
        engine::Task<> poll = engine::Tasks::Delay(kPollSeconds);
        co_await poll;
    }
}

// Wrapping 32-bit arithmetic on masked counters.
Tavrik::CryptoInt Add(const Tavrik::CryptoInt& a, int b) {
    // Signed overflow is undefined, so the sum is formed unsigned and converted back: 2147483647 +
    // 1 gives -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a.Value()) + static_cast<uint32_t>(b));
}
Tavrik::CryptoInt Subtract(const Tavrik::CryptoInt& a, int b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a.Value()) - static_cast<uint32_t>(b));
}

bool IsBlank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The whole text as a number of type T (an optional leading "+" allowed); none otherwise.
template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    // std::from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects trailing characters: "12" gives 12, while "12x" and "12 " give none,
    // as does a value too large for T.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}
}  // namespace

engine::LockedEvent<> Profile::OnFirstSession{"Profile.OnFirstSession handler"};
Profile::ResourceReporter Profile::resourceReporter;

// --- Counters ------------------------------------------------------------------------------------

#define PEL_PROFILE_COUNTER(Name, field)                \
    int Profile::Name() { return data->field.Value(); } \
    void Profile::Set##Name(int value) { data->field = value; }

// The setters change only the record in memory; the new value lasts once Save has run.
PEL_PROFILE_COUNTER(Sessions, sessions)
PEL_PROFILE_COUNTER(Level, level)
PEL_PROFILE_COUNTER(Score, score)
PEL_PROFILE_COUNTER(HighScore, highScore)
PEL_PROFILE_COUNTER(CampainLevel, campainLevel)
PEL_PROFILE_COUNTER(CampainScore, campainScore)
PEL_PROFILE_COUNTER(CampainHighScore, campainHighScore)
PEL_PROFILE_COUNTER(ChallengeLevel, challengeLevel)
PEL_PROFILE_COUNTER(ChallengeScore, challengeScore)
PEL_PROFILE_COUNTER(ChallengeHighScore, challengeHighScore)
#undef PEL_PROFILE_COUNTER

int Profile::Gems() { return data->gems.Value(); }
int Profile::Coins() { return data->coins.Value(); }
int Profile::Keys() { return data->keys.Value(); }
bool Profile::Instagram() { return data->instagram; }
void Profile::SetInstagram(bool value) { data->instagram = value; }

// --- Free entries ---------------------------------------------------------------------------------

void Profile::SetString(std::string_view key, std::string_view value) {
    // Overwriting the existing entry keeps one entry per key. GetString also takes the first
    // match, so the two agree even if a loaded list holds duplicates.
    for (auto& e : data->values) {
        if (e.k == key) {
            e.v = value;
            return;
        }
    }
    data->values.push_back({std::string(key), std::string(value)});
}

std::string Profile::GetString(std::string_view key, std::string_view defaultValue) {
    for (const auto& e : data->values)
        if (e.k == key) return e.v;
    return std::string(defaultValue);
}

void Profile::SetInt(std::string_view key, int value) { SetString(key, std::to_string(value)); }
int Profile::GetInt(std::string_view key, int defaultValue) {
    // A missing key reads as empty text, which does not parse, so missing and malformed entries
    // both give the default. An entry holding "2.5" read as an int gives the default, not 2.
    return ParseNumber<int>(GetString(key, "")).value_or(defaultValue);
}
// The "{}" format writes the shortest text that reads back as the same float, and it ignores the
// locale, so the point always matches what GetFloat parses.
void Profile::SetFloat(std::string_view key, float value) { SetString(key, fmt::format("{}", value)); }
float Profile::GetFloat(std::string_view key, float defaultValue) {
    return ParseNumber<float>(GetString(key, "")).value_or(defaultValue);
}

// --- Currencies --------------------------------------------------------------------------------------

void Profile::Report(bool earned, const std::string& item, const char* currency, int value) {
    // Callers change the balance first, so a reporter that reads it sees the new amount. With no
    // reporter set, the change simply goes unreported.
    auto& fn = earned ? resourceReporter.earn : resourceReporter.spend;
    if (!fn) return;
    engine::Guard("Profile resource report", [&] { fn(item, currency, value); });
}

// Earning ignores zero and negative amounts, without a report. Spending more than the balance
// changes nothing: with 30 held, spending 50 returns false and reports nothing, while spending 30
// leaves 0 and returns true. The reported item joins place and item, so "shop" and "sword" become
// "shop_sword"; ad rewards use "ad_" and the placement's name.
#define PEL_PROFILE_CURRENCY(Name, field, text)                                           \
    void Profile::Earn##Name(const AdPlace& adplace) {                                    \
        if (adplace.reward <= 0) return;                                                  \
        data->field = Add(data->field, adplace.reward);                                   \
        Report(true, "ad_" + adplace.name, text, adplace.reward);                         \
    }                                                                                     \
    void Profile::Earn##Name(int value, std::string_view place, std::string_view item) {  \
        if (value <= 0) return;                                                           \
        data->field = Add(data->field, value);                                            \
        Report(true, std::string(place) + "_" + std::string(item), text, value);          \
    }                                                                                     \
    bool Profile::Spend##Name(int value, std::string_view place, std::string_view item) { \
        if (data->field.Value() < value) return false;                                    \
        data->field = Subtract(data->field, value);                                       \
        Report(false, std::string(place) + "_" + std::string(item), text, value);         \
        return true;                                                                      \
    }

PEL_PROFILE_CURRENCY(Gems, gems, "gems")
PEL_PROFILE_CURRENCY(Coins, coins, "coins")
PEL_PROFILE_CURRENCY(Keys, keys, "keys")
#undef PEL_PROFILE_CURRENCY

// --- Items ------------------------------------------------------------------------------------------------

bool Profile::Items::Exist(std::string_view sku) {
    for (const auto& i : data->items)
        if (i.sku == sku) return true;
    return false;
}

bool Profile::Items::Add(std::string_view sku) {
    // Refusing a duplicate keeps the first acquisition time, which Expired measures from.
    if (Exist(sku)) return false;
    data->items.push_back({std::string(sku), Tavrik::Online::Timer::CurrentSeconds()});
    return true;
}

void Profile::Items::Remove(std::string_view sku) {
    std::erase_if(data->items, [sku](const Item& i) { return i.sku == sku; });
}

std::optional<Profile::Item> Profile::Items::Get(std::string_view sku) {
    for (const auto& i : data->items)
        if (i.sku == sku) return i;
    return std::nullopt;
}

bool Profile::Items::Expired(std::string_view sku, int64_t seconds) {
    auto item = Get(sku);
    // An item that is not owned counts as expired, so callers need no separate check.
    if (!item) return true;
    // The stored time can be anything: the difference saturates instead of overflowing.
    int64_t elapsed = 0;
    // A negative stored time overflows upwards and becomes the largest age, which is expired for
    // any limit; the other direction becomes the smallest. In the ordinary case, a stored time of
    // 1000 and a clock at 1090 give 90, expired for a limit of 60 but not for 120.
    if (__builtin_sub_overflow(Tavrik::Online::Timer::CurrentSeconds(), item->time, &elapsed))
        elapsed = item->time < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return elapsed >= seconds;
}

// --- Record type -------------------------------------------------------------------------------------------

void Profile::SetDataType(const Tavrik::RecordType<Database>& type) {
    // Only the address is kept, so the type object must outlive its use here. The current record
    // is replaced by a fresh one of the new type, and unsaved changes in the old one are dropped.
    dataType_ = &type;
    data = type.Create();
    Info("Set data type to " + type.Name());
}

const Tavrik::RecordType<Profile::Database>& Profile::dataType() {
    // With no type selected, the base record is used, so loading and saving work without a
    // game-specific type.
    return dataType_ ? *dataType_ : Tavrik::RecordType<Database>::Of<Database>();
}

// --- Persistence -------------------------------------------------------------------------------------------

void Profile::Save() {
    Info("Saving player profile...");
    // The local copy is written before the serializer is called, so a failing adapter cannot
    // prevent it.
    Tavrik::PlayerPrefsEx::SetObject(kDataKey, dataType(), *data);
    if (serializer_) {
        engine::Guard("Profile serializer Save", [&] {
            serializer_->Save(dataType().ToJsonText(*data), [](bool success) {
                Info(std::string("Saved player profile in serializer:") + (success ? "True" : "False"));
            });
        });
    }
    Info("Saved player profile");
}

void Profile::Reset() {
    engine::Application::Quit();
    engine::Prefs::DeleteAll();
    Tavrik::PlayerPrefsEx::ClearData();
    // The fresh record replaces the old one before saving, so a later pause or quit notice writes
    // blank data and does not bring the old profile back.
    data = dataType().Create();
    Save();
}

void Profile::Display() { Info(dataType().ToJsonText(*data, true)); }

void Profile::SetSerializer(std::shared_ptr<ISerializer> serializer) {
    // The name is read before the pointer is moved from. A null serializer is allowed and turns
    // the cloud steps off.
    Info("Initialized with serializer: " + (serializer ? serializer->ToString() : std::string("null")));
    serializer_ = std::move(serializer);
}

void Profile::ApplyCloud(const std::string& json) {
    // A blank reply means there is no cloud copy, and the local record stays.
    if (!IsBlank(json)) {
        std::string error;
        auto parsed = dataType().FromJsonText(json, &error);
        if (!parsed) {
            std::string text = std::string(logName) + "The cloud copy is not a profile record: " + error;
            engine::Log::Error(text);
            throw Tavrik::StorageError(text);
        }
        // The copy with more sessions wins, and a tie goes to the cloud: with 7 local sessions, a
        // cloud copy with 7 or 8 replaces the record and one with 6 is dropped. The whole record
        // is swapped; fields are not merged.
        if (parsed->sessions.Value() >= data->sessions.Value()) data = std::move(parsed);
    }
    Info("Loaded profile from voskel");
}

engine::Task<> Profile::Load() {
    // A stored profile that cannot be read or decoded is moved aside, never overwritten.
    data = Tavrik::PlayerPrefsEx::GetObjectOrSetAside(kDataKey, dataType(), data, logName);
    if (!serializer_) co_return;
    Info("Loading profile from voskel...");
    auto waiting = std::make_shared<bool>(true);
    // The adapter may fail, or let a reply's parse failure through: the local record stays and
    // start-up goes on.
    if (!engine::Guard("Profile serializer Load", [&] {
            // The flag is cleared before the reply is applied, because ApplyCloud throws on a bad
            // record and the wait would otherwise run to its limit.
            serializer_->Load([waiting](const std::string& json) {
                *waiting = false;
                ApplyCloud(json);
            });
        }))
        *waiting = false;
    co_await WaitWhile(waiting);
}

engine::Task<> Profile::LoadTest() { return Load(); }

// --- Start-up actions --------------------------------------------------------------------------------------

engine::Task<> Profile::SignIn() {
    if (!serializer_) {
        co_await engine::Tasks::Yield();
        co_return;
    }
    auto waiting = std::make_shared<bool>(true);
    // The sign-in result is not examined: success or refusal merely ends the wait, and loading
    // goes ahead either way.
    if (!engine::Guard("Profile serializer SignIn",
                       [&] { serializer_->SignIn([waiting](bool) { *waiting = false; }); }))
        *waiting = false;
    co_await WaitWhile(waiting);
}

engine::Task<> Profile::LoadProfile() {
    Info("Loading player profile");
    co_await Load();
    // Counted after Load, which may replace the whole record and compares session counts; an
    // earlier increment could be lost or tip that comparison.
    data->sessions = Add(data->sessions, 1);
    Info("Loaded player profile. session: " + std::to_string(Sessions()));
    // The component that saves on pause and quit is created only now, so its notices cannot write
    // the default record over a stored profile that has not been read yet.
    if (!LifecycleRef()) {
        engine::Object* o = engine::Object::Create("Profile");
        o->SetHideFlags(engine::HideFlags::HideInHierarchy);
        engine::DontDestroyOnLoad(o);
        LifecycleRef() = o->AddComponent<Lifecycle>();
    }
}

engine::Task<> Profile::CheckFirstSession() {
    if (IsFirstSession()) {
        OnFirstSession.Invoke();
        Info("Invoked first session");
    }
    co_await engine::Tasks::Yield();
}

void Profile::RegisterStartupActions() {
    // The steps depend on this order: the cloud load follows the sign-in, and the first-session
    // check needs the loaded record with its session already counted.
    Loader::AddPostloadAction(20, &Profile::SignIn, "Profile");
    Loader::AddPostloadAction(50, &Profile::LoadProfile, "Profile");
    Loader::AddPostloadAction(100, &Profile::CheckFirstSession, "Profile");
}

void Profile::ResetState() {
    // Clearing the type makes dataType() fall back to the base record, so a game type must be
    // selected again afterwards. The lifecycle object is only forgotten here, not destroyed.
    dataType_ = nullptr;
    data = std::make_shared<Database>();
    serializer_.reset();
    LifecycleRef().Clear();
    OnFirstSession.Clear();
    resourceReporter = {};
}

void Profile::Lifecycle::OnApplicationPause(bool paused) {
    // Only the way into the background saves; the resume notice is ignored.
    if (paused) Save();
}
void Profile::Lifecycle::OnApplicationQuit() { Save(); }

PEL_STARTUP_HOOK(AfterSceneLoad, Profile_RegisterStartupActions) { Profile::RegisterStartupActions(); }

}  // namespace Infrastructure
