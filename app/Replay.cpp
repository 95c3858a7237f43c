// Contents: recording a run's input and replaying it (pel --record-input / --replay).
//   the file          the recording's JSON form: entries, pads, digests; atomic save and load
//   state digest      the FNV hash the recorder and the player compare at the end of every frame
//   clocks            the real clock's readings of a run in a window, and their replay
//   the pause         the scripted pause a recording may carry (--pause-at)
//   recorder, player  the input taps and end-of-frame systems that write and check a recording
//   Record, Replay    the two commands around RunApp
//   public helpers    StateDigest, ContentDigest, the tool options and RunTools

#include "app/Replay.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/Validate.h"
#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/platform/Application.h"
#include "engine/render/Screen.h"
#include "engine/ui/Input.h"
#include "engine/web/WebRequest.h"
#include "frame/GameManager.h"
#include "frame/InputManager.h"
#include "frame/Popup_Pause.h"
#include "frame/State_Playing.h"
#include "gameplay/PlayInfo.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerController.h"
#include "gameplay/Playground.h"
#include "services/Profile.h"
#include "toolkit/Crypto.h"

namespace fs = std::filesystem;

namespace pel {

namespace {

using engine::InputEvent;
using engine::Json;
using Pad = Tavrik::InputDesktop::GamepadState;

// Turns a game run into a file that can be played again and checked frame by frame. Record and
// Replay both wrap RunApp: each registers one object as input tap and engine system, runs the app,
// then unregisters it. Recorder stores consumed input, pad and screen changes and a StateDigest
// per frame; Player feeds the entries back on the same frames and compares its own digests with
// the stored ones. Seed, fresh data folder, content digest and, for window runs, clock readings
// make both runs start and proceed alike. TakeToolOptions fills the ToolOptions that RunTools acts
// on.
constexpr int kFormat = 1;
// Frames the scripted pause stays open before the back key resumes the game.
constexpr int kPauseFrames = 120;

// ---- the file ----

const char* const kKindNames[] = {"kd", "ku", "t", "pd", "pm", "pu", "pc", "mm", "sc"};

// One item of the recorded stream. isPad and isScreen exclude each other; with both false it is an
// input event, and event.kind decides which of its members count.
struct Entry {
    // The frame in which Player hands the entry on again; frames count from 1.
    int64_t frame = 0;
    bool isPad = false;
    bool isScreen = false;  // the screen's size changed: event.position holds it
    InputEvent event;
    std::string text;  // event.text points here once the entry is in place
    Pad pad;
};

// The buttons become one integer with a bit each, stored last after the connected flag and the six
// analog values. South and dpadUp held together give 1 + 64 = 65. Bit order and array positions
// are the file layout, so PadFromJson has to change along with them.
Json PadJson(const Pad& p) {
    int buttons = (p.south << 0) | (p.east << 1) | (p.west << 2) | (p.north << 3) | (p.dpadLeft << 4) |
                  (p.dpadRight << 5) | (p.dpadUp << 6) | (p.dpadDown << 7);
    auto f = engine::ShortestFloatValue;
    return Json::array({p.connected, f(p.leftStick.x), f(p.leftStick.y), f(p.rightStick.x), f(p.rightStick.y),
                        f(p.leftTrigger), f(p.rightTrigger), buttons});
}

// Checks the whole shape before touching p, so a false return leaves p as it was: exactly eight
// elements, a boolean, six numbers and an integer.
bool PadFromJson(const Json& j, Pad& p) {
    if (!j.is_array() || j.size() != 8 || !j[0].is_boolean() || !j[7].is_number_integer()) return false;
    for (size_t i = 1; i < 7; ++i)
        if (!j[i].is_number()) return false;
    p.connected = j[0].get<bool>();
    p.leftStick = {j[1].get<float>(), j[2].get<float>()};
    p.rightStick = {j[3].get<float>(), j[4].get<float>()};
    p.leftTrigger = j[5].get<float>();
    p.rightTrigger = j[6].get<float>();
    const int b = j[7].get<int>();
    // Undoes the shifts of PadJson: 65 is 1 + 64, so south and dpadUp come out set and the other
    // six clear.
    p.south = b & 1, p.east = b & 2, p.west = b & 4, p.north = b & 8;
    p.dpadLeft = b & 16, p.dpadRight = b & 32, p.dpadUp = b & 64, p.dpadDown = b & 128;
    return true;
}

// Compares the stored forms, so two pads are equal exactly when they would write the same entry.
// Recorder uses this to record changes only.
bool SamePad(const Pad& a, const Pad& b) { return PadJson(a) == PadJson(b); }

// Writes [frame, kind, values], where the number of values depends on the kind. A screen change
// for frame 51 becomes [51, "screen", 1280, 720].
Json EntryJson(const Entry& e) {
    if (e.isPad) return Json::array({e.frame, "pad", PadJson(e.pad)});
    if (e.isScreen) return Json::array({e.frame, "screen", int(e.event.position.x), int(e.event.position.y)});
    // The enum value is the index into kKindNames, so that table must keep the order of
    // InputEvent::Kind; EntryFromJson casts the index back. A kind without a name there would read
    // past the table's end.
    const auto kind = static_cast<int>(e.event.kind);
    Json j = Json::array({e.frame, kKindNames[kind]});
    switch (e.event.kind) {
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp:
            j.push_back(e.event.key);
            break;
        case InputEvent::Kind::Text:
            // Takes the entry's own string, because Recorder::Consumed has emptied event.text.
            j.push_back(e.text);
            break;
        case InputEvent::Kind::Scroll:
        case InputEvent::Kind::MouseMove:
            j.push_back(engine::ShortestFloatValue(e.event.position.x));
            j.push_back(engine::ShortestFloatValue(e.event.position.y));
            break;
        // The remaining kinds carry a pointer id before the position. A new kind with other values
        // needs its own case here and in EntryFromJson.
        default:
            j.push_back(e.event.pointerId);
            j.push_back(engine::ShortestFloatValue(e.event.position.x));
            j.push_back(engine::ShortestFloatValue(e.event.position.y));
            break;
    }
    return j;
}

// Reads what EntryJson wrote. It sets only the fields the kind uses, so e must come in freshly
// constructed, and after a false return e may be half filled. Three elements are demanded up front
// because each kind has a value at index 2.
bool EntryFromJson(const Json& j, Entry& e) {
    if (!j.is_array() || j.size() < 3 || !j[0].is_number_integer() || !j[1].is_string()) return false;
    e.frame = j[0].get<int64_t>();
    const std::string kind = j[1].get<std::string>();
    if (kind == "pad") {
        e.isPad = true;
        return PadFromJson(j[2], e.pad);
    }
    if (kind == "screen") {
        e.isScreen = true;
        if (j.size() != 4 || !j[2].is_number_integer() || !j[3].is_number_integer()) return false;
        // Written as integers but held in the float position; Player casts them back to int for
        // SetSize.
        e.event.position = {j[2].get<float>(), j[3].get<float>()};
        return true;
    }
    auto it = std::find(std::begin(kKindNames), std::end(kKindNames), kind);
    if (it == std::end(kKindNames)) return false;
    e.event.kind = static_cast<InputEvent::Kind>(it - std::begin(kKindNames));
    // Tests the bounds before the type: indexing a const JSON array does no range check, and only
    // the first three elements are known to exist here.
    auto num = [&](size_t i) { return i < j.size() && j[i].is_number(); };
    switch (e.event.kind) {
        case InputEvent::Kind::KeyDown:
        case InputEvent::Kind::KeyUp:
            if (!j[2].is_number_integer()) return false;
            e.event.key = j[2].get<int>();
            return true;
        case InputEvent::Kind::Text:
            if (!j[2].is_string()) return false;
            e.text = j[2].get<std::string>();
            return true;
        case InputEvent::Kind::Scroll:
        case InputEvent::Kind::MouseMove:
            if (!num(2) || !num(3)) return false;
            e.event.position = {j[2].get<float>(), j[3].get<float>()};
            return true;
        default:
            // Index 2 is the pointer id and must be an integer; 3 and 4 are the position, so such
            // an entry needs at least five elements.
            if (!j[2].is_number_integer() || !num(3) || !num(4)) return false;
            e.event.pointerId = j[2].get<int>();
            e.event.position = {j[3].get<float>(), j[4].get<float>()};
            return true;
    }
}

// What a replay needs, filled by Recorder and Record or by LoadRecording. Replay refuses it when
// version or content differ from the running program's, and starts its run with the stored seed,
// autoplay and levels.
struct Recording {
    std::string version;
    std::string content;
    uint64_t seed = 0;
    bool autoplay = false;
    int levels = 0;
    // The engine's frame count once the run was over. Replay compares its own final count with it.
    int64_t frames = 0;
    Json report = Json::array();  // the autoplay report's levels
    std::vector<Entry> entries;
    std::vector<uint32_t> digests;  // after frame 1, 2, ...
    // A run in a window: every reading of its real clock, in order (a headless run's clock is
    // the virtual one, the same on every run).
    bool window = false;
    std::vector<double> clock;
};

// Each digest takes exactly eight hex digits with leading zeros and no separator, so LoadRecording
// can cut the string by position. 42 and 255 give "0000002a000000ff".
std::string DigestText(const std::vector<uint32_t>& digests) {
    std::string s;
    s.reserve(digests.size() * 8);
    for (uint32_t d : digests)
        s += fmt::format("{:08x}", d);
    return s;
}

// Writes beside the target and renames at the end, so a reader of path never meets a half-written
// file. The temporary file shares the target's folder because a rename does not work across file
// systems.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    const std::string temp = path + ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return error = "cannot open " + temp + " for writing", false;
        out << text;
        // Pushes buffered data out now, so that a full disk shows in the stream's state; a failure
        // while the destructor closes the file would go unnoticed.
        out.flush();
        if (!out) return error = "cannot write " + temp, false;
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return error = "cannot move the file into " + path + ": " + ec.message(), false;
    }
    return true;
}

// Binary mode keeps the bytes as they are, which ContentDigest depends on. No value means the file
// could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Collects everything in one JSON object, then lays out the text by hand: the long lists are
// broken over lines and each other member gets one line. The result is still plain JSON for
// ParseJson.
bool SaveRecording(const std::string& path, const Recording& r, std::string& error) {
    Json j;
    j["pel_replay"] = kFormat;
    j["version"] = r.version;
    j["content"] = r.content;
    j["seed"] = r.seed;
    j["autoplay"] = r.autoplay;
    j["levels"] = r.levels;
    j["frames"] = r.frames;
    j["report"] = r.report;
    j["window"] = r.window;
    // LoadRecording asks for this member only when window is true.
    if (r.window) j["clock"] = r.clock;
    Json events = Json::array();
    for (const Entry& e : r.entries)
        events.push_back(EntryJson(e));
    j["events"] = std::move(events);
    j["digests"] = DigestText(r.digests);
    // One event a line: small diffs when a recording is made again.
    std::string text = "{\n";
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        text += first ? "" : ",\n";
        first = false;
        // Dumping the key as a JSON string adds the quotes and any escapes.
        text += Json(it.key()).dump() + ": ";
        if (it.key() == "clock") {
            // Breaks the line before every tenth reading: 23 readings fill lines of 10, 10 and 3.
            text += "[";
            for (size_t i = 0; i < it->size(); ++i)
                text += (i ? (i % 10 ? "," : ",\n  ") : "\n  ") + (*it)[i].dump();
            text += it->empty() ? "]" : "\n ]";
        } else if (it.key() == "events" || it.key() == "report") {
            text += "[";
            for (size_t i = 0; i < it->size(); ++i)
                text += (i ? ",\n  " : "\n  ") + (*it)[i].dump();
            // An empty list stays "[]" on one line.
            text += it->empty() ? "]" : "\n ]";
        } else {
            text += it->dump();
        }
    }
    text += "\n}\n";
    return WriteFileAtomically(path, text, error);
}

// Checks from the outside in: readable, a JSON object, the format number, the members, the
// entries. r is filled along the way, so after a false return its contents are incomplete and must
// not be used.
bool LoadRecording(const std::string& path, Recording& r, std::string& error) {
    auto text = ReadWholeFile(path);
    if (!text) return error = "cannot read " + path, false;
    std::string parseError;
    auto j = engine::ParseJson(*text, &parseError);
    if (!j || !j->is_object()) return error = path + " is not a replay file: " + parseError, false;
    // The test for presence comes first because operator[] on a missing key would insert a null
    // member.
    if (!j->contains("pel_replay") || !(*j)["pel_replay"].is_number_integer())
        return error = path + " is not a replay file (no \"pel_replay\" format number)", false;
    // Tested before the members are read, so a file of another format gets this message and not a
    // complaint about a missing member. A layout change that this loader cannot read needs a new
    // kFormat.
    if ((*j)["pel_replay"].get<int>() != kFormat)
        return error = fmt::format("{} is a replay of format {}; this pel reads format {}", path,
                                   (*j)["pel_replay"].dump(), kFormat),
               false;
    // at() throws for a missing member and get() for a wrong type; the catch below turns both into
    // one message with the path.
    try {
        r.version = j->at("version").get<std::string>();
        r.content = j->at("content").get<std::string>();
        r.seed = j->at("seed").get<uint64_t>();
        r.autoplay = j->at("autoplay").get<bool>();
        r.levels = j->at("levels").get<int>();
        r.frames = j->at("frames").get<int64_t>();
        r.report = j->at("report");
        // A file without this member counts as a headless run, and no clock readings are expected.
        r.window = j->value("window", false);
        if (r.window) r.clock = j->at("clock").get<std::vector<double>>();
        const Json& events = j->at("events");
        // Default-constructs all entries first, as EntryFromJson needs them, and then fills them
        // in place.
        r.entries.resize(events.size());
        for (size_t i = 0; i < events.size(); ++i)
            if (!EntryFromJson(events[i], r.entries[i]))
                return error =
                           fmt::format("{}: events[{}]: not an input event: {}", path, i, events[i].dump()),
                       false;
        // Digest i starts at character i * 8, so "0000002a000000ff" yields 42 and 255. A length
        // that is no multiple of 8 means a digest was cut off.
        const std::string digests = j->at("digests").get<std::string>();
        if (digests.size() % 8 != 0) return error = path + ": digests: not a list of 8-digit digests", false;
        r.digests.resize(digests.size() / 8);
        for (size_t i = 0; i < r.digests.size(); ++i)
            r.digests[i] = static_cast<uint32_t>(std::strtoul(digests.substr(i * 8, 8).c_str(), nullptr, 16));
    } catch (const std::exception& e) {
        return error = fmt::format("{}: a member is missing or of the wrong kind ({})", path, e.what()),
               false;
    }
    for (Entry& e : r.entries)
        e.event.text = e.text;
    std::stable_sort(r.entries.begin(), r.entries.end(),
                     [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
    return true;
}

// ---- state digest ----

struct Fnv {
    // Running hash. The start value and the multiplier are part of what a digest means: changing
    // either makes the stored digests of existing recordings useless.
    uint64_t h = 1469598103934665603ull;
    // Takes one byte at a time, xor and then multiply, so the order of the bytes matters. The
    // multiplication wraps modulo 2^64, which is defined for unsigned integers.
    void Bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
    template <class T>
    void Value(const T& v) {
        // Hashes the raw bytes, so floats have to agree to the last bit; even 0.0 and -0.0 differ.
        // T should be plain data without pointers or padding, whose bytes can vary between runs.
        Bytes(&v, sizeof v);
    }
    // Includes the terminating zero, so "ab" followed by "c" hashes differently from "a" followed
    // by "bc".
    void Text(const char* s) { Bytes(s, std::strlen(s) + 1); }
};

// ---- clocks of a run in a window ----

// The real clock, keeping every reading the main thread takes.
class RecordingClock final : public engine::Clock {
public:
    // Other threads read the clock at moments that vary from run to run, and their readings would
    // shift the list. The replay therefore relies on the main thread alone asking equally often
    // and in the same order.
    double Now() override {
        const double now = real_.Now();
        if (std::this_thread::get_id() == main_) readings.push_back(now);
        return now;
    }
    void WaitUntil(double seconds) override { real_.WaitUntil(seconds); }
    bool IsVirtual() const override { return false; }
    std::vector<double> readings;

private:
    engine::RealClock real_;
    // Whichever thread constructs the clock counts as the main one.
    std::thread::id main_ = std::this_thread::get_id();
};

// Gives a recording's readings back in order, without waiting.
class ReplayClock final : public engine::Clock {
public:
    // Keeps a reference only, so the recording must outlive the clock.
    explicit ReplayClock(const std::vector<double>& readings) : readings_(readings) {}
    double Now() override {
        // Without a reading there is no last one to continue from, so time stands at 0.
        if (readings_.empty()) return 0;
        if (std::this_thread::get_id() != main_) return readings_[std::min(next_, readings_.size() - 1)];
        // Each call on the main thread uses up one reading. One call more or less than in the
        // recorded run would shift all the times after it, which then shows up as a digest
        // mismatch.
        if (next_ < readings_.size()) return readings_[next_++];
        // Time keeps rising by a sixtieth of a second per call, so a loop waiting for it can end.
        // After a last reading of 5.0 the next calls give about 5.017 and 5.033.
        return readings_.back() + (1.0 / 60.0) * static_cast<double>(++past_);  // beyond the recording
    }
    // The same answer as RecordingClock gives, so code that asks takes the same path in both runs.
    bool IsVirtual() const override { return false; }

private:
    const std::vector<double>& readings_;
    size_t next_ = 0;
    size_t past_ = 0;
    std::thread::id main_ = std::this_thread::get_id();
};

// A recorded window run is offline, as every headless run (its replay) is.
bool gOfflineRecording = false;
// The flag is read when the hook runs, so Record sets it before RunApp. Answers from the network
// are not part of a recording and could not be repeated.
PEL_STARTUP_HOOK(AfterSceneLoad, Replay_OfflineWhileRecording) {
    if (gOfflineRecording) engine::WebRequest::SetOffline(true);
}

// ---- the pause a recording may script ----

// Presses the back key `atSecond` game seconds into the first level and, once the pause popup
// has been open for kPauseFrames, again (the popup resumes the game): the same events a
// player's would be. The agent's finger stays on the pad meanwhile.
class PauseScript {
public:
    // A negative second turns the script off.
    explicit PauseScript(double atSecond) : at_(atSecond) {}

    // Called once a frame and makes at most one transition per call, so a key's press and release
    // fall into different frames.
    void Step() {
        if (at_ < 0 || phase_ == Phase::Done) return;
        auto* current = Tavrik::GameManager::CurrentState();
        auto* popup = Tavrik::GameManager::CurrentPopup();
        switch (phase_) {
            case Phase::Waiting:
                // Both conditions must hold in the same frame; an open popup postpones the press.
                if (!dynamic_cast<Pel::State_Playing*>(current) || popup) return;
                // Counts from the first frame seen playing. If that is at 7.5 s and at_ is 10, the
                // key goes down in the first frame at 17.5 s or later; with at_ at 0 it goes down
                // at once.
                if (playingSince_ < 0) playingSince_ = engine::Time::time();
                if (engine::Time::time() - playingSince_ < at_) return;
                engine::Input::InjectKeyDown(engine::KeyCode::Escape);
                phase_ = Phase::KeyUp;
                return;
            case Phase::KeyUp:
                engine::Input::InjectKeyUp(engine::KeyCode::Escape);
                phase_ = Phase::Paused;
                return;
            case Phase::Paused:
                // The || stops before the increment while another popup or none is up, so only
                // frames with the pause popup count. The 120th such frame presses the key.
                if (!dynamic_cast<Tavrik::Popup_Pause*>(popup) || ++pausedFrames_ < kPauseFrames) return;
                engine::Input::InjectKeyDown(engine::KeyCode::Escape);
                phase_ = Phase::ResumeKeyUp;
                return;
            case Phase::ResumeKeyUp:
                engine::Input::InjectKeyUp(engine::KeyCode::Escape);
                phase_ = Phase::Done;
                return;
            case Phase::Done:
                return;
        }
    }

private:
    enum class Phase { Waiting, KeyUp, Paused, ResumeKeyUp, Done };
    double at_;
    Phase phase_ = Phase::Waiting;
    // -1 means that no playing frame has been seen yet.
    double playingSince_ = -1;
    int pausedFrames_ = 0;
};

// ---- recorder and player: both sit on the input facade and at the end of every frame ----

class Recorder final : public engine::InputTap, public engine::EngineSystem {
public:
    explicit Recorder(double pauseAt) : pause_(pauseAt) {}

    // Appends in the order of consumption, which the replay repeats within a frame. The text is
    // copied into the entry, as the event only refers to it.
    void Consumed(const InputEvent& e) override {
        Entry& entry = recording.entries.emplace_back();
        entry.frame = engine::Time::frameCount();
        entry.event = e;
        entry.text = std::string(e.text);
        // Leaves no reference to the caller's text behind; EntryJson writes entry.text.
        entry.event.text = {};
    }

    // Pad and screen size are states without events of their own, so they are compared with the
    // last stored values and an entry is made only on a change.
    void EndFrame() override {
        const Pad& pad = Tavrik::InputDesktop::gamepad();
        // lastPad_ starts as a default pad, so a pad that stays in that state leaves no entry at
        // all.
        if (!SamePad(pad, lastPad_)) {
            Entry& entry = recording.entries.emplace_back();
            entry.frame = engine::Time::frameCount();
            entry.isPad = true;
            entry.pad = pad;
            lastPad_ = pad;
        }
        const engine::Vector2 screen(static_cast<float>(engine::Screen::width()),
                                     static_cast<float>(engine::Screen::height()));
        if (screen != lastScreen_) {  // the first frame's size, then each change from the frame after it
            Entry& entry = recording.entries.emplace_back();
            entry.frame = engine::Time::frameCount() + (lastScreen_.x < 0 ? 0 : 1);
            entry.isScreen = true;
            entry.event.position = screen;
            lastScreen_ = screen;
        }
        // One digest a frame, so frame n ends up at index n - 1, where Player looks for it.
        recording.digests.push_back(StateDigest());
        pause_.Step();  // its events are consumed (and recorded) from the next frame on
    }
    int Order() const override { return 1 << 20; }  // after every other system

    Recording recording;

private:
    Pad lastPad_;
    // -1 marks that no size has been stored, which makes the first comparison differ and gives a
    // recording its starting size.
    engine::Vector2 lastScreen_{-1, -1};
    PauseScript pause_;
};

class Player final : public engine::InputTap, public engine::EngineSystem {
public:
    // Keeps a reference, so the recording must stay alive and unchanged during the run.
    explicit Player(const Recording& r) : r_(r) {}

    // next_ moves through the list once, which works only because LoadRecording sorts by frame.
    // Entries of the current frame are handed on in file order; one for an earlier frame is
    // dropped, since applying it late would not repeat the recorded run.
    void FeedFrame() override {
        const int64_t frame = engine::Time::frameCount();
        while (next_ < r_.entries.size() && r_.entries[next_].frame <= frame) {
            const Entry& e = r_.entries[next_++];
            if (e.frame < frame) continue;
            if (e.isPad) Tavrik::InputDesktop::SetGamepad(e.pad);
            else if (e.isScreen) engine::Screen::SetSize(int(e.event.position.x), int(e.event.position.y));
            else engine::Input::Feed(e.event);
        }
    }
    void Consumed(const InputEvent&) override {}

    // Keeps only the first difference, as later ones mostly follow from it, and asks the engine to
    // quit. Frames that still run after that request are not compared.
    void EndFrame() override {
        if (mismatchFrame >= 0) return;
        const int64_t frame = engine::Time::frameCount();
        const uint32_t now = StateDigest();
        // Must come before the lookup to keep the index in range. With 500 digests, frame 500 uses
        // index 499 and frame 501 has nothing to compare with, so it counts as a mismatch.
        if (frame > static_cast<int64_t>(r_.digests.size())) {
            mismatchFrame = frame;
            mismatch = fmt::format("the run goes on past the recording's last frame {}", r_.digests.size());
        } else if (now != r_.digests[frame - 1]) {
            mismatchFrame = frame;
            mismatch = fmt::format("state digest {:08x}, recorded {:08x}", now, r_.digests[frame - 1]);
        }
        if (mismatchFrame >= 0) engine::Engine::Instance().RequestQuit();
    }
    // The same value as Recorder's, so both take the digest at the same point of the frame.
    int Order() const override { return 1 << 20; }

    // -1 while the run agrees with the recording; Replay sets it too when the frame counts differ.
    int64_t mismatchFrame = -1;
    std::string mismatch;

private:
    const Recording& r_;
    size_t next_ = 0;
};

// A fresh data folder for one run, removed afterwards.
struct TempFolder {
    // Owned by this object: the destructor deletes the folder, so a copy would delete it under the
    // other one.
    fs::path path;
    // The process id keeps parallel runs apart, and `what` keeps apart two folders of one process,
    // such as "record" and "record-report". Whatever already lies at that path is deleted first.
    explicit TempFolder(const char* what) {
        path = fs::temp_directory_path() / fmt::format("pel-{}-{}", what, ::getpid());
        std::error_code ec;
        fs::remove_all(path, ec);
        fs::create_directories(path, ec);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A path that names a file gives false, so Record refuses it just like a folder with content.
bool EmptyOrMissing(const std::string& dir) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) return true;
    return fs::is_directory(dir, ec) && fs::is_empty(dir, ec);
}

// Falls back to an empty array when the report is missing, unreadable or has no levels, so a run
// without results still has something to store and compare.
Json ReportLevels(const std::string& reportFile) {
    auto text = ReadWholeFile(reportFile);
    auto j = text ? engine::ParseJson(*text) : std::nullopt;
    if (!j || !j->is_object() || !j->contains("levels")) return Json::array();
    return (*j)["levels"];
}

// Record and Replay must both digest the folder the run will use: the one given as an option, else
// the engine's.
std::string AssetsFolderOf(const AppOptions& o) {
    return o.assetsDir.empty() ? engine::Resources::AssetsFolder() : o.assetsDir;
}

// Returns 2 when the data folder is unsuitable, 1 when the recording cannot be written, otherwise
// the code of RunApp. A run that ended with an error code is still saved.
int Record(const ToolOptions& tools, AppOptions o) {
    std::unique_ptr<TempFolder> data;
    // A replay starts from an empty profile, so the recorded run has to as well. The temporary
    // folder lives until this function returns.
    if (o.dataDir.empty()) {
        data = std::make_unique<TempFolder>("record");
        o.dataDir = data->path.string();
    } else if (!EmptyOrMissing(o.dataDir)) {
        std::fprintf(stderr,
                     "pel: --record-input needs a new profile: %s already holds saved data (give an empty "
                     "--data-dir, or none)\n",
                     o.dataDir.c_str());
        return 2;
    }
    // Without a given seed the current time serves as one; it is stored so that the replay can use
    // the same.
    if (!o.seed) o.seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::unique_ptr<TempFolder> reportDir;
    // The level results are read from the report file after the run, so an autoplay run gets a
    // report even if none was asked for.
    if (o.autoplay && o.report.empty()) {
        reportDir = std::make_unique<TempFolder>("record-report");
        o.report = (reportDir->path / "report.json").string();
    }

    Recorder recorder(tools.pauseAt);
    recorder.recording.version = engine::Application::version();
    recorder.recording.content = ContentDigest(AssetsFolderOf(o));
    recorder.recording.seed = *o.seed;
    recorder.recording.autoplay = o.autoplay;
    recorder.recording.levels = o.levels;
    // Borrowed: the engine owns the clock it is handed, and the readings are copied only after
    // RunApp, so the clock has to exist until then. Stays null for a headless run.
    RecordingClock* clock = nullptr;
    recorder.recording.window = !o.headless;
    gOfflineRecording = !o.headless;
    engine::Engine::Instance().SetClockSource([&clock](const engine::EngineOptions& options) {
        std::unique_ptr<engine::Clock> made;
        if (!options.headless)
            made = std::make_unique<RecordingClock>(), clock = static_cast<RecordingClock*>(made.get());
        return made;
    });
    engine::Input::SetTap(&recorder);
    engine::Engine::Instance().AddSystem(&recorder);
    const int code = RunApp(o);
    // The engine and the input hold plain pointers to the local recorder, so both registrations
    // must end before it goes away.
    engine::Engine::Instance().RemoveSystem(&recorder);
    engine::Input::SetTap(nullptr);
    engine::Engine::Instance().SetClockSource(nullptr);

    Recording& r = recorder.recording;
    if (clock) r.clock = clock->readings;
    r.frames = engine::Time::frameCount();
    if (o.autoplay) r.report = ReportLevels(o.report);
    std::string error;
    if (!SaveRecording(tools.recordInput, r, error)) {
        std::fprintf(stderr, "pel: the recording could not be written: %s\n", error.c_str());
        return 1;
    }
    std::printf("pel: recorded %zu input events over %lld frames to %s\n", r.entries.size(),
                static_cast<long long>(r.frames), tools.recordInput.c_str());
    return code;
}

// Refuses a recording from another version or other content before anything runs, since its
// digests could not be expected to match. Returns 1 for a refusal or any difference, otherwise the
// code of RunApp.
int Replay(const ToolOptions& tools, AppOptions o) {
    Recording r;
    std::string error;
    if (!LoadRecording(tools.replay, r, error)) {
        std::fprintf(stderr, "pel: replay: %s\n", error.c_str());
        return 1;
    }
    if (r.version != engine::Application::version()) {
        std::fprintf(
            stderr,
            "pel: replay: %s was recorded by pel %s; this is pel %s (record it again with this version)\n",
            tools.replay.c_str(), r.version.c_str(), engine::Application::version().c_str());
        return 1;
    }
    const std::string assets = AssetsFolderOf(o);
    const std::string content = ContentDigest(assets);
    if (r.content != content) {
        std::fprintf(stderr,
                     "pel: replay: %s was recorded on other content (digest %s; the assets in %s have %s): "
                     "the game's content changed since, so record it again\n",
                     tools.replay.c_str(), r.content.c_str(), assets.c_str(), content.c_str());
        return 1;
    }
    TempFolder data("replay");
    std::unique_ptr<TempFolder> reportDir;
    // Seed, autoplay and levels from the recording override what the command line gave, and a
    // window run is replayed headless too.
    o.headless = true;
    o.seed = r.seed;
    o.dataDir = data.path.string();
    o.autoplay = r.autoplay;
    o.levels = r.levels;
    // An autoplay run gets no frame count of its own; if it goes on past the last digest, Player
    // ends it.
    o.frames = r.autoplay ? 0 : r.frames;
    if (o.autoplay && o.report.empty()) {
        reportDir = std::make_unique<TempFolder>("replay-report");
        o.report = (reportDir->path / "report.json").string();
    }

    Player player(r);
    if (r.window)
        engine::Engine::Instance().SetClockSource(
            [&r](const engine::EngineOptions&) -> std::unique_ptr<engine::Clock> {
                return std::make_unique<ReplayClock>(r.clock);
            });
    engine::Input::SetTap(&player, /*exclusive=*/true);
    engine::Engine::Instance().AddSystem(&player);
    int code = RunApp(o);
    engine::Engine::Instance().RemoveSystem(&player);
    engine::Input::SetTap(nullptr);
    engine::Engine::Instance().SetClockSource(nullptr);

    const int64_t frames = engine::Time::frameCount();
    // Catches a run that stops too early, which Player cannot see. With 500 recorded frames and an
    // end after 480, the first missing frame, 481, is reported.
    if (player.mismatchFrame < 0 && frames != r.frames) {
        player.mismatchFrame = frames + 1;
        player.mismatch =
            fmt::format("the run ended after frame {}, the recording after frame {}", frames, r.frames);
    }
    if (player.mismatchFrame >= 0) {
        std::fprintf(stderr, "pel: replay: %s: the game left the recording at frame %lld (%s)\n",
                     tools.replay.c_str(), static_cast<long long>(player.mismatchFrame),
                     player.mismatch.c_str());
        return 1;
    }
    if (o.autoplay) {
        const Json levels = ReportLevels(o.report);
        // Equal as values: a file rewritten by another tool may hold the members in another order.
        if (nlohmann::json::parse(levels.dump()) != nlohmann::json::parse(r.report.dump())) {
            std::fprintf(stderr, "pel: replay: %s: the level results differ: recorded %s, replayed %s\n",
                         tools.replay.c_str(), r.report.dump().c_str(), levels.dump().c_str());
            return 1;
        }
    }
    if (code == 0)
        std::printf("pel: replay matches %s: %lld frames, %zu input events\n", tools.replay.c_str(),
                    static_cast<long long>(frames), r.entries.size());
    return code;
}

}  // namespace

// Any difference in these values makes two runs part, at the latest in the frame where it appears.
// Adding, removing or reordering a value changes the digests, so existing recordings have to be
// made again.
uint32_t StateDigest() {
    Fnv f;
    f.Value(engine::Time::frameCount());
    f.Value(engine::Time::time());
    f.Value(engine::Time::timeScale());
    // Hashes a copy of the generator's state and draws no number, since a draw would change the
    // run being observed.
    const engine::RandomGenerator random = engine::Random::Global();
    f.Value(random);
    // The dynamic type's name stands for the state. Such names depend on the compiler, so a
    // recording may not match on a build by a different one.
    if (auto* s = Tavrik::GameManager::CurrentState()) f.Text(typeid(*s).name());
    if (auto* p = Tavrik::GameManager::CurrentPopup()) f.Text(typeid(*p).name());
    f.Value(Infrastructure::Profile::Level());
    f.Value(Infrastructure::Profile::Score());
    f.Value(Pel::PlayInfo::stats.KillCount());
    for (const auto& ref : Pel::Playground::Players()) {
        const Pel::Player* rider = ref.Get();
        // Empty references are skipped without leaving a trace in the hash.
        if (!rider) continue;
        const engine::Vector3 p = rider->transform()->position();
        f.Value(p.x);
        f.Value(p.y);
        f.Value(p.z);
        const engine::Vector3 c = rider->ChildPosition();  // the sideways offset lives on the child
        f.Value(c.x);
        f.Value(c.y);
        f.Value(c.z);
        f.Value(rider->ForwardPosition());
        f.Value(rider->Boost());
        f.Value(rider->Health());
        f.Value(rider->WeaponDurability());
        f.Value(rider->State());
    }
    if (auto* playing = dynamic_cast<Pel::State_Playing*>(Tavrik::GameManager::CurrentState()))
        if (const Pel::PlayerController* pad = playing->controller.Get()) f.Value(pad->Value);
    // Folds the upper half into the lower, so all 64 bits influence the 32 that are stored.
    return static_cast<uint32_t>(f.h ^ (f.h >> 32));
}

// Hashes names and bytes of all regular files below the folder. A folder that cannot be walked
// counts as one without files, and an unreadable file contributes only its name.
std::string ContentDigest(const std::string& assetsFolder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(assetsFolder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // Directory iteration has no fixed order; without sorting, the same files could give different
    // digests.
    std::sort(files.begin(), files.end());
    std::string all;
    for (const fs::path& f : files) {
        // Names relative to the folder make the digest independent of where the folder lies.
        all += fs::relative(f, assetsFolder).generic_string();
        // The zero bytes mark where name and content end. Without them, a file "a" holding "bc"
        // and a file "ab" holding "c" would add the same text.
        all += '\0';
        if (auto bytes = ReadWholeFile(f.string())) all += *bytes;
        all += '\0';
    }
    return Tavrik::Crypto::Md5Hex(all);
}

// Picks out the tool options and returns the other arguments in their order, argv[0] included. The
// pointers are those of argv, so argv must outlive the result. Problems go into t.error.
std::vector<char*> TakeToolOptions(int argc, char** argv, ToolOptions& t) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Accepts "--name value" and "--name=value". In the first form it advances i past the
        // value. True means that the argument was this option, even if its value is missing and
        // t.error is set, so it never lands in rest.
        auto value = [&](const char* name, std::string& out) {
            const std::string prefix = std::string(name) + "=";
            if (a == name) {
                if (i + 1 >= argc) {
                    t.error = fmt::format("{} needs a file", name);
                    return true;
                }
                out = argv[++i];
                return true;
            }
            if (a.rfind(prefix, 0) == 0) {
                out = a.substr(prefix.size());
                return true;
            }
            return false;
        };
        std::string pause;
        if (i > 0 && a == "--validate") t.validate = true;
        else if (i > 0 && value("--record-input", t.recordInput)) {
        } else if (i > 0 && value("--replay", t.replay)) {
        } else if (i > 0 && value("--pause-at", pause)) {
            char* end = nullptr;
            // The whole text must be a number: "12s" leaves end at the "s" and is refused. Writing
            // the range test as a negation refuses NaN as well as negative values.
            t.pauseAt = std::strtod(pause.c_str(), &end);
            if (pause.empty() || *end || !(t.pauseAt >= 0))
                t.error = "--pause-at needs a number of seconds (0 or more)";
        } else {
            // Noted here but also left in rest, so the app's own option parsing sees it too.
            if (a == "--help" || a == "-h") t.help = true;
            rest.push_back(argv[i]);
        }
    }
    // Combinations are judged only when the single options were in order, which keeps the earlier
    // message.
    if (t.error.empty()) {
        if (!t.recordInput.empty() && !t.replay.empty())
            t.error = "--record-input and --replay go one at a time";
        else if (t.validate && (!t.recordInput.empty() || !t.replay.empty()))
            t.error = "--validate runs alone (with --assets DIR at most)";
        else if (t.pauseAt >= 0 && t.recordInput.empty())
            t.error = "--pause-at goes with --record-input and --autoplay";
    }
    return rest;
}

std::string ToolOptionsHelp() {
    return "Tools:\n"
           "  --validate                  Check every asset (with --assets DIR: that folder) and exit: 0 "
           "clean, 1 problems\n"
           "  --record-input FILE         Record the run's input (and state digests) to FILE; starts from a "
           "new profile\n"
           "  --pause-at SECONDS          With --record-input --autoplay: press back at that second of the "
           "first level\n"
           "                              and again 2 s later (the pause popup resumes the game)\n"
           "  --replay FILE               Play a recording back headless and check it runs the same\n";
}

// Expects that a tool was chosen and its options had no error: with neither validate nor
// recordInput set it goes straight to Replay.
int RunTools(const ToolOptions& tools, AppOptions options) {
    if (tools.validate) {
        // Validation does not go through RunApp, so the log's main thread and the assets folder
        // are set here.
        engine::Log::SetMainThread();
        if (!options.assetsDir.empty()) engine::Resources::SetAssetsFolder(options.assetsDir);
        if (!fs::is_directory(engine::Resources::AssetsFolder())) {
            std::fprintf(stderr, "pel: the assets folder %s does not exist\n",
                         engine::Resources::AssetsFolder().c_str());
            return 1;
        }
        return RunValidate();
    }
    if (!tools.recordInput.empty()) {
        // Checked here because TakeToolOptions does not look at autoplay, which belongs to the
        // app's options.
        if (tools.pauseAt >= 0 && !options.autoplay) {
            std::fprintf(stderr, "pel: --pause-at goes with --autoplay\n");
            return 2;
        }
        return Record(tools, std::move(options));
    }
    return Replay(tools, std::move(options));
}

}  // namespace pel
