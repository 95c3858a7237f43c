#include "app/Autoplay.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Input.h"
#include "engine/ui/RectTransformUtility.h"
#include "frame/GameManager.h"
#include "frame/Popup_Pause.h"
#include "frame/State_Lose.h"
#include "frame/State_Main.h"
#include "frame/State_Playing.h"
#include "frame/State_Win.h"
#include "gameplay/Autopilot.h"
#include "gameplay/GameplayHost.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/Playground.h"
#include "services/Profile.h"
#include "toolkit/Console.h"

namespace pel {

namespace {

using engine::Vector2;
// Clicks and the steering drag share this pointer, which is why the drag is lifted before a result
// screen's button is pressed.
constexpr int kPointer = engine::Input::kMousePointerId;
// Frames a screen is left alone before the agent presses its button (its opening, counters
// and transitions have run by then), and between presses that did not take.
constexpr int kSettleFrames = 20;
constexpr int kWinSettleFrames = 150;
constexpr int kLoseSettleFrames = 150;
constexpr int kRetryFrames = 90;
// A level that neither ends nor leaves a screen to act on within this many frames stalls.
constexpr int64_t kStallFrames = 60 * 60 * 15;

// Screen rectangle of a UI rectangle, in pixels.
struct ScreenRect {
    Vector2 min{0, 0}, max{0, 0};
    Vector2 Center() const { return (min + max) * 0.5f; }
};

ScreenRect ScreenRectOf(const engine::RectTransform* rect) {
    engine::Vector3 corners[4];
    rect->GetWorldCorners(corners);
    // Stays null when the rectangle has no canvas above it.
    const engine::Camera* camera = nullptr;
    if (auto* canvas = rect->GetComponentInParent<engine::Canvas>()) camera = canvas->eventCamera();
    Vector2 a = engine::RectTransformUtility::WorldToScreenPoint(camera, corners[0]);
    Vector2 b = engine::RectTransformUtility::WorldToScreenPoint(camera, corners[2]);
    // Corners 0 and 2 are diagonal opposites. Sorting each axis keeps min below max even if the
    // rectangle is mirrored.
    return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

class Agent {
public:
    explicit Agent(AutoplayReport& report) : report_(report) {}

    // Decides this frame's pointer events (they take effect at the start of the next frame).
    void Step() {
        // The debug console covers the whole screen and would take every press: the agent closes
        // it (its log keeps running) and plays on.
        if (Tavrik::Console::instance()) {
            Tavrik::Console::SetEnabled(false);
            engine::Log::Info(
                "Autoplay: closed the debug console, which covers the screen the agent plays on");
        }
        if (releaseClick_) {
            engine::Input::InjectPointerUp(kPointer, clickAt_);
            releaseClick_ = false;
            return;
        }
        Tavrik::GameState* current = Tavrik::GameManager::CurrentState();
        if (current != lastState_) {
            lastState_ = current;
            stateFrames_ = 0;
        } else {
            ++stateFrames_;
        }
        ++levelFrames_;
        // Loading, pause or a question: wait. Under the pause popup the finger stays on the pad,
        // as a player's who pauses and resumes with the back key: the game goes on from the same
        // drag.
        if (Tavrik::GameState* popup = Tavrik::GameManager::CurrentPopup()) {
            if (!dynamic_cast<Tavrik::Popup_Pause*>(popup)) ReleaseFinger();
            return;
        }
        if (auto* main = dynamic_cast<Pel::State_Main*>(current)) OnMain(main);
        else if (auto* playing = dynamic_cast<Pel::State_Playing*>(current)) OnPlaying(playing);
        else ReleaseFinger();
        if (auto* win = dynamic_cast<Pel::State_Win*>(current)) OnWin(win);
        if (auto* lose = dynamic_cast<Pel::State_Lose*>(current)) OnLose(lose);
    }

    // The limit is 54,000 steps, fifteen minutes at 60 frames a second. Only Finish resets the
    // counter, so time on the menu and result screens counts as well.
    bool Stalled() const { return levelFrames_ > kStallFrames; }
    int LevelsDone() const { return static_cast<int>(report_.levels.size()); }

private:
    // Keeps each result from being recorded twice: Record is called only in Playing and leaves the
    // phase at Result.
    enum class Phase { Menu, Playing, Result };

    void OnMain(Pel::State_Main* main) {
        // Finish sets the phase back to Menu, so the same step can go on to the start button
        // checks.
        if (phase_ == Phase::Result) Finish();
        if (phase_ != Phase::Menu || stateFrames_ < kSettleFrames) return;
        engine::Button* start = main->startButton.Get();
        if (!start || !start->IsInteractable()) return;
        if (pressedOn_ == main && stateFrames_ - pressedAt_ < kRetryFrames) return;
        // Level number and start time are taken before the press takes effect, so later changes to
        // the profile cannot alter them.
        current_ = AutoplayLevel{};
        current_.level = Infrastructure::Profile::Level();
        startTime_ = engine::Time::time();
        Press(start, main);
        phase_ = Phase::Playing;
    }

    void OnPlaying(Pel::State_Playing* playing) {
        if (phase_ != Phase::Playing) return;
        if (current_.firstKillSeconds < 0 && Pel::PlayInfo::stats.KillCount() > 0)
            current_.firstKillSeconds = engine::Time::time() - startTime_;
        if (playing->HasWon()) {
            ReleaseFinger();
            Record(true);
            return;
        }
        Steer(playing);
    }

    void OnWin(Pel::State_Win* win) {
        if (phase_ == Phase::Playing) Record(true);  // the win came between two agent steps
        // IsContinuing means an earlier press was accepted, so no second one is sent.
        if (stateFrames_ < kWinSettleFrames || win->IsContinuing()) return;
        // A press at state frame 150 that did not take is repeated at 240, once 90 frames have
        // gone by.
        if (pressedOn_ == win && stateFrames_ - pressedAt_ < kRetryFrames) return;
        Press(win->continueButton.Get(), win);
    }

    void OnLose(Pel::State_Lose* lose) {
        // OnPlaying looks only for a win, so a loss is recorded here, on the first step that
        // handles the lose screen.
        if (phase_ == Phase::Playing) {
            ReleaseFinger();
            Record(false);
        }
        if (stateFrames_ < kLoseSettleFrames) return;
        if (pressedOn_ == lose && stateFrames_ - pressedAt_ < kRetryFrames) return;
        Press(lose->tryAgainButton.Get(), lose);
    }

    // The level's facts at its end.
    void Record(bool won) {
        current_.won = won;
        current_.gameSeconds = engine::Time::time() - startTime_;
        current_.kills = Pel::PlayInfo::stats.KillCount();
        if (current_.firstKillSeconds < 0 && current_.kills > 0)
            current_.firstKillSeconds = current_.gameSeconds;
        current_.killTarget = Pel::PlayInfo::level.killCountToWin;
        Pel::Player* rider = Pel::Playground::Player();
        current_.health = rider ? rider->Health() : 0;
        phase_ = Phase::Result;
    }

    // Back on the main screen: the level's screens are done and the score is paid.
    void Finish() {
        current_.score = Infrastructure::Profile::Score();
        report_.levels.push_back(current_);
        std::printf("%s\n", LevelLine(current_).c_str());
        // Makes the line appear at once even when stdout is a pipe or a file.
        std::fflush(stdout);
        phase_ = Phase::Menu;
        levelFrames_ = 0;
    }

    void Press(engine::Button* button, const void* screen) {
        // Returning early leaves pressedOn_ and pressedAt_ untouched, so a result screen tries
        // again on the next step and not after the retry delay.
        if (!button) return;
        auto* rect = engine::AsRectTransform(button->transform());
        if (!rect) return;
        clickAt_ = ScreenRectOf(rect).Center();
        engine::Input::InjectPointerDown(kPointer, clickAt_);
        releaseClick_ = true;
        pressedOn_ = screen;
        pressedAt_ = stateFrames_;
    }

    // Drags the pad so that the controller's value heads for the autopilot's suggestion.
    void Steer(Pel::State_Playing* playing) {
        Pel::PlayerController* pad = playing->controller.Get();
        auto* rect = pad ? pad->rectTransform.Get() : nullptr;
        if (!rect) return;
        const ScreenRect area = ScreenRectOf(rect);
        // Converts pad units to pixels; the floor keeps a scale of zero from cancelling every
        // drag.
        const float pixelsPerUnit = std::max(1e-4f, rect->lossyScale().x);
        const float margin = (area.max.x - area.min.x) * 0.1f;
        const float midY = (area.min.y + area.max.y) * 0.5f;

        const float want = Pel::Autopilot::Steer();
        // Speed and rate are both divisors below, hence their lower bounds.
        const float speed = std::max(1e-4f, Pel::Host::Gameplay().sideMoveSpeed);
        const float rate = std::clamp(engine::Time::fixedDeltaTime(), 1e-4f, 1.0f);
        // The drag that makes the controller's next step land on `want` (as far as one step can).
        const float target = pad->Value + (want - pad->Value) / rate;
        // With a value of 0, a wanted value of 0.1 and a rate of 0.02, target is 0.1 / 0.02 = 5.
        // At speed 10 that is half a unit, or 1 pixel at a scale of 2. The clamp allows one unit
        // per step, so a larger gap is closed over several frames.
        const float drag = std::clamp(target / speed, -1.0f, 1.0f) * pixelsPerUnit;

        // For a pad from x 100 to 300 the margin is 20: a drag to the right starts at 120, one to
        // the left at 280, and no drag at 200. This step only presses; movement begins with the
        // next one.
        if (!holding_) {
            // A fresh press starts on the side that leaves room for the drag.
            const float x = drag > 0 ? area.min.x + margin : drag < 0 ? area.max.x - margin : area.Center().x;
            finger_ = {x, midY};
            engine::Input::InjectPointerDown(kPointer, finger_);
            holding_ = true;
            return;
        }
        const float next = finger_.x + drag;
        // The limit is half a margin from the edge, while presses start a full margin in, so a new
        // press is never out of room already. On a pad from 100 to 300, the finger lifts below 110
        // or above 290.
        if (next < area.min.x + margin * 0.5f || next > area.max.x - margin * 0.5f) {
            ReleaseFinger();  // out of room: lift and press again on the other side
            return;
        }
        finger_.x = next;
        engine::Input::InjectPointerMove(kPointer, finger_);
    }

    // Does nothing when no drag is held, so callers can use it every frame.
    void ReleaseFinger() {
        if (!holding_) return;
        engine::Input::InjectPointerUp(kPointer, finger_);
        holding_ = false;
    }

    // Owned by the caller of RunAutoplay and filled as levels finish, so it holds the completed
    // ones even after a failure.
    AutoplayReport& report_;
    AutoplayLevel current_;
    Phase phase_ = Phase::Menu;
    double startTime_ = 0;
    Tavrik::GameState* lastState_ = nullptr;  // compared only, never used
    int stateFrames_ = 0;
    int64_t levelFrames_ = 0;
    const void* pressedOn_ = nullptr;  // compared only
    int pressedAt_ = 0;
    bool releaseClick_ = false;
    Vector2 clickAt_{0, 0};
    bool holding_ = false;
    Vector2 finger_{0, 0};
};

}  // namespace

bool RunAutoplay(int levels, AutoplayReport& report, std::string& error, int64_t maxFrames) {
    engine::Engine& engine = engine::Engine::Instance();
    Agent agent(report);
    while (levels <= 0 || agent.LevelsDone() < levels) {
        if (maxFrames > 0 && engine::Time::frameCount() >= maxFrames) return true;
        if (engine.IsQuitRequested() || engine::Application::IsQuitRequested()) {
            if (levels <= 0) return true;
            error = fmt::format("the game quit after {} of {} levels", agent.LevelsDone(), levels);
            return false;
        }
        agent.Step();
        engine.RunFrame();
        if (agent.Stalled()) {
            error =
                fmt::format("level {} did not end within {} frames", agent.LevelsDone() + 1, kStallFrames);
            return false;
        }
    }
    return true;
}

std::string LevelLine(const AutoplayLevel& l) {
    return fmt::format("level {}: {} in {:.2f} s, {}/{} knock-outs, health {}, score {}", l.level,
                       l.won ? "win" : "lose", l.gameSeconds, l.kills, l.killTarget, l.health, l.score);
}

std::string ReportJson(const AutoplayReport& report) {
    engine::Json j;
    j["seed"] = report.seed;
    j["wall_seconds"] = report.wallSeconds;
    engine::Json list = engine::Json::array();
    for (const AutoplayLevel& l : report.levels) {
        engine::Json e;
        e["level"] = l.level;
        e["outcome"] = l.won ? "win" : "lose";
        // Rounded to the frame clock's precision, so that equal runs write equal text.
        e["game_seconds"] = std::round(l.gameSeconds * 1000.0) / 1000.0;
        if (l.firstKillSeconds >= 0)
            e["first_kill_seconds"] = std::round(l.firstKillSeconds * 1000.0) / 1000.0;
        else e["first_kill_seconds"] = nullptr;
        e["kills"] = l.kills;
        e["kill_target"] = l.killTarget;
        e["health"] = l.health;
        e["score"] = l.score;
        list.push_back(std::move(e));
    }
    j["levels"] = std::move(list);
    return j.dump(1);
}

bool WriteReport(const std::string& path, const AutoplayReport& report, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // The temporary file sits beside the target, so the rename stays within one file system and an
    // existing report is not touched until the new one is complete.
    const fs::path temp = target.string() + ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot open " + temp.string() + " for writing";
            return false;
        }
        out << ReportJson(report) << '\n';
        // Buffered data may fail only when it is flushed, so the stream is tested after this.
        out.flush();
        if (!out) {
            error = "cannot write " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        // The message is built before the clean-up because remove overwrites ec.
        error = "cannot move the report into " + target.string() + ": " + ec.message();
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace pel
