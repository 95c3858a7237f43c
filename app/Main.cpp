#include "app/App.h"

int main(int argc, char** argv) {
    pel::AppOptions options;
    if (auto code = pel::ParseCommandLine(argc, argv, options)) return *code;
    if (pel::IsBalanceCommand(options)) return pel::RunBalanceCommand(options);
    return pel::RunApp(options);
}
