#pragma once
// The balance run: every level played at first try for every seed, each run in a worker
// process of its own started from a fresh profile set to that level, summed up per level as
// JSON and as a chart. A run of seed S at level L plays exactly what
// `pel --headless --autoplay --levels 1 --seed S --start-level L` plays on an empty data folder.
//
//   pel --headless --balance --levels L --seeds N [--jobs J] [--shard K/M] --report F.json [--plot F.png]
//   pel --balance-merge PART.json... --report F.json [--plot F.png]
//
// Runs are numbered level by level, seed by seed (index = (level − 1) · N + seed − 1); shard K
// of M plays the runs whose index % M == K − 1 and writes a partial report holding its runs.
// The report is a pure function of the runs, summed in index order, so it is the same for any
// number of workers and for any split into shards that are merged back.

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace pel {

struct AppOptions;

struct BalanceOptions {
    bool run = false;                     // --balance
    int seeds = 0;                        // --seeds N: seeds 1 … N
    int jobs = 0;                         // --jobs J: worker processes at a time; 0: one per core
    std::string shard;                    // --shard K/M as given; empty: every run
    int shardIndex = 1, shardCount = 1;   // parsed from `shard`: 1 ≤ K ≤ M
    std::vector<std::string> mergeParts;  // --balance-merge PART.json…
    std::string plot;                     // --plot FILE.png
};

// Declares --balance, --seeds, --jobs, --shard, --balance-merge and --plot.
void AddBalanceOptions(CLI::App& cli, BalanceOptions& options);
// After parsing: the exit code 2 (with a message on stderr) for options that do not go
// together, nothing when they do.
std::optional<int> CheckBalanceOptions(AppOptions& options);
// True when the command line asks for a balance run or a merge of its parts.
bool IsBalanceCommand(const AppOptions& options);
// Runs the balance (or the merge) and returns the exit code: 0 done, 1 failure with a
// one-line reason on stderr.
int RunBalanceCommand(const AppOptions& options);

}  // namespace pel
