/*
 * Takes the tool options out of the arguments, parses what is left, then hands over to one of the
 * balance command, the tools or the app, whose result becomes the exit code.
 */
#include "app/App.h"
#include "app/Replay.h"

#include <cstdio>

int main(int argc, char** argv) {
    // --validate, --record-input, --replay (and --pause-at) first; the rest as usual.
    pel::ToolOptions tools;
    std::vector<char*> args = pel::TakeToolOptions(argc, argv, tools);
    if (!tools.error.empty()) {
        std::fprintf(stderr, "pel: %s\nRun 'pel --help' for the options.\n", tools.error.c_str());
        return 2;
    }
    pel::AppOptions options;
    if (auto code = pel::ParseCommandLine(static_cast<int>(args.size()), args.data(), options)) {
        if (*code == 0 && tools.help) std::printf("\n%s", pel::ToolOptionsHelp().c_str());
        return *code;
    }
    // Asked before the tools, so a balance command wins when both are given.
    if (pel::IsBalanceCommand(options)) return pel::RunBalanceCommand(options);
    if (tools.Any()) return pel::RunTools(tools, options);
    return pel::RunApp(options);
}
