#pragma once
// Tavrik::Console: the in-game developer console.
//
// While it exists (Console::SetEnabled(true) clones the template "Tavrik/Console") it captures
// every line of the engine's log, from any thread, shows them in a scrolling, colour-coded list
// that keeps a row widget only for the lines on screen, shows the frame rate, version, device id
// and memory figures, saves the log to a text file and hands it to the share sheet, and runs
// the declared commands (ConsoleCommands.h) typed into its input field. Nothing typed is ever
// run other than a declared command.
//
// Threads: HandleLog may run on any thread and only appends to the queue under its lock;
// everything else is main-thread only. The queue, the shown list and the registry are
// process-wide and outlive the console object; rows die with it and come back on demand.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "toolkit/ConsoleCommands.h"

namespace Tavrik {

// One registered command: lower-case space and name, help, and the operation.
struct MethodObject {
    std::string space;
    std::string name;
    std::string help;
    ConsoleMethodInfo info;
};

class Console : public engine::Component {
public:
    static constexpr const char* kTemplatePath = "Tavrik/Console";

    // The template's widgets.
    engine::Ref<engine::Button> clearButton;
    engine::Ref<engine::Button> savelogButton;
    engine::Ref<engine::Text> infoLabel;
    engine::Ref<engine::Text> systemInfo;
    engine::Ref<engine::Text> fpsLabel;
    engine::Ref<engine::ScrollRect> scrollbox;  // its content's first child is the line template
    engine::Ref<engine::InputField> userInput;
    engine::Ref<engine::Button> runButton;

    PEL_FIELDS_DERIVED(engine::Component, clearButton, savelogButton, infoLabel, systemInfo, fpsLabel,
                       scrollbox, userInput, runButton)

    // One shown log entry.
    struct LogText {
        int repeated = 1;
        engine::Color color = engine::Color::White();
        std::string text;
        float top = 0;                     // top edge inside the content (0 or negative, downwards)
        float height = 0;                  // preferred height of the text
        engine::Ref<engine::Text> visual;  // the row showing it, only while on screen
        // `text`, or "(" + repeated + ") " + text once it stands for two lines or more.
        std::string VisualText() const;
    };

    // --- Process-wide state -----------------------------------------------------------------
    // Optional hook that rewrites the info label's text.
    static inline std::function<std::string(const std::string&)> OnDisplayInfo;
    static inline float fpsTimeCounter = 0;
    static inline int32_t fpsFrameCounter = 0;
    static inline int32_t maxTextLength = 15000;  // 2000 on devices under 1000 MB
    static inline int32_t threadCounter = 0;

    // Where the console gets what the platform layer alone does not know. Defaults: the
    // platform's device identifier for both ids, wiping the persistent-data and cache folders'
    // contents for the local-storage clear, nothing for the download cache.
    struct Hooks {
        std::function<std::string()> deviceId;
        std::function<std::string()> baseDeviceId;
        std::function<void()> clearLocalStorage;
        std::function<void()> clearDownloadCache;
    };
    static Hooks& hooks();

    static bool Enabled();
    // true and none exists: clones the template; false and one exists: destroys it.
    static void SetEnabled(bool enabled);
    static Console* instance();

    // --- Commands -----------------------------------------------------------------------------
    static void RunCommand(std::string_view str);
    static const std::vector<MethodObject>& methods();
    // Appends the declarations not collected yet (done when a console is created).
    static void CollectCommands();
    // Generated help: "name:type" per parameter, joined with blanks.
    static std::string GenerateHelp(const ConsoleMethodInfo& info);

    static void ShareText(const std::string& title, const std::string& message);
    static void SaveLog();
    static void ClearCache();
    static void ClearData();
    static void PathData();
    static void PathCache();
    // The device id in groups of four characters.
    static std::string DisplayDeviceID();
    static std::string GetSystemInfo();
    // The saved log's text: every entry's shown text and a line break, with "\r\n" breaks.
    static std::string LogFileText();

    // --- Log ------------------------------------------------------------------------------------
    // The engine's log listener (any thread).
    static void HandleLog(const engine::LogEntry& entry);
    static const std::vector<LogText>& textList();
    static size_t QueuedCount();
    // Adds a line to the shown list (splitting it past maxTextLength, folding repeats).
    void AddToLog(std::string text, engine::Color color);
    // Lays the entries out top-down; returns the total height.
    static float ComputeHeight(std::vector<LogText>& list);
    // The clear button: drops every shown entry (the queue is kept).
    void Clear();

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void OnDestroy() override;

private:
    void TakeQueuedLine();
    void RecycleRows();
    void UpdateInfoLabels();
    engine::RectTransform* Content() const;
    float ViewportHeight() const;

    engine::Ref<engine::Text> textVisual_;
    float infoTimer_ = 0;
    engine::Connection clearClick_, saveClick_, endEdit_, runClick_;
};

}  // namespace Tavrik
