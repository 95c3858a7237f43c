/*
 * Keeps a list of countdowns in one function-local state and measures them against the device's
 * local clock plus a correction. Reads go through CurrentSeconds, while Set and the component's
 * pause and quit notices write the list back through Save. The component's Awake loads the list
 * and replaces what is in memory, so a countdown set earlier survives only because Set has already
 * saved it.
 */
#include "services/OnlineTimer.h"

#include <cmath>
#include <limits>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "toolkit/LocalTime.h"
#include "toolkit/PlayerPrefsEx.h"
#include "toolkit/Utils.h"

namespace Tavrik {

PEL_REGISTER_TYPE(Online::Timer, "Tavrik.Online.Timer");

namespace {
constexpr const char* kKey = "Tavrik.Online.Timer";

struct TimerState {
    engine::Ref<Online::Timer> instance;
    std::vector<Online::Timer::TimeData> data;  // in the order created
    Online::Timer::Ticks deltaTime{0};
    bool synced = false;
    std::function<int64_t()> ticks;  // replaced device clock, when set
};
TimerState& S() {
    static TimerState s;
    return s;
}

// The pointer goes into the vector, so it is good only until the next append or removal.
Online::Timer::TimeData* Find(int id) {
    for (auto& d : S().data)
        if (d.id == id) return &d;
    return nullptr;
}
}  // namespace

Online::Timer::DateTime Online::Timer::CurrentTime() {
    // The clock counts from the year 1 and DateTime from 1970, so the epoch offset is taken off
    // here and added back in CurrentSeconds.
    int64_t ticks = S().ticks ? S().ticks() : LocalTicksNow();
    return DateTime(Ticks(ticks - kUnixEpochTicks)) + S().deltaTime;
}

int64_t Online::Timer::CurrentSeconds() {
    int64_t ticks = CurrentTime().time_since_epoch().count() + kUnixEpochTicks;
    return ticks / kTicksPerSecond;
}

bool Online::Timer::Synced() { return S().synced; }
Online::Timer::Ticks Online::Timer::deltaTime() { return S().deltaTime; }

void Online::Timer::Set(int timerId, float duration, int64_t startTime) {
    TimeData* d = Find(timerId);
    if (!d) {
        S().data.push_back(TimeData{timerId, 0, 0});
        d = &S().data.back();
    }
    d->duration = duration;
    d->startTime = startTime != 0 ? startTime : CurrentSeconds();
    Save();
}

int Online::Timer::GetRemainSeconds(int timerId, float duration) {
    // Set appends the missing entry, so the second Find cannot return null. With a start of 1000,
    // a duration of 60 and a clock at 1045, the result is 60 + (1000 - 1045) = 15; at 1070 it is
    // -10.
    if (!Find(timerId)) Set(timerId, duration, 0);
    const TimeData& d = *Find(timerId);
    // In doubles: a stored start time can be anything, and whole seconds up to 2^53 stay exact.
    double remain = std::floor(static_cast<double>(d.duration) +
                               (static_cast<double>(d.startTime) - static_cast<double>(CurrentSeconds())));
    // Converting a NaN or out-of-range double to int is undefined, so NaN gives 0 and the rest is
    // clamped first.
    constexpr double kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    if (std::isnan(remain)) return 0;
    return static_cast<int>(std::clamp(remain, kMin, kMax));
}

bool Online::Timer::Exist(int timerId) { return Find(timerId) != nullptr; }

void Online::Timer::Remove(int timerId) {
    std::erase_if(S().data, [timerId](const TimeData& d) { return d.id == timerId; });
}

std::chrono::local_seconds Online::Timer::UnixTimeToLocalTime(int64_t date) {
    return Utils::UnixTimeToLocalTime(date);
}

Online::Timer* Online::Timer::instance() { return S().instance.Get(); }
const std::vector<Online::Timer::TimeData>& Online::Timer::data() { return S().data; }

void Online::Timer::Load() {
    try {
        S().data = PlayerPrefsEx::GetObject(kKey, std::vector<TimeData>{});
    } catch (const StorageError&) {
        // Logged with the file and the parser's message; the countdowns start empty.
        S().data.clear();
    }
}

void Online::Timer::Save() { PlayerPrefsEx::SetObject(kKey, S().data); }

void Online::Timer::SetTickSource(std::function<int64_t()> source) { S().ticks = std::move(source); }

void Online::Timer::Awake() {
    S().instance = this;
    Load();
}

void Online::Timer::OnDestroy() {
    // A second component being destroyed must not clear the reference to the registered one.
    if (S().instance.Get() == this) S().instance.Clear();
}

void Online::Timer::OnApplicationPause(bool) { Save(); }
void Online::Timer::OnApplicationQuit() { Save(); }

void Online::InitializeTimer() {
    if (S().instance) return;
    engine::Object* o = engine::Object::Create("Timer");
    o->SetHideFlags(engine::HideFlags::HideInHierarchy);
    engine::DontDestroyOnLoad(o);
    o->AddComponent<Timer>();
}

PEL_STARTUP_HOOK(AfterSceneLoad, Online_InitializeTimer) { Online::InitializeTimer(); }

}  // namespace Tavrik
