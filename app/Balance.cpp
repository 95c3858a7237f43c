// Contents: the balance sweep (pel --balance / --balance-merge).
//   runs and reports        BalanceRun, BalanceReport, rounding, the content digest
//   The report as JSON      per-level summaries, the report's JSON and text, writing and reading it
//   Progress                the progress line on stderr
//   Worker processes        one forked pel per run, its log, its report and its failure reason
//   The two commands        RunBalance and MergeBalance
//   public                  the command-line options, their check and RunBalanceCommand

#include "app/Balance.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/App.h"
#include "app/Plot.h"
#include "engine/core/Resources.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"

namespace pel {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// One level played at first try with one seed.
struct BalanceRun {
    // Counted from 1, like the seed; RunIndex relies on both.
    int level = 0;
    int seed = 0;
    bool won = false;
    // Already rounded to milliseconds by the worker's report, so equal runs compare and print
    // equal.
    double gameSeconds = 0;
    double firstKillSeconds = -1;  // -1: no knock-out
    int kills = 0;
    int killTarget = 0;
    int health = 0;
};

// Holds a whole sweep, one shard of it or the result of a merge. The per-level figures are not
// stored: Summarise works them out from `runs` whenever they are needed.
struct BalanceReport {
    std::string version;  // the game's version
    std::string content;  // digest of the content the runs were played with
    int levels = 0;
    int seeds = 0;
    // Worker processes at a time; a merge adds up those of its parts.
    int jobs = 0;
    double wallSeconds = 0;
    // 1/1 is a sweep that was not split. ReadReport assumes the same when a report names no shard.
    int shardIndex = 1, shardCount = 1;
    std::vector<BalanceRun> runs;  // in index order
};

// The place of a run in the full sweep, level by level and counted from 0: with 10 seeds, level 3
// seed 2 is 2 * 10 + 1 = 21. Sharding, merging and sorting all depend on this one numbering, so
// changing it makes earlier partial reports unmergeable.
int RunIndex(int level, int seed, int seeds) { return (level - 1) * seeds + (seed - 1); }

// `v` to `decimals` places, as the double nearest that decimal (so it prints short).
double Round(double v, int decimals) {
    // Goes through text on purpose: 2.0 / 3 to 4 places becomes "0.6667", and the double read back
    // from it prints as 0.6667 with no trailing digits.
    const std::string text = fmt::format("{:.{}f}", v, decimals);
    double out = v;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

// FNV-1a over the relative path and bytes of every file below `root`, in path order: the
// same content gives the same digest on any machine.
std::string ContentDigest(const std::string& root) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) files.push_back(it->path());
    // Directory iteration comes in no particular order, so the sort is what makes the digest
    // repeatable.
    std::sort(files.begin(), files.end());
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    };
    for (const fs::path& f : files) {
        // Relative and with forward slashes, so the place of the assets folder does not enter the
        // digest.
        const std::string rel = fs::relative(f, root, ec).generic_string();
        // The extra byte is the string's terminating zero. It marks where the path ends and the
        // content begins, so "a" holding "bc" and "ab" holding "c" feed different bytes.
        mix(rel.data(), rel.size() + 1);
        if (auto bytes = engine::Files::ReadAllBytes(f.string())) mix(bytes->data(), bytes->size());
    }
    // Padded to 16 hex digits, so digests have one length and can be compared as text.
    return fmt::format("{:016x}", h);
}

// --- The report as JSON -----------------------------------------------------------------

struct LevelSummary {
    // Keeps sums and their counts instead of means, because the means have different divisors:
    // runs for health, wins for the time, and runs with a knock-out for the first kill.
    int level = 0, runs = 0, wins = 0;
    double healthSum = 0, winSecondsSum = 0, firstKillSum = 0;
    int firstKills = 0;
};

// Gives one entry per level, also for levels without runs, which a shard can have. Each run's
// level must lie in 1 to r.levels, as it is used as an index unchecked; RunBalance creates them so
// and MergeBalance checks them.
std::vector<LevelSummary> Summarise(const BalanceReport& r) {
    std::vector<LevelSummary> out(size_t(std::max(0, r.levels)));
    for (int i = 0; i < r.levels; ++i)
        out[size_t(i)].level = i + 1;
    for (const BalanceRun& run : r.runs) {  // index order: the sums come out the same every time
        LevelSummary& s = out[size_t(run.level - 1)];
        ++s.runs;
        s.healthSum += run.health;
        // Lost runs add no time, so the mean describes how long a win takes.
        if (run.won) {
            ++s.wins;
            s.winSecondsSum += run.gameSeconds;
        }
        if (run.firstKillSeconds >= 0) {
            ++s.firstKills;
            s.firstKillSum += run.firstKillSeconds;
        }
    }
    return out;
}

// Null instead of 0 when there is nothing to average, so a level that was never won does not look
// like one won in 0 seconds.
Json MeanOrNull(double sum, int count, int decimals) {
    if (count <= 0) return nullptr;
    return Round(sum / count, decimals);
}

Json LevelJson(const LevelSummary& s) {
    Json j;
    j["level"] = s.level;
    j["runs"] = s.runs;
    j["wins"] = s.wins;
    // Both branches are wrapped in Json because the conditional operator needs one common type. 2
    // wins in 3 runs give 0.6667.
    j["win_rate"] = s.runs > 0 ? Json(Round(double(s.wins) / s.runs, 4)) : Json(nullptr);
    j["mean_game_seconds"] = MeanOrNull(s.winSecondsSum, s.wins, 3);
    j["mean_first_kill_seconds"] = MeanOrNull(s.firstKillSum, s.firstKills, 3);
    j["mean_health_left"] = MeanOrNull(s.healthSum, s.runs, 3);
    return j;
}

// ReadReport reads these members back by name, so the two must change together. A first kill time
// of -1 becomes null here and -1 again there.
Json RunJson(const BalanceRun& r) {
    Json j;
    j["level"] = r.level;
    j["seed"] = r.seed;
    j["outcome"] = r.won ? "win" : "lose";
    j["game_seconds"] = r.gameSeconds;
    j["first_kill_seconds"] = r.firstKillSeconds >= 0 ? Json(r.firstKillSeconds) : Json(nullptr);
    j["kills"] = r.kills;
    j["kill_target"] = r.killTarget;
    j["health"] = r.health;
    return j;
}

// The "shard" member is present just in partial reports. The levels written for a shard cover its
// own runs, and a merge computes them anew from the runs.
Json ReportJson(const BalanceReport& r, bool partial) {
    Json j;
    j["seeds"] = r.seeds;
    j["jobs"] = r.jobs;
    j["wall_seconds"] = Round(r.wallSeconds, 3);
    j["version"] = r.version;
    j["content"] = r.content;
    if (partial) j["shard"] = fmt::format("{}/{}", r.shardIndex, r.shardCount);
    Json levels = Json::array();
    for (const LevelSummary& s : Summarise(r))
        levels.push_back(LevelJson(s));
    j["levels"] = std::move(levels);
    Json runs = Json::array();
    for (const BalanceRun& run : r.runs)
        runs.push_back(RunJson(run));
    j["runs"] = std::move(runs);
    return j;
}

// Top-level members one per line, each level and each run on a line of its own; on the
// standard output the whole report on one line (one line per part when many are collected).
std::string ReportText(const Json& j, bool oneLine) {
    // dump() without an indent puts no line break in, so each report collected from the standard
    // output is one line.
    if (oneLine) return j.dump() + "\n";
    std::string s = "{";
    bool firstMember = true;
    for (const auto& [name, value] : j.items()) {
        s += fmt::format("{}\n \"{}\": ", firstMember ? "" : ",", name);
        firstMember = false;
        // Plain values and empty arrays stay on their member's line; the others are opened up with
        // one element per line.
        if (!value.is_array() || value.empty()) {
            s += value.dump();
            continue;
        }
        s += "[";
        for (size_t i = 0; i < value.size(); ++i)
            s += (i ? ",\n  " : "\n  ") + value[i].dump();
        s += "\n ]";
    }
    return s + "\n}\n";
}

bool WriteText(const std::string& path, const std::string& text, std::string& error) {
    // "-" stands for the standard output. It is flushed at once so that the report is out before
    // anything else is printed.
    if (path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return true;
    }
    // A missing parent folder is created first; a bare file name has no parent and skips this.
    const std::string dir = engine::Files::ParentOf(path);
    if (!dir.empty() && !engine::Files::CreateDirectories(dir, &error)) return false;
    return engine::Files::WriteAllTextAtomic(path, text, &error);
}

// The report goes first, so when the chart fails the report has already been written, though the
// command still ends with a failure.
bool WriteOutputs(const AppOptions& o, const BalanceReport& r, bool partial) {
    std::string error;
    if (!WriteText(o.report, ReportText(ReportJson(r, partial), o.report == "-"), error)) {
        std::fprintf(stderr, "pel: the balance report could not be written to %s: %s\n", o.report.c_str(),
                     error.c_str());
        return false;
    }
    if (o.balance.plot.empty()) return true;
    std::vector<PlotLevel> levels;
    for (const LevelSummary& s : Summarise(r)) {
        PlotLevel p;
        p.level = s.level;
        p.runs = s.runs;
        p.winRate = s.runs > 0 ? double(s.wins) / s.runs : 0;
        // A level without wins keeps PlotLevel's own default for the mean time.
        if (s.wins > 0) p.meanSeconds = s.winSecondsSum / s.wins;
        levels.push_back(p);
    }
    const std::string title =
        partial ? fmt::format("Balance, shard {}/{}: {} levels \u00d7 {} seeds, first try", r.shardIndex,
                              r.shardCount, r.levels, r.seeds)
                : fmt::format("Balance: {} levels \u00d7 {} seeds, first try", r.levels, r.seeds);
    if (!WriteBalancePlot(o.balance.plot, title, levels, error)) {
        std::fprintf(stderr, "pel: the balance plot could not be written to %s: %s\n", o.balance.plot.c_str(),
                     error.c_str());
        return false;
    }
    return true;
}

// Reads a report (whole or partial); false with `error` naming what is wrong.
bool ReadReport(const std::string& path, BalanceReport& r, std::string& error) {
    // Appends to r.runs, so `r` should be a fresh report. The ranges of levels and seeds are left
    // to the caller. The error texts are worded to follow the file's path in a message.
    auto text = engine::Files::ReadAllText(path, &error);
    if (!text) {
        error = "cannot be read" + (error.empty() ? std::string() : ": " + error);
        return false;
    }
    // The third argument turns exceptions off: bad text gives a discarded value, tested on the
    // next line.
    const Json j = Json::parse(*text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "is not a JSON object";
        return false;
    }
    try {
        r.version = j.at("version").get<std::string>();
        r.content = j.at("content").get<std::string>();
        r.seeds = j.at("seeds").get<int>();
        r.jobs = j.at("jobs").get<int>();
        r.wallSeconds = j.at("wall_seconds").get<double>();
        // The level count is not stored as a number. It is the length of the array, which works
        // because the writer puts in an entry for each level, with or without runs.
        r.levels = static_cast<int>(j.at("levels").size());
        r.shardIndex = r.shardCount = 1;
        if (j.contains("shard")) {
            const std::string shard = j["shard"].get<std::string>();
            if (std::sscanf(shard.c_str(), "%d/%d", &r.shardIndex, &r.shardCount) != 2 || r.shardIndex < 1 ||
                r.shardIndex > r.shardCount) {
                error = "shard: \"" + shard + "\" is not K/M with 1 ≤ K ≤ M";
                return false;
            }
        }
        for (const Json& e : j.at("runs")) {
            BalanceRun run;
            run.level = e.at("level").get<int>();
            run.seed = e.at("seed").get<int>();
            run.won = e.at("outcome").get<std::string>() == "win";
            run.gameSeconds = e.at("game_seconds").get<double>();
            // The indexing after the question mark relies on at(), which has already thrown if the
            // member is missing.
            run.firstKillSeconds =
                e.at("first_kill_seconds").is_null() ? -1 : e["first_kill_seconds"].get<double>();
            run.kills = e.at("kills").get<int>();
            run.killTarget = e.at("kill_target").get<int>();
            run.health = e.at("health").get<int>();
            r.runs.push_back(run);
        }
    } catch (const Json::exception& e) {
        // Catches missing members and wrong types from the at() and get() calls above.
        error = std::string("is not a balance report: ") + e.what();
        return false;
    }
    return true;
}

// --- Progress -----------------------------------------------------------------------------

class Progress {
public:
    Progress(int total, bool quiet) : total_(total), tty_(::isatty(STDERR_FILENO) == 1), quiet_(quiet) {}

    // On a terminal the line is redrawn after every run; elsewhere a line every few seconds
    // and, unless quiet, a closing one.
    void Done(int done) {
        const double elapsed = Elapsed();
        const bool last = done >= total_;
        // Off a terminal the closing line depends on `quiet_` and the others on the 5 second gap.
        // As lastLine_ starts at 0, a sweep shorter than 5 seconds prints no line before the
        // closing one.
        if (!tty_ && (last ? quiet_ : elapsed - lastLine_ < 5.0)) return;
        lastLine_ = elapsed;
        // Assumes the remaining runs take as long as the average so far: 20 of 100 runs in 10 s
        // leave 10 / 20 * 80 = 40 s. Runs played side by side need no extra factor, because
        // elapsed time already reflects them.
        const double left = done > 0 ? elapsed / done * (total_ - done) : 0;
        const std::string line = last ? fmt::format("balance: {}/{} runs in {:.1f} s", done, total_, elapsed)
                                      : fmt::format("balance: {}/{} runs, {:.0f} s, about {:.0f} s left",
                                                    done, total_, elapsed, left);
        // \r goes back to the start of the line and \033[K clears what a longer previous line left
        // behind.
        if (tty_) std::fprintf(stderr, "\r%s\033[K%s", line.c_str(), last ? "\n" : "");
        else std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    }
    double Elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

private:
    int total_;
    bool tty_;
    bool quiet_;  // a shard: no closing line off a terminal (many shards run side by side)
    // Seconds since start_, on the same scale as Elapsed().
    double lastLine_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// --- Worker processes ---------------------------------------------------------------------

volatile std::sig_atomic_t gStop = 0;
// Does no more than store the signal number, since little else is allowed in a signal handler. The
// number ends the loop in PlayRuns and also gives the exit code.
void OnStopSignal(int signal) { gStop = signal; }

int CoreCount() {
    // The affinity mask counts the cores this process may use, which can be fewer than the machine
    // has, for example under taskset. The online core count is the fallback, and the result is at
    // least 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// In the forked worker: the whole program on an empty data folder, one level, its report.
[[noreturn]] void PlayRun(const AppOptions& o, const BalanceRun& run, const fs::path& dir) {
    // The fork inherits the parent's handlers, which would just set gStop in the child. The
    // default action ends the worker until RunApp installs its own handlers.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Both output streams go to this file, so workers do not write over the progress line, and
    // FailureReason can look for the cause afterwards.
    const int log = ::open((dir / "log.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::close(log);
    }
    // Starts from defaults instead of a copy of `o`, so the asset folder is the one setting taken
    // from the sweep's own options. The seed, the start level and the folder come from the run.
    AppOptions c;
    c.headless = true;
    c.autoplay = true;
    c.levels = 1;
    c.seed = static_cast<uint64_t>(run.seed);
    c.startLevel = run.level;
    // A folder of its own per run keeps saved data from one run out of the next; this is what
    // makes each a first try.
    c.dataDir = (dir / "data").string();
    c.assetsDir = o.assetsDir;
    c.report = (dir / "report.json").string();
    const int code = RunApp(c);
    // _exit does not flush stdio buffers, so text still held there would be missing from the log.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
}

// The last line the worker wrote that starts with "pel: " (its reason for failing).
std::string FailureReason(const fs::path& dir) {
    // A log that cannot be opened gives an empty reason; the caller then reports the exit code
    // instead.
    std::ifstream in(dir / "log.txt");
    std::string line, reason;
    while (std::getline(in, line))
        if (line.rfind("pel: ", 0) == 0 && line.find(" frames, ") == std::string::npos)
            reason = line.substr(5);
    return reason;
}

bool ReadRun(const fs::path& dir, BalanceRun& run, std::string& error) {
    std::ifstream in(dir / "report.json");
    const Json j = Json::parse(in, nullptr, false);
    // A missing or damaged file gives a discarded value. The test for exactly one level also
    // matters after exit code 0, because a worker ended by SIGTERM exits with 0 without having
    // finished its level.
    if (j.is_discarded() || !j.contains("levels") || j["levels"].size() != 1) {
        error = "the run left no report";
        return false;
    }
    const Json& l = j["levels"][0];
    try {
        // The report names the level the profile was at when play began, so this catches a start
        // level that did not take effect.
        if (l.at("level").get<int>() != run.level) {
            error = fmt::format("the run played level {}", l["level"].get<int>());
            return false;
        }
        run.won = l.at("outcome").get<std::string>() == "win";
        run.gameSeconds = l.at("game_seconds").get<double>();
        run.firstKillSeconds =
            l.at("first_kill_seconds").is_null() ? -1 : l["first_kill_seconds"].get<double>();
        run.kills = l.at("kills").get<int>();
        run.killTarget = l.at("kill_target").get<int>();
        run.health = l.at("health").get<int>();
    } catch (const Json::exception& e) {
        error = std::string("the run's report is incomplete: ") + e.what();
        return false;
    }
    return true;
}

// Plays `runs` over `jobs` worker processes at a time. 0 when all were played; otherwise the
// exit code, with a message on stderr: 1 when a run failed, 128 + the signal when stopped.
int PlayRuns(const AppOptions& o, std::vector<BalanceRun>& runs, int jobs, bool quiet) {
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real folder
    // name afterwards.
    std::string tmpl = (fs::temp_directory_path() / "pel-balance-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::fprintf(stderr, "pel: balance: no temporary folder could be made in %s\n",
                     fs::temp_directory_path().c_str());
        return 1;
    }
    const fs::path root = tmpl;

    struct sigaction stop {};
    stop.sa_handler = &OnStopSignal;  // no SA_RESTART: the wait below returns on a signal
    struct sigaction oldInt {
    }, oldTerm{};
    ::sigaction(SIGINT, &stop, &oldInt);
    ::sigaction(SIGTERM, &stop, &oldTerm);

    // Run order: seed by seed, so that every stretch of the run mixes short and long levels
    // and the time left is estimated fairly. Which worker plays a run changes nothing.
    std::vector<size_t> order(runs.size());
    // Sorts indices, not the runs, which stay in report order. With two levels and two seeds the
    // runs 0, 1, 2, 3 are played as 0, 2, 1, 3: both levels with seed 1, then both with seed 2.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return runs[a].seed < runs[b].seed; });

    Progress progress(static_cast<int>(runs.size()), quiet);
    // Maps each live worker to the index of its run in `runs`, because workers finish in any
    // order.
    std::map<pid_t, size_t> running;
    size_t next = 0;
    int done = 0;
    std::string failure;
    while ((next < order.size() || !running.empty()) && failure.empty() && !gStop) {
        // Tops the workers up to `jobs` before waiting, so each one that ends is replaced on the
        // next pass.
        while (next < order.size() && static_cast<int>(running.size()) < jobs && failure.empty()) {
            const size_t i = order[next++];
            const fs::path dir = root / fmt::format("run-{}", i);
            std::error_code ec;
            fs::create_directories(dir, ec);
            // Text still in the buffers would be copied into the child by fork and written twice.
            std::fflush(stdout);
            std::fflush(stderr);
            const pid_t pid = ::fork();
            // Never returns in the child, so the lines after it belong to the parent.
            if (pid == 0) PlayRun(o, runs[i], dir);
            if (pid < 0) failure = "no worker process could be started";
            else running[pid] = i;
        }
        // Reached when the first worker could not be started: there is no child to wait for, and
        // `failure` is already set.
        if (running.empty()) break;
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        if (pid < 0) continue;  // a signal: the loop condition decides
        auto it = running.find(pid);
        if (it == running.end()) continue;
        const size_t i = it->second;
        running.erase(it);
        // A reference into the caller's vector: the result lands at the run's own index, whatever
        // order the workers finish in.
        BalanceRun& run = runs[i];
        const fs::path dir = root / fmt::format("run-{}", i);
        std::string error;
        // The exit status means something only if the worker exited by itself, so death by a
        // signal is tested first.
        if (WIFSIGNALED(status)) {
            error = fmt::format("the worker was killed by signal {}", WTERMSIG(status));
        } else if (WEXITSTATUS(status) != 0) {
            error = FailureReason(dir);
            if (error.empty()) error = fmt::format("the worker exited with {}", WEXITSTATUS(status));
        } else {
            // Fills `run` on success and leaves `error` empty, which is what the test below goes
            // by.
            ReadRun(dir, run, error);
        }
        if (!error.empty()) {
            // The first failure ends the whole sweep, as a report with gaps would distort the
            // rates. The message carries a command that plays the same level and seed again.
            failure = fmt::format(
                "level {}, seed {}: {} (play it alone: pel --headless --autoplay --levels 1 "
                "--seed {} --start-level {})",
                run.level, run.seed, error, run.seed, run.level);
        }
        std::error_code ec;
        // Removed as soon as it has been read, so disk use follows the number of jobs and not the
        // number of runs.
        fs::remove_all(dir, ec);
        progress.Done(++done);
    }
    // Stopped or failed: end the workers still playing, then leave no folder behind.
    for (const auto& [pid, index] : running)
        ::kill(pid, SIGTERM);
    // Waits for the workers before the root folder is removed, since one that is still saving
    // could write into it.
    for (const auto& [pid, index] : running)
        ::waitpid(pid, nullptr, 0);
    std::error_code ec;
    fs::remove_all(root, ec);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    // Tested before `failure`, because Ctrl+C in a terminal reaches the workers as well and their
    // early end can look like a failed run. SIGINT gives 128 + 2 = 130 and SIGTERM 128 + 15 = 143.
    if (gStop) {
        std::fprintf(stderr, "\npel: balance stopped after %d of %zu runs\n", done, runs.size());
        return 128 + gStop;
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "\npel: balance: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}

// --- The two commands ---------------------------------------------------------------------

int RunBalance(const AppOptions& o) {
    const auto start = std::chrono::steady_clock::now();
    // Set in the parent for the digest; the workers receive the same folder through their options.
    if (!o.assetsDir.empty()) engine::Resources::SetAssetsFolder(o.assetsDir);
    const std::string assets = engine::Resources::AssetsFolder();
    if (!fs::is_directory(assets)) {
        std::fprintf(stderr, "pel: the assets folder %s does not exist (use --assets DIR)\n", assets.c_str());
        return 1;
    }
    const BalanceOptions& b = o.balance;
    BalanceReport r;
    r.version = engine::Application::version();
    r.content = ContentDigest(assets);
    r.levels = o.levels;
    r.seeds = b.seeds;
    r.jobs = b.jobs > 0 ? b.jobs : CoreCount();
    r.shardIndex = b.shardIndex;
    r.shardCount = b.shardCount;
    // Keeps every shardCount-th run. With 2 levels, 3 seeds and shard 1/2 these are indices 0, 2
    // and 4: level 1 seed 1, level 1 seed 3 and level 2 seed 2. Long and short levels thus spread
    // over the shards, and the runs come out in index order.
    for (int level = 1; level <= o.levels; ++level)
        for (int seed = 1; seed <= b.seeds; ++seed)
            if (RunIndex(level, seed, b.seeds) % b.shardCount == b.shardIndex - 1)
                r.runs.push_back(BalanceRun{.level = level, .seed = seed});
    // Goes by the option's text, so --shard 1/1 also writes a partial report.
    const bool partial = !b.shard.empty();
    // Any code but 0 ends here, so a stopped or failed sweep writes no report and leaves an
    // existing one alone.
    if (const int code = PlayRuns(o, r.runs, r.jobs, partial)) return code;
    r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WriteOutputs(o, r, partial) ? 0 : 1;
}

// Accepts the parts in any order and refuses the merge unless together they hold each run exactly
// once. On success the runs are those an undivided sweep would have reported, in the same order.
int MergeBalance(const AppOptions& o) {
    BalanceReport merged;
    std::map<int, std::string> shardFiles;  // shard index → the part that holds it
    // Empty until one part has been read. That part sets the version, content and dimensions the
    // others must match, and its path is used in the messages.
    std::string first;
    for (const std::string& path : o.balance.mergeParts) {
        BalanceReport part;
        std::string error;
        if (!ReadReport(path, part, error)) {
            std::fprintf(stderr, "pel: balance merge: %s %s\n", path.c_str(), error.c_str());
            return 1;
        }
        if (first.empty()) {
            first = path;
            merged.version = part.version;
            merged.content = part.content;
            merged.levels = part.levels;
            merged.seeds = part.seeds;
            merged.shardCount = part.shardCount;
        } else if (part.version != merged.version || part.content != merged.content) {
            std::fprintf(
                stderr,
                "pel: balance merge: %s was played by pel %s on content %s, %s by pel %s on content %s; "
                "parts of different games cannot be merged\n",
                path.c_str(), part.version.c_str(), part.content.c_str(), first.c_str(),
                merged.version.c_str(), merged.content.c_str());
            return 1;
        } else if (part.levels != merged.levels || part.seeds != merged.seeds ||
                   part.shardCount != merged.shardCount) {
            std::fprintf(stderr,
                         "pel: balance merge: %s covers %d levels × %d seeds in %d shards, %s %d × %d in %d; "
                         "the parts of one balance run share these\n",
                         path.c_str(), part.levels, part.seeds, part.shardCount, first.c_str(), merged.levels,
                         merged.seeds, merged.shardCount);
            return 1;
        }
        // emplace does not replace an existing entry, so on a duplicate `it` still names the part
        // that came first.
        auto [it, fresh] = shardFiles.emplace(part.shardIndex, path);
        if (!fresh) {
            std::fprintf(stderr, "pel: balance merge: shard %d/%d is in both %s and %s\n", part.shardIndex,
                         part.shardCount, it->second.c_str(), path.c_str());
            return 1;
        }
        for (const BalanceRun& run : part.runs) {
            // The range tests come first because an out-of-range pair could still hit a valid
            // index: with 3 seeds, level 1 seed 4 has the same index 3 as level 2 seed 1. They
            // also keep Summarise within its vector.
            if (run.level < 1 || run.level > part.levels || run.seed < 1 || run.seed > part.seeds ||
                RunIndex(run.level, run.seed, part.seeds) % part.shardCount != part.shardIndex - 1) {
                std::fprintf(
                    stderr,
                    "pel: balance merge: %s holds level %d, seed %d, which is not in its shard %d/%d\n",
                    path.c_str(), run.level, run.seed, part.shardIndex, part.shardCount);
                return 1;
            }
            merged.runs.push_back(run);
        }
        // Two shards with 8 jobs each count as 16, while the wall time is that of the slowest
        // part, as for shards that run side by side.
        merged.jobs += part.jobs;
        merged.wallSeconds = std::max(merged.wallSeconds, part.wallSeconds);
    }
    std::vector<std::string> missing;
    // Collects the absent shards first so that one message can name them together.
    for (int k = 1; k <= merged.shardCount; ++k)
        if (!shardFiles.count(k)) missing.push_back(fmt::format("{}/{}", k, merged.shardCount));
    if (!missing.empty()) {
        std::fprintf(stderr, "pel: balance merge: no part holds shard%s %s\n", missing.size() > 1 ? "s" : "",
                     fmt::format("{}", fmt::join(missing, ", ")).c_str());
        return 1;
    }
    // Restores index order across the parts, which fixes the order of the sums in Summarise and
    // puts equal runs next to each other for the check below.
    std::sort(merged.runs.begin(), merged.runs.end(), [&](const BalanceRun& a, const BalanceRun& b) {
        return RunIndex(a.level, a.seed, merged.seeds) < RunIndex(b.level, b.seed, merged.seeds);
    });
    for (size_t i = 1; i < merged.runs.size(); ++i) {
        if (merged.runs[i].level == merged.runs[i - 1].level &&
            merged.runs[i].seed == merged.runs[i - 1].seed) {
            std::fprintf(stderr, "pel: balance merge: level %d, seed %d was played twice\n",
                         merged.runs[i].level, merged.runs[i].seed);
            return 1;
        }
    }
    // Multiplied as size_t because the product of two ints could overflow. With ranges checked and
    // duplicates refused, an equal count means that no run is absent.
    const size_t expected = size_t(merged.levels) * size_t(merged.seeds);
    if (merged.runs.size() != expected) {
        std::fprintf(stderr, "pel: balance merge: the parts hold %zu of the %zu runs\n", merged.runs.size(),
                     expected);
        return 1;
    }
    return WriteOutputs(o, merged, false) ? 0 : 1;
}

}  // namespace

// Must be called before the command line is parsed, since the mode rules in ParseCommandLine ask
// for --balance and --balance-merge by name.
void AddBalanceOptions(CLI::App& cli, BalanceOptions& b) {
    cli.add_flag(
        "--balance", b.run,
        "Play each of --levels at first try for each of --seeds, in worker processes; report per level");
    // The lower limit of 1 lets CheckBalanceOptions read a value above 0 as "the option was
    // given"; --jobs works the same way.
    cli.add_option("--seeds", b.seeds, "With --balance: play seeds 1 to N")->check(CLI::Range(1, 1000000));
    cli.add_option("--jobs", b.jobs, "With --balance: worker processes at a time (default: one per core)")
        ->check(CLI::Range(1, 4096));
    // Taken as plain text here and split in CheckBalanceOptions.
    cli.add_option("--shard", b.shard, "With --balance: play only the K-th of M slices of the runs (K/M)");
    cli.add_option("--balance-merge", b.mergeParts, "Merge the partial reports of a sharded balance run")
        ->expected(1, -1)
        ->check(CLI::ExistingFile);
    cli.add_option("--plot", b.plot, "With --balance or --balance-merge: draw the chart to this PNG file");
}

// Returns nothing when the options fit together, also for runs that have nothing to do with the
// balance, and 2 after printing the reason. The order of the tests decides which message a user
// with several mistakes sees.
std::optional<int> CheckBalanceOptions(AppOptions& o) {
    BalanceOptions& b = o.balance;
    auto refuse = [](const std::string& message) -> std::optional<int> {
        std::fprintf(stderr, "pel: %s\n", message.c_str());
        return 2;
    };
    const bool merge = !b.mergeParts.empty();
    if (b.run && merge) return refuse("--balance and --balance-merge do not go together");
    if (!b.run && !merge) {
        // Refused instead of ignored, so that a forgotten --balance does not start an ordinary
        // game.
        if (b.seeds > 0 || b.jobs > 0 || !b.shard.empty() || !b.plot.empty())
            return refuse(
                "--seeds, --jobs, --shard and --plot go with --balance (or --plot with --balance-merge)");
        return std::nullopt;
    }
    if (o.autoplay) return refuse("--autoplay does not go with --balance: the balance runs the agent itself");
    if (o.report.empty()) return refuse("the balance needs --report FILE.json (- for the standard output)");
    // A merge needs no --headless, --levels or --seeds, so it leaves before those are demanded.
    if (merge) {
        if (b.seeds > 0 || b.jobs > 0 || !b.shard.empty())
            return refuse("--balance-merge takes its seeds and shards from the parts");
        return std::nullopt;
    }
    if (!o.headless) return refuse("--balance runs headless: add --headless");
    if (o.levels <= 0) return refuse("--balance needs --levels N (1 or more)");
    if (b.seeds <= 0) return refuse("--balance needs --seeds N (1 or more)");
    if (!b.shard.empty()) {
        int k = 0, m = 0;
        char extra = 0;
        // The %c is there to catch trailing text: "3/8" fills two values and passes, "3/8x" fills
        // three and is refused. Both numbers are then stored as K counted from 1.
        if (std::sscanf(b.shard.c_str(), "%d/%d%c", &k, &m, &extra) != 2 || m < 1 || k < 1 || k > m)
            return refuse("--shard: \"" + b.shard + "\" is not K/M with 1 ≤ K ≤ M (e.g. 3/8)");
        b.shardIndex = k;
        b.shardCount = m;
    }
    return std::nullopt;
}

// True for a sweep and for a merge; the caller uses it to choose between RunBalanceCommand and an
// ordinary run.
bool IsBalanceCommand(const AppOptions& o) { return o.balance.run || !o.balance.mergeParts.empty(); }

int RunBalanceCommand(const AppOptions& o) {
    // Expects options that passed CheckBalanceOptions, which has ruled out a sweep and a merge
    // together.
    return o.balance.mergeParts.empty() ? RunBalance(o) : MergeBalance(o);
}

}  // namespace pel
