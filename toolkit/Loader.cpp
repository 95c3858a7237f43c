#include "toolkit/Loader.h"
#include "toolkit/testing/Reset.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/core/Guard.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace Infrastructure {

namespace {
// Process-wide loader state; exists before the first registration.
struct LoaderState {
    std::vector<PriorityAction> preloadActions;
    std::vector<PriorityAction> postloadActions;
    std::deque<DownloadText> downloadTexts;
    engine::Event<> onLoadCompleted;
    LoaderStage stage = LoaderStage::Registering;
    Loader::DownloadRoutine downloadRoutine;
    engine::Ref<Loader> instance;
    bool started = false;     // a loader component began the start routine
    uint64_t generation = 0;  // bumped by pel::testing::ResetLoader
};

LoaderState& S() {
    static auto* s = new LoaderState();
    return *s;
}

std::string Describe(const char* kind, const PriorityAction& a) {
    if (a.label.empty()) return fmt::format("{} action (priority {})", kind, a.priority);
    return fmt::format("{} action \"{}\" (priority {})", kind, a.label, a.priority);
}

void Register(std::vector<PriorityAction>& list, bool hasRun, const char* kind, int32_t priority,
              AsyncAction action, std::string label) {
    PriorityAction entry{priority, std::move(action), std::move(label)};
    if (hasRun) {
        engine::Log::Warningf("Loader: {} registered after the {} step began; it will not run",
                              Describe(kind, entry), kind);
        return;
    }
    list.push_back(std::move(entry));
}
}  // namespace

void Loader::AddPreloadAction(int32_t priority, AsyncAction action, std::string label) {
    Register(S().preloadActions, S().stage != LoaderStage::Registering, "pre-load", priority,
             std::move(action), std::move(label));
}

void Loader::AddPostloadAction(int32_t priority, AsyncAction action, std::string label) {
    bool hasRun = S().stage == LoaderStage::Postload || S().stage == LoaderStage::Completed;
    Register(S().postloadActions, hasRun, "post-load", priority, std::move(action), std::move(label));
}

void Loader::AddDownload(std::string name, std::string url) {
    if (S().stage != LoaderStage::Registering && S().stage != LoaderStage::Preload)
        engine::Log::Warningf(
            "Loader: download \"{}\" registered after the download step began; it will not run", name);
    S().downloadTexts.push_back(DownloadText{false, std::move(name), std::move(url), {}});
}

std::optional<std::string> Loader::GetDownloadedText(const std::string& name, bool onlyChanged) {
    for (const auto& d : S().downloadTexts) {
        if (d.name != name) continue;
        if (onlyChanged && !d.changed) return std::nullopt;
        return d.text;
    }
    return std::nullopt;
}

std::deque<DownloadText>& Loader::DownloadTexts() { return S().downloadTexts; }
void Loader::SetDownloadRoutine(DownloadRoutine routine) { S().downloadRoutine = std::move(routine); }
engine::Event<>& Loader::OnLoadCompleted() { return S().onLoadCompleted; }
LoaderStage Loader::Stage() { return S().stage; }
const std::vector<PriorityAction>& Loader::PreloadActions() { return S().preloadActions; }
const std::vector<PriorityAction>& Loader::PostloadActions() { return S().postloadActions; }
Loader* Loader::Instance() { return S().instance.Get(); }
uint64_t Loader::Generation() { return S().generation; }

void Loader::OnRuntimeInitializeFirst() { engine::Log::SetStackTraceEnabled(engine::LogType::Log, false); }

void Loader::OnRuntimeInitialize() {
    if (S().instance) return;
    engine::Object* o = engine::Object::Create("Loader");
    o->SetHideFlags(engine::HideFlags::HideInHierarchy);
    engine::DontDestroyOnLoad(o);
    o->AddComponent<Loader>();
}

void Loader::Awake() {
    engine::Time::SetTargetFrameRate(60);
    engine::Time::SetTimeScale(1);
    if (!S().instance) S().instance = this;
}

void Loader::Start() {
    if (S().started) {
        engine::Log::Warning(
            "Loader: start-up has already run (or is running) on another loader; this one does nothing");
        return;
    }
    S().started = true;
    StartRoutine(Run());
}

void Loader::OnDestroy() {
    if (S().instance.Get() == this) S().instance.Clear();
}

engine::Routine Loader::Run() {
    S().stage = LoaderStage::Preload;
    co_await RunActions(S().preloadActions, "pre-load");
    S().stage = LoaderStage::Downloads;
    co_await RunDownloads();
    S().stage = LoaderStage::Postload;
    co_await RunActions(S().postloadActions, "post-load");
    S().stage = LoaderStage::Completed;
    engine::Event<>& completed = S().onLoadCompleted;
    if (completed.Empty()) co_return;
    // Each handler is guarded on its own (the event logs what it throws and goes on); the
    // snapshot taken by Invoke drops handlers added meanwhile, and the Clear below forgets them.
    completed.Invoke();
    completed.Clear();
}

engine::Routine Loader::RunActions(std::vector<PriorityAction>& list, const char* kind) {
    // The list is read once, here: later registrations to it are refused.
    std::vector<PriorityAction> actions = std::move(list);
    list.clear();
    std::stable_sort(actions.begin(), actions.end(), [](const PriorityAction& a, const PriorityAction& b) {
        return a.priority < b.priority;
    });
    for (const PriorityAction& entry : actions) {
        engine::Task<> task;
        if (!engine::Guard([&] { return "Loader: " + Describe(kind, entry); },
                           [&] {
                               if (entry.action) task = entry.action();
                           }))
            continue;
        if (!task.IsCompleted()) {
            double deadline = engine::Time::realtimeSinceStartup() + kStallReportSeconds;
            // A named awaitable: g++ 12 mishandles non-trivial temporaries in co_await inside loops.
            engine::WaitUntil finishedOrLate([task, deadline] {
                return task.IsCompleted() || engine::Time::realtimeSinceStartup() >= deadline;
            });
            co_await finishedOrLate;
            if (!task.IsCompleted())
                engine::Log::Warningf("Loader: start-up is waiting for {}, still running after {} s",
                                      Describe(kind, entry), kStallReportSeconds);
        }
        try {
            co_await task;  // a co_await cannot go inside the guard's callable
        } catch (...) {
            engine::LogCaughtException("Loader: " + Describe(kind, entry));
        }
    }
    list.clear();
}

engine::Routine Loader::RunDownloads() {
    std::deque<DownloadText>& list = S().downloadTexts;
    if (list.empty()) co_return;
    if (!S().downloadRoutine) {
        engine::Log::Warningf("Loader: no download routine installed; {} registered download(s) skipped",
                              list.size());
        co_return;
    }
    std::vector<engine::Task<>> tasks;
    tasks.reserve(16);
    std::vector<std::string> names;
    const size_t count = list.size();  // downloads registered from here on are not started
    for (size_t i = 0; i < count; ++i) {
        engine::Guard([&] { return fmt::format("Loader: download \"{}\"", list[i].name); },
                      [&] {
                          tasks.push_back(S().downloadRoutine(*this, list[i]));
                          names.push_back(list[i].name);
                      });
    }
    auto allDone = [tasks] {
        return std::all_of(tasks.begin(), tasks.end(),
                           [](const engine::Task<>& t) { return t.IsCompleted(); });
    };
    if (!allDone()) {
        double deadline = engine::Time::realtimeSinceStartup() + kDownloadTimeoutSeconds;
        engine::WaitUntil finishedOrLate(
            [allDone, deadline] { return allDone() || engine::Time::realtimeSinceStartup() >= deadline; });
        co_await finishedOrLate;
        if (!allDone())
            engine::Log::Warningf("Loader: downloads still running after {} s; start-up goes on without them",
                                  kDownloadTimeoutSeconds);
    }
    for (size_t i = 0; i < tasks.size(); ++i) {
        if (!tasks[i].IsFaulted()) continue;
        engine::Guard([&] { return fmt::format("Loader: download \"{}\"", names[i]); },
                      [&] { tasks[i].Result(); });
    }
}

PEL_STARTUP_HOOK(BeforeSplashScreen, Loader_OnRuntimeInitializeFirst) { Loader::OnRuntimeInitializeFirst(); }
PEL_STARTUP_HOOK(AfterSceneLoad, Loader_OnRuntimeInitialize) { Loader::OnRuntimeInitialize(); }

}  // namespace Infrastructure

PEL_REGISTER_TYPE(Infrastructure::Loader, "Infrastructure.Loader");

// Test support (toolkit/testing/Reset.h): forgets the state above.
void pel::testing::ResetLoader() {
    using namespace Infrastructure;
    if (Loader* l = S().instance.Get()) engine::Destroy(l->gameObject());
    LoaderState& s = S();
    s.preloadActions.clear();
    s.postloadActions.clear();
    s.downloadTexts.clear();
    s.onLoadCompleted.Clear();
    s.stage = LoaderStage::Registering;
    s.downloadRoutine = nullptr;
    s.instance.Clear();
    s.started = false;
    ++s.generation;
}
