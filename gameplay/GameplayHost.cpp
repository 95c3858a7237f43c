/*
 * Routes the gameplay's outside calls through one shared set of replaceable hooks. Each call looks
 * up its hook at that moment, so installing or resetting hooks takes effect on the next call.
 * Without a hook, tuning, levels and listings come from the built-in sources, while sounds and
 * screens are skipped with a single log line.
 */
#include "gameplay/GameplayHost.h"

#include <algorithm>
#include <string_view>

#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "services/Profile.h"
#include "toolkit/ResourceEx.h"

namespace Pel::Host {

namespace {

// Logs the first call of a door that nobody installed (once per door).
void Missing(bool& logged, const char* what) {
    // The flag is a static in the calling function, so Reset does not bring the message back.
    if (logged) return;
    logged = true;
    engine::Log::Infof("Gameplay: no {} installed; skipped", what);
}
}  // namespace

std::vector<std::string> ListById(const std::string& folder, bool subfolders) {
    std::string trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.pop_back();
    struct Entry {
        long id;
        std::string path;
    };
    std::vector<Entry> entries;
    for (auto& path : engine::Resources::List(trimmed, subfolders)) {
        std::string_view name = path;
        // Only the file name is searched, so digits in a folder such as Theme_2 are not taken for
        // the id.
        if (auto slash = name.rfind('/'); slash != std::string_view::npos) name = name.substr(slash + 1);
        auto digit = name.find_first_of("0123456789");
        if (digit == std::string_view::npos) continue;  // no id: not catalogued
        long id = 0;
        // Reads just the first run of digits: "Level_10_3" gives 10. Comparing numbers puts 2
        // before 10, which sorting by text would not.
        for (size_t i = digit; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
            id = id * 10 + (name[i] - '0');
        entries.push_back({id, path});
    }
    // Stable, so files sharing an id keep the order in which they were listed.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.id < b.id; });
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (auto& e : entries)
        out.push_back(std::move(e.path));
    return out;
}

Hooks& Installed() {
    // Built on the first call, so it is ready even for code running during static initialisation.
    static Hooks hooks;
    return hooks;
}

void Reset() { Installed() = Hooks{}; }

const Model::Gameplay& Gameplay() {
    // The pointer is borrowed: the installed tuning must outlive its use here, or be removed with
    // Reset first.
    const Model::Gameplay* g = Installed().gameplay;
    return g ? *g : Config::Gameplay();
}

int ProfileLevel() {
    auto& f = Installed().profileLevel;
    return f ? f() : Infrastructure::Profile::Level();
}

int ProfileCampainLevel() {
    auto& f = Installed().profileCampainLevel;
    return f ? f() : Infrastructure::Profile::CampainLevel();
}

std::vector<std::string> ListResources(const std::string& folder, bool subfolders) {
    auto& f = Installed().listResources;
    // An installed hook has the last word; even its empty list is returned without trying the
    // catalogue.
    if (f) return f(folder, subfolders);
    std::vector<std::string> out;
    for (const Tavrik::ResourceEx::File* file : Tavrik::ResourceEx::LoadAll(folder, subfolders))
        out.push_back(file->path);
    // A catalogue built before the folder's files were added: list the folder itself.
    if (out.empty()) out = ListById(folder, subfolders);
    return out;
}

void PlaySound(const std::string& clip, float pitch) {
    static bool logged = false;
    auto& f = Installed().playSound;
    if (f) f(clip, pitch);
    else Missing(logged, "audio manager");
}

void Vibrate(int milliseconds) {
    auto& f = Installed().vibrate;
    // Unlike the sound and screen calls, a missing hook is not logged here.
    if (f) f(milliseconds);
}

void OpenPlayingScreen() {
    static bool logged = false;
    auto& f = Installed().openPlayingScreen;
    if (f) f();
    else Missing(logged, "playing screen (State_Playing)");
}

void OpenPausePopup(std::function<void(bool)> onClose) {
    static bool logged = false;
    auto& f = Installed().openPausePopup;
    if (f) {
        f(std::move(onClose));
        return;
    }
    // Without a popup nobody could answer: resume at once rather than stay frozen.
    Missing(logged, "pause popup (Popup_Pause)");
    // The handler is still intact here, since it is moved away only in the branch that returns
    // early.
    if (onClose) onClose(false);
}

void OpenWinPopup() {
    static bool logged = false;
    auto& f = Installed().openWinPopup;
    if (f) f();
    else Missing(logged, "win screen (State_Win)");
}

void OpenLoseScreen() {
    static bool logged = false;
    auto& f = Installed().openLoseScreen;
    if (f) f();
    else Missing(logged, "lose screen (State_Lose)");
}

}  // namespace Pel::Host
