#pragma once
// Activity intents, desktop form: the request a game hands to "another application" to share
// content or to view or edit a link.
//
// An intent is a plain record (action, MIME type, data URI, target package, named extras) and
// `Start` is what the phone's current activity does with it. On this desktop:
//   - ACTION_SEND (the share sheet): the title, text, type and stream are written as a small
//     JSON record to a new file in the "Shared" folder of the persistent data folder, and the
//     line "Intent: shared ..." is logged. A stream "file://" + path of a picture inside the
//     persistent data or cache folder is copied next to it; any other stream is only named in
//     the record (never fetched, never read). File names are made here, never taken from the
//     content.
//   - ACTION_VIEW and ACTION_EDIT: the data URI is handed to Application::OpenURL, which opens
//     only http, https and mailto links. An intent restricted to a package has no handler here.
//   - anything else has no handler.
// An intent with no handler is logged as a warning and Start returns false; nothing else is
// reported back. In headless mode (Application::IsHeadless) Start writes no file and opens
// nothing itself (OpenURL only records) and every started intent is kept in `Started()`.
// Main thread only. Log lines carry the tag "Intent: ".

#include <string>
#include <utility>
#include <vector>

namespace engine {

class Intent {
public:
    static constexpr const char* ACTION_SEND = "android.intent.action.SEND";
    static constexpr const char* ACTION_VIEW = "android.intent.action.VIEW";
    static constexpr const char* ACTION_EDIT = "android.intent.action.EDIT";
    static constexpr const char* EXTRA_TITLE = "android.intent.extra.TITLE";
    static constexpr const char* EXTRA_TEXT = "android.intent.extra.TEXT";
    static constexpr const char* EXTRA_STREAM = "android.intent.extra.STREAM";

    // Pictures up to this size are copied with a shared text.
    static constexpr size_t kMaxSharedFileBytes = 32u << 20;

    Intent& SetAction(std::string action);
    Intent& SetType(std::string type);
    Intent& SetData(std::string uri);
    Intent& SetPackage(std::string packageName);
    // Sets the extra, replacing one of the same name.
    Intent& PutExtra(const std::string& name, std::string value);

    const std::string& action() const { return action_; }
    const std::string& type() const { return type_; }
    const std::string& data() const { return data_; }
    const std::string& package() const { return package_; }
    // The extra's value, or null when it was not put.
    const std::string* GetExtra(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& extras() const { return extras_; }

    // Hands the intent to the application that handles it (see above). True when one did.
    bool Start() const;

    // Headless mode: every intent started this run, oldest first.
    static std::vector<Intent> Started();
    static void ClearStarted();
    // Where shared content is written: persistent data folder + "/Shared".
    static std::string SharedFolder();

private:
    std::string action_;
    std::string type_;
    std::string data_;
    std::string package_;
    std::vector<std::pair<std::string, std::string>> extras_;  // in the order first put
};

}  // namespace engine
