#pragma once
// The start-up loader: sequences the initialisation of the services.
//
// Services register their start-up work at process start (from start-up hooks or from
// components of the first scene), before or after the loader component exists:
//   - pre-load actions, run first, in ascending priority, each awaited before the next;
//   - text downloads, all started together and awaited together (at most about 5 s);
//   - post-load actions, like the pre-load ones;
//   - handlers of `OnLoadCompleted`, raised once at the end, in subscription order.
// The loader component lives on the hidden, persistent object "Loader" and runs all of it
// from its first frame. It passes once through the stages and never restarts. How a download
// is fetched is installed from above (SetDownloadRoutine; the game's is Pel::Loader's, over
// its web client, in frame/Loader.h).
//
// Failures: an action that throws or whose task fails is logged as an exception and the
// next action runs; so is a completion handler. An action whose task never completes holds
// start-up there by design; after `kStallReportSeconds` of real time the log names it.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/core/Task.h"

namespace Infrastructure {

// Starts a piece of work and returns a task that completes when the work is done (or fails).
using AsyncAction = std::function<engine::Task<>()>;

struct PriorityAction {
    int32_t priority = 0;  // the lower value runs first
    AsyncAction action;
    std::string label;  // who registered it (e.g. "Profile"); named in log lines, may be empty
};

// A registered text download. Filled in by the download routine.
struct DownloadText {
    bool changed = false;  // the text differs from the one of the previous run that got a text
    std::string name;      // the key readers ask for
    std::string url;
    std::string text;  // the text received; stays empty while nothing usable arrived
};

enum class LoaderStage { Registering, Preload, Downloads, Postload, Completed };

class Loader : public engine::Component {
public:
    // Real seconds after which a start-up action still running is named in the log.
    static constexpr double kStallReportSeconds = 10.0;
    // Real seconds the download step waits at most, whatever the download routines do.
    static constexpr double kDownloadTimeoutSeconds = 5.0;

    // --- Registration (static; valid before the loader component exists) -----------------
    // Appends an action. An action registered after its list has started running is never
    // run (a warning says so).
    static void AddPreloadAction(int32_t priority, AsyncAction action, std::string label = {});
    static void AddPostloadAction(int32_t priority, AsyncAction action, std::string label = {});
    // Registers a text download under `name` (kept in registration order).
    static void AddDownload(std::string name, std::string url);
    // The first download registered under `name`: its text ("" when nothing usable arrived), or,
    // with `onlyChanged`, its text only when it changed since the previous run and none otherwise.
    // None when no download has that name.
    static std::optional<std::string> GetDownloadedText(const std::string& name, bool onlyChanged = true);
    // Registered downloads, in registration order (references stay valid as entries are added).
    static std::deque<DownloadText>& DownloadTexts();

    // Runs one download and completes when its response was handled (or it gave up). Without
    // one installed, registered downloads are skipped and the step finishes at once.
    using DownloadRoutine = std::function<engine::Task<>(Loader& loader, DownloadText& entry)>;
    static void SetDownloadRoutine(DownloadRoutine routine);

    // Raised once after the post-load actions; cleared afterwards. Handlers subscribed from
    // inside a handler, or after the raise, are never called.
    static engine::Event<>& OnLoadCompleted();

    static LoaderStage Stage();
    static bool IsCompleted() { return Stage() == LoaderStage::Completed; }
    // The pending actions of each list (emptied when the list has run).
    static const std::vector<PriorityAction>& PreloadActions();
    static const std::vector<PriorityAction>& PostloadActions();
    // The loader component, once created.
    static Loader* Instance();

    // --- Start-up hooks (run by the engine; public for the game's own start and tests) ----
    // Before the splash screen: plain log lines lose their stack traces (warnings, errors and
    // exceptions keep theirs).
    static void OnRuntimeInitializeFirst();
    // After the first scene: creates the hidden, persistent "Loader" object with the loader
    // component (once per process).
    static void OnRuntimeInitialize();

    // Changes whenever the loader's records are forgotten (between tests): a download answering
    // after that sees another value and leaves the records (gone by then) alone.
    static uint64_t Generation();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    engine::Routine Run();
    engine::Routine RunActions(std::vector<PriorityAction>& list, const char* kind);
    engine::Routine RunDownloads();
};

}  // namespace Infrastructure
