#pragma once
// Tavrik::Online::Timer: the framework's clock and its store of named countdowns.
//
// Timer seconds are whole seconds from midnight at the start of 1 January of the year 1 to the
// device's local time plus a correction (`deltaTime`, zero: nothing synchronises it). A
// countdown is (id, start in timer seconds, duration in seconds); the list survives restarts in
// the typed object file "Tavrik.Online.Timer", written by Set, on every pause or resume notice
// and when the application quits. The hidden object "Timer" carries the component that loads
// the list when created and saves it on those notices. Main thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/Object.h"

namespace Tavrik {

class Online {
public:
    Online() = delete;

    class Timer : public engine::Component {
    public:
        struct TimeData {
            int32_t id = 0;
            int64_t startTime = 0;  // timer seconds
            float duration = 0;     // seconds
            PEL_FIELDS(id, startTime, duration)
            friend bool operator==(const TimeData&, const TimeData&) = default;
        };

        using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;  // 100 ns
        using DateTime = std::chrono::local_time<Ticks>;

        // Device local time plus the correction.
        static DateTime CurrentTime();
        // Timer seconds now.
        static int64_t CurrentSeconds();
        static bool Synced();
        static Ticks deltaTime();

        // Finds (or appends) countdown `timerId`, sets its duration and its start (now when
        // `startTime` is 0), and saves the list.
        static void Set(int timerId, float duration, int64_t startTime = 0);
        // floor(stored duration + start - now); creates the countdown, starting now with
        // `duration`, when there is none (an existing one keeps its own duration). Negative once
        // the countdown has run out.
        static int GetRemainSeconds(int timerId, float duration);
        static bool Exist(int timerId);
        // Removes every countdown with that id; persisted at the next save.
        static void Remove(int timerId);
        // `date` seconds after 1970-01-01 00:00:00 UTC, in the device's local time.
        static std::chrono::local_seconds UnixTimeToLocalTime(int64_t date);

        static Timer* instance();
        static const std::vector<TimeData>& data();
        // Reads the list from its file (empty when nothing is stored or the file is unreadable).
        static void Load();
        static void Save();

        // Replaces the device clock (local ticks since the year 1); an empty function restores it.
        static void SetTickSource(std::function<int64_t()> source);

        void Awake() override;
        void OnDestroy() override;
        void OnApplicationPause(bool paused) override;
        void OnApplicationQuit() override;
    };

    // Creates the hidden "Timer" object unless a timer component exists (start-up hook).
    static void InitializeTimer();
};

}  // namespace Tavrik
