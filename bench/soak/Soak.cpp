// Soak run: the game plays itself headless for many levels in one process (the same agent as
// `pel --autoplay`), while the resident memory and the number of live engine objects are
// sampled. After a warm-up both must stay flat, or the run fails: something grows with every
// level. Memory: within 5 % of the most seen during the warm-up. Live objects, which depend on
// the level on screen: within 5 % of the most seen before for the same level definition.
//
//     pel_soak [LEVELS=1000] [SAMPLE_EVERY=10] [WARM_UP=100]
// (scripts/soak builds it in Release and runs it.) The figures go to stderr, the agent's level
// lines to stdout.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/Autoplay.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/math/Random.h"
#include "engine/platform/Application.h"
#include "engine/web/WebRequest.h"

namespace {

double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

size_t LiveObjects() {
    size_t n = 0;
    for (const auto& slot : engine::detail::Slots())
        n += slot.ptr != nullptr;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int levels = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int every = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int warmUp = argc > 3 ? std::atoi(argv[3]) : 100;
    using namespace engine;
    std::string dir =
        (std::filesystem::temp_directory_path() / ("pel_soak_" + std::to_string(::getpid()))).string();
    Log::SetMainThread();
    Log::SetSink([](const LogEntry&) {});
    Startup::Run(StartupMoment::BeforeSplashScreen);
    Application::SetDataDir(dir);
    Application::SetHeadless(true);
    WebRequest::SetOffline(true);
    Random::InitState(7);
    Engine::Instance().Init({.headless = true});
    if (!Scene::Current().Load("Scenes/Main")) {
        std::fprintf(stderr, "soak: the first scene could not be loaded\n");
        return 1;
    }
    Startup::Run(StartupMoment::AfterSceneLoad);

    // The agent prints its level lines to stdout; the figures go to stderr.
    std::fprintf(stderr, "%8s %10s %12s\n", "levels", "RSS MB", "live objects");
    double baseRss = 0, worstRss = 0;
    // The live objects depend on the level on screen (its road, scenery and riders): each sample
    // is compared with the most seen for the same level definition before, during the warm-up
    // or, for a definition the warm-up never showed, at its first sighting.
    std::map<int, size_t> baseObjectsOf;
    double objectGrowth = 0;
    size_t baseObjects = 0, worstObjects = 0;
    pel::AutoplayReport report;
    int done = 0, wins = 0;
    while (done < levels) {
        int chunk = std::min(every, levels - done);
        std::string error;
        pel::AutoplayReport part;
        bool ok = pel::RunAutoplay(chunk, part, error);
        if (!ok) {
            std::fprintf(stderr, "soak: %s after %d levels\n", error.c_str(), done);
            return 1;
        }
        for (const auto& l : part.levels)
            wins += l.won;
        done += chunk;
        double rss = ResidentMb();
        size_t objects = LiveObjects();
        std::fprintf(stderr, "%8d %10.1f %12zu\n", done, rss, objects);
        // The level now built behind the main screen: the next one after a win, the same after a
        // loss; the campaign's twelve definitions repeat.
        const pel::AutoplayLevel& last = part.levels.back();
        const int definition = (last.level + (last.won ? 1 : 0) - 1) % 12;
        auto seen = baseObjectsOf.find(definition);
        if (done <= warmUp || seen == baseObjectsOf.end()) {
            size_t& base = baseObjectsOf[definition];
            base = std::max(base, objects);
        } else if (objects > seen->second) {
            const double growth = (static_cast<double>(objects) - static_cast<double>(seen->second)) /
                                  static_cast<double>(seen->second) * 100.0;
            if (growth > objectGrowth) {
                objectGrowth = growth;
                baseObjects = seen->second;
                worstObjects = objects;
            }
        }
        if (done <= warmUp || baseRss == 0) baseRss = std::max(baseRss, rss);
        else worstRss = std::max(worstRss, rss);
    }
    Engine::Instance().NotifyQuit();
    std::filesystem::remove_all(dir);
    double rssGrowth = baseRss > 0 && worstRss > 0 ? (worstRss - baseRss) / baseRss * 100.0 : 0.0;
    std::fprintf(stderr,
                 "soak: %d levels (%d won); after the warm-up RSS grew %.1f %% (%.1f -> at most %.1f MB), "
                 "live objects at most %.1f %% over the same level's earlier count (%zu -> %zu)\n",
                 done, wins, rssGrowth, baseRss, std::max(worstRss, baseRss), objectGrowth, baseObjects,
                 worstObjects);
    bool flat = rssGrowth <= 5.0 && objectGrowth <= 5.0;
    std::fprintf(stderr, "soak: %s\n", flat ? "flat within 5 %" : "GROWING");
    return flat ? 0 : 1;
}
