/*
 * Carries out an intent, a request described by action, data, type, package and named extras, on a
 * desktop. Callers fill it through chained setters, and Start then routes it by action: a send
 * becomes a JSON record in the shared folder, with a copy of its picture where allowed, and a view
 * or edit goes to Application::OpenURL. Other requests are logged and refused. In headless mode
 * Start also keeps a copy of each intent, and a send is only logged.
 */
#include "engine/platform/Intent.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// Shared by all intents of the process. ClearStarted empties the list but leaves the number
// running.
struct IntentState {
    std::vector<Intent> started;
    int sequence = 0;  // numbers the shared files of this run
};
IntentState& S() {
    static IntentState s;
    return s;
}

std::string Describe(const Intent& intent) {
    std::string text = fmt::format("\"{}\"", Log::Printable(intent.action()));
    if (!intent.data().empty()) text += fmt::format(" for \"{}\"", Log::Printable(intent.data()));
    if (!intent.package().empty()) text += fmt::format(" (package {})", Log::Printable(intent.package()));
    return text;
}

// Whether `path` lies inside `root` (both made absolute, links resolved as far as they exist).
bool IsInside(const fs::path& path, const std::string& root) {
    // Only `root` is resolved here, so `path` must arrive resolved, as CopyPicture passes it.
    std::error_code ec;
    fs::path r = fs::weakly_canonical(root, ec);
    if (ec || r.empty()) return false;
    // The comparison goes by whole path parts. With root "/d", "/d/a.png" gives "a.png" and is
    // inside, "/d2/a.png" gives "../d2/a.png" and is not, and the root itself gives ".".
    fs::path rel = path.lexically_relative(r);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// The lower-case picture extension of the path (".png"), or "" when it is not a picture's.
std::string PictureExtension(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<const char*, 6> kPictures = {".png", ".jpg",  ".jpeg",
                                                             ".gif", ".webp", ".bmp"};
    for (const char* p : kPictures)
        if (ext == p) return ext;
    return "";
}

// A new base name in the folder: "share-YYYYMMDD-HHMMSS-N".
std::string NewShareName(const std::string& folder) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // The stamp has one-second steps and follows the local clock, so an earlier run may have used
    // the same name. If "-1" is taken, the next round tries "-2".
    for (;;) {
        std::string name = std::string("share-") + stamp + "-" + std::to_string(++S().sequence);
        if (!Files::Exists(Files::Combine(folder, name + ".json"))) return name;
    }
}

// Copies the picture named by a "file://" stream into the folder under `baseName`; returns the
// copy's file name, or "" (with the reason logged) when it is not copied.
std::string CopyPicture(const std::string& stream, const std::string& folder, const std::string& baseName) {
    constexpr std::string_view kFile = "file://";
    if (!std::string_view(stream).starts_with(kFile)) return "";  // a web picture: named only
    fs::path path(stream.substr(kFile.size()));
    std::error_code ec;
    if (!path.is_absolute()) {
        Log::Warningf("Intent: the shared picture \"{}\" is not an absolute path; left out",
                      Log::Printable(stream));
        return "";
    }
    // Links and ".." are resolved before the folder check, so a link inside the data folder that
    // points elsewhere is judged by its target. The later steps must keep using `real`, the path
    // that was checked.
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec || !(IsInside(real, Application::persistentDataPath()) ||
                IsInside(real, Application::temporaryCachePath()))) {
        Log::Warningf("Intent: the shared picture \"{}\" is not in the game's data or cache folder; left out",
                      Log::Printable(stream));
        return "";
    }
    std::string ext = PictureExtension(real);
    if (ext.empty() || !fs::is_regular_file(real, ec)) {
        Log::Warningf("Intent: \"{}\" is not a picture file; left out", Log::Printable(stream));
        return "";
    }
    // Checked before reading, so an oversized file is never loaded into memory. A file of exactly
    // the limit passes.
    auto size = fs::file_size(real, ec);
    if (ec || size > Intent::kMaxSharedFileBytes) {
        Log::Warningf("Intent: the shared picture \"{}\" is larger than {} bytes; left out",
                      Log::Printable(stream), Intent::kMaxSharedFileBytes);
        return "";
    }
    std::string error;
    auto bytes = Files::ReadAllBytes(real.string(), &error);
    if (!bytes) {
        // ReadAllBytes leaves the message empty when the file does not exist, which here means it
        // vanished after the checks above.
        Log::Warningf("Intent: cannot read the shared picture \"{}\": {}", Log::Printable(stream),
                      error.empty() ? "missing" : error);
        return "";
    }
    std::string name = baseName + ext;
    if (!Files::WriteAllBytesAtomic(Files::Combine(folder, name), *bytes, &error)) {
        Log::Errorf("Intent: cannot write the shared picture: {}", error);
        return "";
    }
    return name;
}

bool Share(const Intent& intent) {
    const std::string* title = intent.GetExtra(Intent::EXTRA_TITLE);
    const std::string* text = intent.GetExtra(Intent::EXTRA_TEXT);
    const std::string* stream = intent.GetExtra(Intent::EXTRA_STREAM);
    std::string shown =
        fmt::format("\"{}\": \"{}\"", Log::Printable(title ? *title : ""), Log::Printable(text ? *text : ""));
    if (stream) shown += fmt::format(" with \"{}\"", Log::Printable(*stream));
    // Headless runs stop here and report success without touching the disk.
    if (Application::IsHeadless()) {
        Log::Infof("Intent: shared {}", shown);
        return true;
    }
    std::string error;
    const std::string folder = Intent::SharedFolder();
    if (!Files::CreateDirectories(folder, &error)) {
        Log::Errorf("Intent: cannot share {}: {}", shown, error);
        return false;
    }
    const std::string name = NewShareName(folder);
    Json record;
    record["action"] = intent.action();
    record["type"] = intent.type();
    if (title) record["title"] = *title;
    if (text) record["text"] = *text;
    if (stream) {
        record["stream"] = *stream;
        // The picture is written before the record, so a record that names a "streamFile" appears
        // only after that copy is complete. A picture that is left out does not fail the share;
        // the record then has "stream" alone.
        if (std::string copy = CopyPicture(*stream, folder, name); !copy.empty()) record["streamFile"] = copy;
    }
    const std::string file = Files::Combine(folder, name + ".json");
    // The replace handler puts a substitute character where text is not valid UTF-8; the default
    // handler would throw.
    if (!Files::WriteAllTextAtomic(file, record.dump(2, ' ', false, Json::error_handler_t::replace),
                                   &error)) {
        Log::Errorf("Intent: cannot share {}: {}", shown, error);
        return false;
    }
    Log::Infof("Intent: shared {} -> {}", shown, file);
    return true;
}

}  // namespace

Intent& Intent::SetAction(std::string action) {
    action_ = std::move(action);
    return *this;
}
Intent& Intent::SetType(std::string type) {
    type_ = std::move(type);
    return *this;
}
Intent& Intent::SetData(std::string uri) {
    data_ = std::move(uri);
    return *this;
}
Intent& Intent::SetPackage(std::string packageName) {
    package_ = std::move(packageName);
    return *this;
}
Intent& Intent::PutExtra(const std::string& name, std::string value) {
    // Names stay unique: putting one again replaces its value and keeps its place in the order.
    for (auto& [key, v] : extras_) {
        if (key == name) {
            v = std::move(value);
            return *this;
        }
    }
    extras_.emplace_back(name, std::move(value));
    return *this;
}

// Null means the name was never put, which differs from an empty value. The pointer refers to the
// text stored in this intent, so use it before the extras change or the intent goes away.
const std::string* Intent::GetExtra(const std::string& name) const {
    for (const auto& [key, v] : extras_)
        if (key == name) return &v;
    return nullptr;
}

bool Intent::Start() const {
    // Recorded before routing, so the list also holds intents that are then refused.
    if (Application::IsHeadless()) S().started.push_back(*this);
    if (action_ == ACTION_SEND) return Share(*this);
    // A view or edit aimed at a certain package is not opened, even with a URL, and falls through
    // to the warning. A send is handled above whatever its package.
    if ((action_ == ACTION_VIEW || action_ == ACTION_EDIT) && package_.empty() && !data_.empty())
        return Application::OpenURL(data_);
    Log::Warningf("Intent: no application on this desktop handles {}", Describe(*this));
    return false;
}

std::vector<Intent> Intent::Started() { return S().started; }
void Intent::ClearStarted() { S().started.clear(); }

std::string Intent::SharedFolder() { return Files::Combine(Application::persistentDataPath(), "Shared"); }

}  // namespace engine
