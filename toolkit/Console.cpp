// Contents: the debug console.
//   Declarations            the command declarations collected at static initialisation
//   Process-wide state      the log queue (any thread), the shown list, the command registry, hooks
//   Switching               Enabled, SetEnabled, instance
//   Lifecycle               Awake, OnEnable, OnDestroy, Update and the info labels
//   Log intake and layout   HandleLog, the queue's intake, folding, splitting, row recycling
//   Commands                help text, collecting and running typed commands
//   Built-in commands       share, save log, clear cache and data, paths, device and system info
//   Test support            pel::testing::ResetConsole (toolkit/testing/Reset.h)

#include "toolkit/Console.h"
#include "toolkit/LocalTime.h"
#include "toolkit/testing/Reset.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <deque>
#include <exception>
#include <optional>

#include <cxxabi.h>
#include <fmt/format.h>

#include "engine/core/Engine.h"
#include "engine/core/Guard.h"
#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Intent.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"

namespace Tavrik {

using engine::Color;
using engine::Log::Info;

PEL_REGISTER_TYPE(Console, "Tavrik.Console");

// ---------------------------------------------------------------------------------------------
// Declarations

namespace {
// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// UTF-8 bytes above 0x7F are where char is signed.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

// Space and name are lowered here because RunCommand lowers the typed words and then compares for
// equality. The help text keeps its case.
ConsoleAttribute::ConsoleAttribute(std::string_view space, std::string_view altName, std::string_view help)
    : cmdSpace(Lower(space)), cmdName(Lower(altName)), cmdhelp(help) {}

namespace ConsoleCommands {

namespace {
// The list is a function-local static so that it exists when the first Add runs during static
// initialisation, whatever the order of the translation units.
std::vector<ConsoleDeclaration>& DeclarationList() {
    static std::vector<ConsoleDeclaration> list;
    return list;
}
}  // namespace

const std::vector<ConsoleDeclaration>& Declarations() { return DeclarationList(); }

// The constant result lets a call serve as the initialiser of a variable.
bool Add(ConsoleAttribute attribute, ConsoleMethodInfo info) {
    DeclarationList().push_back({std::move(attribute), std::move(info)});
    return true;
}

// "Console::SaveLog" gives "SaveLog"; a name without "::" comes back whole.
std::string ShortName(std::string_view qualifiedName) {
    const size_t colon = qualifiedName.rfind("::");
    return std::string(colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 2));
}

std::string ShortTypeName(const std::type_info& type) {
    int status = 0;
    // The demangled text is allocated with malloc, hence the std::free below, which also accepts
    // null. If demangling fails, the mangled name is used.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    const size_t cut = name.find('<');
    // The search for "::" starts at the first '<', so qualifiers inside template arguments are not
    // taken for the type's own: "std::vector<ns::T>" becomes "vector<ns::T>".
    const size_t colon = name.rfind("::", cut);
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace ConsoleCommands

// ---------------------------------------------------------------------------------------------
// Process-wide state

namespace {

struct QueuedLine {
    std::string text;
    Color color;
};

// Guards only threadedList. The shown list and the registry below have no lock, so they must not
// be touched from a logging thread.
std::mutex queueLock;
std::deque<QueuedLine> threadedList;  // guarded by queueLock
// Atomic because HandleLog reads it on whichever thread logs, without taking queueLock.
std::atomic<bool> consoleAlive{false};
std::once_flag listenerOnce;

// Kept outside the component, so the lines survive when a console is destroyed and are there for
// the next one.
std::vector<Console::LogText> shownList;
std::vector<MethodObject> registry;
// Index of the first declaration not yet copied to the registry; it lets CollectCommands run again
// for a new console without adding commands twice.
size_t collectedDeclarations = 0;
engine::Ref<Console> liveConsole;

std::string LocalDateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[64];
    const size_t n = std::strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf, n);
}

// Wipes what is inside a folder, keeping the folder.
void ClearFolder(const std::string& dir) {
    for (const std::string& f : engine::Files::ListFiles(dir))
        engine::Files::DeleteFile(f);
    for (const std::string& d : engine::Files::ListDirectories(dir))
        engine::Files::DeleteDirectory(d);
}

// Conversion of one typed word by its parameter's type: a bool is true exactly for the word
// "true" in any case; a word that is not a whole number (or does not fit 32 bits) gives 0 for
// an int, one that is not a finite decimal number in the C locale's format gives 0 for a float.
// None (and `error` set) only for a parameter of a type the console cannot fill.
std::optional<ConsoleArgument> Convert(const ConsoleParameter& p, const std::string& word,
                                       std::string& error) {
    switch (p.type) {
        case ConsoleParameterType::Bool:
            return ConsoleArgument(Lower(word) == "true");
        case ConsoleParameterType::Int: {
            int value = 0;
            const char* begin = word.data();
            const char* end = word.data() + word.size();
            // std::from_chars does not accept a leading plus sign, so it is skipped by hand.
            if (begin != end && *begin == '+') ++begin;
            auto [ptr, ec] = std::from_chars(begin, end, value);
            // from_chars stops at the first character it cannot use, so "12x" would give 12;
            // requiring ptr to reach the end turns it into 0.
            if (word.empty() || ec != std::errc() || ptr != end) value = 0;
            return ConsoleArgument(value);
        }
        case ConsoleParameterType::Float: {
            float value = 0;
            const char* begin = word.data();
            const char* end = word.data() + word.size();
            if (begin != end && *begin == '+') ++begin;
            // The fixed format takes no exponent: "1.5" is read whole, while "1e3" stops at the e
            // and becomes 0. The finite check is needed because from_chars also reads "inf" and
            // "nan".
            auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::fixed);
            if (word.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) value = 0;
            return ConsoleArgument(value);
        }
        case ConsoleParameterType::String:
            return ConsoleArgument(word);
        case ConsoleParameterType::Other:
            break;
    }
    error = "Not a type value!";
    return std::nullopt;
}

// The cut of a long line: `cut` moved back to the start of a UTF-8 character.
size_t CharacterBoundary(const std::string& text, size_t cut) {
    // Continuation bytes have the top bits 10. In "aé" (61 C3 A9) a cut at 2 lands on A9 and moves
    // back to 1, the start of é. The result can be 0, which callers must handle.
    while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// The row spans the content's width and hangs from its top edge, so entry.top is zero for the
// first line and negative further down.
void PlaceRow(engine::Text& row, const Console::LogText& entry) {
    auto* rt = dynamic_cast<engine::RectTransform*>(row.transform());
    if (rt) {
        rt->SetAnchors({0, 1}, {1, 1});
        rt->SetPivot({0.5f, 1});
        rt->SetAnchoredPosition({0, entry.top});
        rt->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, entry.height);
    }
}

}  // namespace

Console::Hooks& Console::hooks() {
    // Defaults: what the platform layer alone knows.
    static Hooks h{
        .deviceId = [] { return engine::Application::deviceUniqueIdentifier(); },
        .baseDeviceId = [] { return engine::Application::deviceUniqueIdentifier(); },
        .clearLocalStorage =
            [] {
                ClearFolder(engine::Application::persistentDataPath());
                ClearFolder(engine::Application::temporaryCachePath());
            },
        .clearDownloadCache = {},
    };
    return h;
}

namespace {
// An unset hook gives an empty id, since calling an empty std::function would throw.
std::string DeviceIdText() { return Console::hooks().deviceId ? Console::hooks().deviceId() : std::string(); }
std::string BaseDeviceIdText() {
    return Console::hooks().baseDeviceId ? Console::hooks().baseDeviceId() : std::string();
}
}  // namespace

std::string Console::LogText::VisualText() const {
    // A text "x" with repeated at 3 shows as "(3) x"; below 2 there is no prefix.
    if (repeated < 2) return text;
    return "(" + std::to_string(repeated) + ") " + text;
}

// ---------------------------------------------------------------------------------------------
// Switching

bool Console::Enabled() { return liveConsole.Get() != nullptr; }

Console* Console::instance() { return liveConsole.Get(); }

void Console::SetEnabled(bool enabled) {
    if (enabled && !liveConsole.Get()) {
        engine::Object* original = engine::Resources::LoadTemplate(kTemplatePath);
        if (!original) {
            engine::Log::Errorf("Console: the template \"{}\" is missing", kTemplatePath);
            return;
        }
        // Checked on the template, before anything is cloned, so a wrong template leaves no stray
        // object in the scene.
        if (!original->GetComponent<Console>()) {
            engine::Log::Errorf("Console: the template \"{}\" has no Tavrik.Console on its root",
                                kTemplatePath);
            return;
        }
        engine::Object* clone = engine::Instantiate(original);
        clone->SetName(original->name());
        liveConsole = clone->GetComponent<Console>();
    } else if (!enabled) {
        if (Console* console = liveConsole.Get()) {
            // Cleared before the destruction so that Enabled turns false at once. OnDestroy
            // accepts the null reference and switches the log intake off.
            liveConsole = nullptr;
            engine::Destroy(console->gameObject());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void Console::Awake() {
    liveConsole = this;
    engine::DontDestroyOnLoad(gameObject());
    const int memory = engine::Application::systemMemorySize();
    // Lines are split at a lower limit on devices with little memory. A reported size of zero or
    // less leaves the limit alone. The limit is static, so the lower value stays for later
    // consoles.
    if (memory > 0 && memory < 1000) maxTextLength = 2000;

    // Buttons and the input field get no input without an event system, so one is made when the
    // scene has none.
    if (!engine::FindObjectOfType<engine::EventSystem>()) {
        engine::Object* events = engine::Object::Create("EventSystem");
        events->AddComponent<engine::EventSystem>();
        events->AddComponent<engine::StandaloneInputModule>();
    }

    {
        const std::string start = "Start Version " + engine::Application::version() + " on " +
                                  DeviceIdText() + " based on " + BaseDeviceIdText() + " at " +
                                  LocalDateTimeText();
        // The start line goes straight into the queue because the listener may not be installed
        // yet, and because HandleLog has no green. The text is built before locking, so the id
        // hooks do not run under the lock.
        std::lock_guard lock(queueLock);
        threadedList.push_back({start, Color::Green()});
    }
    // Set before the listener is added; otherwise HandleLog would drop the first lines it
    // receives.
    consoleAlive = true;
    // One listener for the process: a re-created console must not capture every line twice.
    std::call_once(listenerOnce, [] { engine::Log::AddThreadedListener(&Console::HandleLog); });

    // The list clips its rows (the clip has no template name, so it is added here).
    if (engine::ScrollRect* scroll = scrollbox.Get())
        if (!scroll->gameObject()->GetComponent<engine::RectMask2D>())
            scroll->gameObject()->AddComponent<engine::RectMask2D>();
    // The content's first child serves as the row template: AddToLog measures text with it and
    // RecycleRows clones it.
    if (engine::RectTransform* content = Content()) {
        if (content->childCount() > 0)
            textVisual_ = content->GetChild(0)->gameObject()->GetComponent<engine::Text>();
    }
    if (engine::Text* visual = textVisual_.Get()) {
        visual->text.clear();
        auto* rt = dynamic_cast<engine::RectTransform*>(visual->transform());
        if (rt) {
            // These are the anchors and pivot that PlaceRow gives the rows, so a height measured
            // on the template also holds for a row.
            rt->SetAnchors({0, 1}, {1, 1});
            rt->SetPivot({0.5f, 1});
        }
    } else {
        engine::Log::Error("Console: the log list's content has no text line template");
    }

    // The callbacks hold a reference instead of a raw this and resolve it on each click, so a
    // click after the console is gone does nothing.
    engine::Ref<Console> self(this);
    if (auto* b = clearButton.Get())
        clearClick_ = b->onClick.Connect([self] {
            if (Console* c = self.Get()) c->Clear();
        });
    if (auto* b = savelogButton.Get()) saveClick_ = b->onClick.Connect([] { SaveLog(); });
    if (auto* field = userInput.Get())
        endEdit_ = field->onEndEdit.Connect([](const std::string& text) { RunCommand(text); });
    if (auto* b = runButton.Get())
        runClick_ = b->onClick.Connect([self] {
            if (Console* c = self.Get())
                if (auto* field = c->userInput.Get()) RunCommand(field->text());
        });

    CollectCommands();
}

void Console::OnEnable() {
    // The labels are filled at once, and the next refresh is then a full half second away.
    infoTimer_ = 0;
    UpdateInfoLabels();
}

void Console::OnDestroy() {
    // A null reference means SetEnabled(false) has already let go of this console. If another
    // console has taken over in the meantime, neither test holds and its state stays as it is.
    if (liveConsole.Get() == this || liveConsole.Get() == nullptr) {
        liveConsole = nullptr;
        consoleAlive = false;
    }
    // Only the references to the rows are dropped; the lines remain, and the next console's
    // RecycleRows makes new rows for those in view.
    for (LogText& entry : shownList)
        entry.visual = nullptr;
}

void Console::Update() {
    // Unscaled time keeps the counters and labels running while the game is paused by its time
    // scale.
    const float dt = engine::Time::unscaledDeltaTime();
    fpsFrameCounter += 1;
    fpsTimeCounter += dt;
    if (fpsTimeCounter > 0.5f) {
        // The average over the window just ended: 20 frames in 0.51 s show as 39.2 in green. Below
        // 10 is red, and from 10 up to 30 is yellow.
        const float fps = static_cast<float>(fpsFrameCounter) / fpsTimeCounter;
        if (engine::Text* label = fpsLabel.Get()) {
            label->text = fmt::format("FPS:\n{:.1f}", fps);
            label->color = fps >= 30 ? Color::Green() : fps < 10 ? Color::Red() : Color::Yellow();
        }
        fpsTimeCounter = 0;
        fpsFrameCounter = 0;
    }

    infoTimer_ += dt;
    if (infoTimer_ >= 0.5f) {
        infoTimer_ = 0;
        UpdateInfoLabels();
    }

    threadCounter += 1;
    // Two frames out of three stop here, and the third takes a single line. At 60 frames a second
    // that is 20 lines a second; a burst waits in the queue, which spreads the layout cost.
    if (threadCounter % 3 != 0) return;
    TakeQueuedLine();
    RecycleRows();
}

void Console::UpdateInfoLabels() {
    if (engine::Text* label = infoLabel.Get()) {
        std::string text = "Ver: " + engine::Application::version() + "\nId: " + DisplayDeviceID();
        // The hook receives the finished text and returns what is shown instead, so it can add to
        // it or replace it.
        if (OnDisplayInfo) text = OnDisplayInfo(text);
        label->text = std::move(text);
    }
    if (engine::Text* label = systemInfo.Get()) label->text = GetSystemInfo();
}

engine::RectTransform* Console::Content() const {
    engine::ScrollRect* scroll = scrollbox.Get();
    return scroll ? scroll->content.Get() : nullptr;
}

float Console::ViewportHeight() const {
    engine::ScrollRect* scroll = scrollbox.Get();
    engine::RectTransform* view = scroll ? scroll->viewRect() : nullptr;
    return view ? view->rect().height : 0;
}

// ---------------------------------------------------------------------------------------------
// Log intake and layout

void Console::HandleLog(const engine::LogEntry& entry) {
    // This may run on any thread, so it uses only the atomic flag and the locked queue. Lines
    // logged while no console is alive are dropped, not kept for later.
    if (!consoleAlive.load() || entry.message.empty()) return;
    QueuedLine line;
    switch (entry.type) {
        case engine::LogType::Error:
        case engine::LogType::Exception:
            line.color = Color::Red();
            break;
        case engine::LogType::Assert:
        case engine::LogType::Warning:
            line.color = Color::Yellow();
            break;
        case engine::LogType::Log:
            line.color = Color::White();
            break;
    }
    line.text = entry.message;
    // Plain log lines leave out their stack trace; the other types put it below the message.
    if (entry.type != engine::LogType::Log && !entry.stackTrace.empty()) line.text += "\n" + entry.stackTrace;
    // Locked only once the line is complete, so other logging threads wait just for the push.
    std::lock_guard lock(queueLock);
    threadedList.push_back(std::move(line));
}

void Console::TakeQueuedLine() {
    std::optional<QueuedLine> line;
    {
        std::lock_guard lock(queueLock);
        if (threadedList.empty()) return;
        line = std::move(threadedList.front());
        threadedList.pop_front();
    }
    // Laid out outside the lock: a line logged while laying out must not deadlock.
    engine::RectTransform* content = Content();
    // Height and scroll position are read before the line is added, because after the resize they
    // no longer tell whether the list was at its end.
    const float before = content ? content->rect().height : 0;
    const float offset = content ? content->anchoredPosition().y : 0;
    AddToLog(std::move(line->text), line->color);
    // This also renews every entry's top, which RecycleRows relies on straight after.
    const float height = ComputeHeight(shownList);
    if (!content) return;
    content->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, height);
    const float view = ViewportHeight();
    // The view follows new lines only if it was within 10 units of the end. With a content height
    // of 500 and a view of 200, an offset of 295 gives 195 and follows; an offset of 250 gives
    // 240, so a reader who scrolled up is left in place.
    if (view >= before - offset - 10) {
        content->SetAnchoredPosition({content->anchoredPosition().x, std::max(0.0f, height - view)});
    }
}

void Console::AddToLog(std::string text, Color color) {
    if (maxTextLength > 0 && text.size() > static_cast<size_t>(maxTextLength)) {
        // The last maxTextLength bytes stay here and the head goes through the recursion first,
        // which keeps the order. With a limit of 15000, a text of 35000 bytes becomes pieces of
        // 5000, 15000 and 15000. Moving the cut back to a character start can make a piece
        // slightly longer than the limit.
        const size_t cut = CharacterBoundary(text, text.size() - static_cast<size_t>(maxTextLength));
        // A cut of 0 would recurse with an empty head and gain nothing, so such a text stays in
        // one piece.
        if (cut > 0) {
            AddToLog(text.substr(0, cut), color);
            text.erase(0, cut);
        }
    }
    // Only the newest line is compared, by text and not by colour: A, A, B, A is kept as "(2) A",
    // B, A.
    if (!shownList.empty() && shownList.back().text == text) {
        LogText& last = shownList.back();
        last.repeated += 1;
        if (engine::Text* row = last.visual.Get()) {
            row->text = last.VisualText();
            // Measured again because the count in front can push the text onto another line.
            last.height = row->preferredHeight();
            PlaceRow(*row, last);
        }
        return;
    }
    LogText entry;
    entry.color = color;
    if (engine::Text* visual = textVisual_.Get()) {
        // The template holds the text just long enough to be measured and is emptied again, so it
        // never shows a line itself.
        visual->text = text;
        entry.height = visual->preferredHeight();
        visual->text.clear();
    }
    entry.text = std::move(text);
    shownList.push_back(std::move(entry));
}

float Console::ComputeHeight(std::vector<LogText>& list) {
    float sum = 0;
    for (LogText& entry : list) {
        // Heights of 20, 30 and 10 give tops of 0, -20 and -50 and a sum of 60.
        entry.top = -sum;
        sum += entry.height;
    }
    return sum;
}

void Console::RecycleRows() {
    engine::RectTransform* content = Content();
    engine::Text* visual = textVisual_.Get();
    if (!content || !visual) return;
    const float y = content->anchoredPosition().y;
    const float view = ViewportHeight();
    for (LogText& entry : shownList) {
        // Adding the scroll offset y turns the entry's top into a position relative to the view's
        // upper edge. With y = 100 and a view of 200, a line at -80 of height 30 spans 20 to -10
        // and gets a row; one at -320 lands at -220, below the view, and gets none. Lines that
        // just touch an edge count as visible.
        const bool onScreen = entry.top + y - entry.height <= 0 && entry.top + y >= -view;
        engine::Text* row = entry.visual.Get();
        if (onScreen && !row) {
            // Only lines in view own a row object, so the number of rows follows the view's height
            // and not the length of the log.
            engine::Object* clone = engine::Instantiate(visual->gameObject(), content);
            row = clone->GetComponent<engine::Text>();
            if (!row) continue;
            row->color = entry.color;
            row->text = entry.VisualText();
            PlaceRow(*row, entry);
            entry.visual = row;
        } else if (!onScreen && row) {
            entry.visual = nullptr;
            engine::Destroy(row->gameObject());
        }
    }
}

void Console::Clear() {
    // The rows go first, since the list holds the references to them. Lines still in the queue are
    // not affected and appear afterwards.
    for (LogText& entry : shownList) {
        if (engine::Text* row = entry.visual.Get()) engine::Destroy(row->gameObject());
    }
    shownList.clear();
    if (engine::RectTransform* content = Content()) {
        content->SetSizeWithCurrentAnchors(engine::RectAxis::Vertical, 10);
        content->SetAnchoredPosition({content->anchoredPosition().x, 0});
    }
}

const std::vector<Console::LogText>& Console::textList() { return shownList; }

size_t Console::QueuedCount() {
    std::lock_guard lock(queueLock);
    return threadedList.size();
}

// ---------------------------------------------------------------------------------------------
// Commands

const std::vector<MethodObject>& Console::methods() { return registry; }

// A parameter "count" of type "int" gives "count:int"; several are separated by blanks, and no
// parameters give an empty text.
std::string Console::GenerateHelp(const ConsoleMethodInfo& info) {
    std::string help;
    for (const ConsoleParameter& p : info.parameters) {
        if (!help.empty()) help += ' ';
        help += p.name + ":" + p.typeName;
    }
    return help;
}

void Console::CollectCommands() {
    const auto& declarations = ConsoleCommands::Declarations();
    // Goes on from where the last call stopped, so declarations added since then are picked up and
    // earlier ones are not repeated.
    for (; collectedDeclarations < declarations.size(); ++collectedDeclarations) {
        const ConsoleDeclaration& d = declarations[collectedDeclarations];
        MethodObject m;
        m.space = d.attribute.cmdSpace;
        // Without a name of its own, a command takes its function's name, lowered so that typed
        // words can match it.
        m.name = d.attribute.cmdName.empty() ? Lower(d.info.name) : d.attribute.cmdName;
        m.help = d.attribute.cmdhelp.empty() ? GenerateHelp(d.info) : d.attribute.cmdhelp;
        m.info = d.info;
        registry.push_back(std::move(m));
    }
}

void Console::RunCommand(std::string_view str) {
    // Only the bare word counts, in any case; with anything after it, even a blank, the text is
    // treated as a normal command.
    if (Lower(str) == "help") {
        std::string message = registry.empty() ? "No command founded!" : "List of commands:\n";
        for (const MethodObject& m : registry)
            message += m.space + " " + m.name + " " + m.help + "\n";
        Info(message);
        return;
    }
    Info("Execute: " + std::string(str));

    std::vector<std::string> words;
    size_t start = 0;
    while (true) {
        // Every single blank separates, so two in a row produce an empty word that counts as an
        // argument. There is no quoting, so a string argument cannot contain a blank.
        const size_t blank = str.find(' ', start);
        words.emplace_back(
            str.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
        if (blank == std::string_view::npos) break;
        start = blank + 1;
    }
    if (words.size() < 2) {
        Info("Nothing to execute!");
        return;
    }
    const std::string space = Lower(words[0]);
    const std::string name = Lower(words[1]);
    const MethodObject* found = nullptr;
    for (const MethodObject& m : registry) {
        // If two commands share space and name, the one registered first runs.
        if (m.space == space && m.name == name) {
            found = &m;
            break;
        }
    }
    if (!found) {
        Info("Command not found!");
        return;
    }
    if (!found->info.isStatic) {
        Info("Function is not static!");
        return;
    }
    const auto& parameters = found->info.parameters;
    // A command with parameters needs exactly that many words after its space and name. One
    // without parameters ignores any extra words.
    if (!parameters.empty() && words.size() != parameters.size() + 2) {
        Info("Mismatched parameters!\n" + found->space + " " + found->name + " " + found->help);
        return;
    }
    std::vector<ConsoleArgument> arguments;
    arguments.reserve(parameters.size());
    for (size_t i = 0; i < parameters.size(); ++i) {
        std::string error;
        // The first two words are space and name, hence the offset; the count check above keeps
        // the index in range.
        std::optional<ConsoleArgument> value = Convert(parameters[i], words[i + 2], error);
        if (!value) {
            Info(error);
            return;
        }
        arguments.push_back(std::move(*value));
    }
    if (!found->info.invoke) {
        Info("Not a type value!");
        return;
    }
    // The copy keeps the operation alive even if the command changes the registry.
    const auto invoke = found->info.invoke;
    // The label is built from the local copies of space and name, because found may point to a
    // dead entry once a command has changed the registry.
    engine::Guard([&] { return "Console command " + space + " " + name; }, [&] { invoke(arguments); });
}

// ---------------------------------------------------------------------------------------------
// Built-in commands

void Console::ShareText(const std::string& title, const std::string& message) {
    try {
        engine::Intent intent;
        intent.SetAction(engine::Intent::ACTION_SEND);
        if (!title.empty()) intent.PutExtra(engine::Intent::EXTRA_TITLE, title);
        intent.PutExtra(engine::Intent::EXTRA_TEXT, message);
        intent.SetType("text/plain");
        intent.Start();
    } catch (...) {
        // Sharing is best effort: a failure reports nothing.
    }
}

std::string Console::LogFileText() {
    std::string text;
    for (const LogText& entry : shownList) {
        // The visual text is written, so a folded line appears once with its count. Line breaks
        // inside an entry become "\r\n", like the one after each entry.
        for (char c : entry.VisualText()) {
            if (c == '\n') text += "\r\n";
            else text += c;
        }
        text += "\r\n";
    }
    return text;
}

void Console::SaveLog() {
    // Taken before anything else is logged, so the file and the shared text do not contain the
    // "Saved to" message.
    const std::string text = LogFileText();
    const std::string folder = engine::Application::temporaryCachePath();
    const std::string path = folder + "/log" + std::to_string(LocalTicksNow()) + ".txt";
    std::string error;
    // The file is written only if the folder could be created, and error then holds the message of
    // whichever step failed.
    if (!engine::Files::CreateDirectories(folder, &error) ||
        !engine::Files::WriteAllTextAtomic(path, text, &error)) {
        engine::Log::Error("Console: could not save the log to " + path + ": " + error);
        return;
    }
    Info("Saved to " + path);
    ShareText(engine::Application::productName() + " " + engine::Application::version(), text);
}

void Console::ClearCache() {
    // This deletes all stored preferences, not just downloaded files.
    engine::Prefs::DeleteAll();
    if (hooks().clearDownloadCache) hooks().clearDownloadCache();
    Info("Cache Cleared");
}

void Console::ClearData() {
    // Includes the whole of ClearCache, so both "Cache Cleared" and "Data Cleared" are logged.
    ClearCache();
    if (hooks().clearLocalStorage) hooks().clearLocalStorage();
    Info("Data Cleared");
}

void Console::PathData() { Info(engine::Application::persistentDataPath()); }

void Console::PathCache() { Info(engine::Application::temporaryCachePath()); }

std::string Console::DisplayDeviceID() {
    const std::string id = DeviceIdText();
    std::string shown;
    for (size_t i = 0; i < id.size(); ++i) {
        // Groups the id by four for reading: "ABCDEF0123" becomes "ABCD EF01 23", with no blank at
        // either end.
        if (i > 0 && i % 4 == 0) shown += ' ';
        shown += id[i];
    }
    return shown;
}

std::string Console::GetSystemInfo() {
    const engine::MemoryStats stats = engine::Application::GetMemoryStats();
    // The allocator figures are divided as integers, so they round down: 5000000 shows as 4. The
    // two sizes above them are printed as reported.
    constexpr uint64_t kMB = 1048576;
    return "GPU Memory: " + std::to_string(engine::Application::graphicsMemorySize()) +
           " - System Memory: " + std::to_string(engine::Application::systemMemorySize()) +
           "\nTotalAllocatedMemory: " + std::to_string(stats.totalAllocated / kMB) +
           "\nTotalReservedMemory: " + std::to_string(stats.totalReserved / kMB) +
           "\nTotalUnusedReservedMemory:" + std::to_string(stats.totalUnusedReserved / kMB);
}

// The names are lowered on declaration, so "save log" typed in any case runs this. The empty help
// falls back to GenerateHelp.
PEL_CONSOLE_COMMAND(Console::SaveLog, ConsoleAttribute("Save", "Log", ""));
PEL_CONSOLE_COMMAND(Console::ClearCache, ConsoleAttribute("Clear", "Cache", ""));
PEL_CONSOLE_COMMAND(Console::ClearData, ConsoleAttribute("Clear", "Data", ""));
PEL_CONSOLE_COMMAND(Console::PathData, ConsoleAttribute("Path", "Data", ""));
PEL_CONSOLE_COMMAND(Console::PathCache, ConsoleAttribute("Path", "Cache", ""));

}  // namespace Tavrik

// Test support (toolkit/testing/Reset.h): forgets the state above.
void pel::testing::ResetConsole() {
    using namespace Tavrik;
    {
        std::lock_guard lock(queueLock);
        threadedList.clear();
    }
    // The list holds the references to the rows, so they are destroyed before it is emptied.
    for (Console::LogText& entry : shownList)
        if (engine::Text* row = entry.visual.Get()) engine::Destroy(row->gameObject());
    shownList.clear();
    registry.clear();
    // Must go back to zero together with the registry: left as it was, the next console would find
    // no declarations to collect and have no commands.
    collectedDeclarations = 0;
    Console::fpsTimeCounter = 0;
    Console::fpsFrameCounter = 0;
    Console::threadCounter = 0;
    Console::maxTextLength = 15000;
}
