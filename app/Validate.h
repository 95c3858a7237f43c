#pragma once
// The asset validator behind `pel --validate`: reads every template, configuration asset,
// level definition and scene of an assets folder through the engine's own readers (the field
// list of each type), without playing, and reports what the game would trip over.

#include <string>
#include <vector>

namespace pel {

struct AssetProblem {
    std::string file;     // relative to the assets folder: "Game/Levels/Level_03.json"
    std::string member;   // "killCountToWin", "template.children[2].transform.position"
    std::string message;  // "what is wrong (what was expected)"
};

struct ValidateSummary {
    int files = 0;      // every file looked at
    int templates = 0;  // object trees (templates and scene objects)
    int assets = 0;     // configuration assets, level definitions included
    int levels = 0;     // level definitions
};

// Checks the assets folder the resource loader reads (Resources::AssetsFolder()).
std::vector<AssetProblem> ValidateAssets(ValidateSummary& summary);

// "FILE: member.path: what is wrong (what was expected)"
std::string ProblemLine(const AssetProblem& problem);

// Runs the validator and prints one line per problem (stdout) or the summary line. Returns
// the exit code: 1 with any problem, 0 without.
int RunValidate();

}  // namespace pel
