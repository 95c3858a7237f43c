/*
 * Runs the game unless parsing the options yields an exit code.
 */
#include "app/App.h"

int main(int argc, char** argv) {
    pel::AppOptions options;
    if (auto code = pel::ParseCommandLine(argc, argv, options)) return *code;
    return pel::RunApp(options);
}
