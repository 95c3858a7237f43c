// The `pel` command line as a user meets it: help, version, and clear refusals with exit 2.

#include <regex>

#include "tests/app/Program.h"

namespace pel_test {
namespace {

using CommandLineTest = ProgramTest;

// Pel() adds --data-dir after these arguments, so each option is tried beside another one and must
// still end the run with code 0.
TEST_F(CommandLineTest, HelpAndVersionNameTheProgramPelAndExitZero) {
    Outcome help = Pel({"--help"});
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_NE(help.out.find("Usage: pel [OPTIONS]"), std::string::npos) << help.out;
    // The program is started by its full path, so a usage line built from argv[0] would show the
    // build folder here.
    EXPECT_EQ(help.out.find(Program().parent_path().string()), std::string::npos) << "no path in the help";
    for (const char* option : {"--headless", "--frames", "--version", "--verbose", "--autoplay"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;

    Outcome version = Pel({"--version"});
    EXPECT_EQ(version.code, 0);
    // The whole of stdout is compared, so a second line or a missing line end fails.
    EXPECT_EQ(version.out, std::string("pel ") + PEL_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(CommandLineTest, BadArgumentsAreRefusedWithExitTwoAndAShortReadableMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The large numbers sit just past integer limits, where a careless conversion wraps to a small
    // valid value: 18446744073709551617 is 2^64 + 1 and would become 1 in 64 bits, and 4294967297
    // is 2^32 + 1 and would become 1 in 32 bits. 9223372036854775808 is 2^63, one more than a
    // signed 64-bit number holds.
    const std::vector<Case> cases{
        {{"--headless", "--frames", "-1"}, "--frames: -1 is out of range: use a whole number from 0 to"},
        {{"--headless", "--frames", "18446744073709551617"},
         "--frames: 18446744073709551617 is out of range"},
        {{"--headless", "--frames", "1e3"}, "--frames: '1e3' is not a whole number"},
        {{"--headless", "--seed", "-1"}, "--seed: -1 is out of range: use a whole number from 0 to"},
        {{"--headless", "--seed", "18446744073709551616"}, "--seed: 18446744073709551616 is out of range"},
        {{"--width", "100"}, "--width: 100 is out of range: use a whole number from 320 to 7680"},
        {{"--headless", "--frames", "9223372036854775808"}, "--frames: 9223372036854775808 is out of range"},
        {{"--headless", "--autoplay", "--levels", "-2"}, "--levels: -2 is out of range"},
        {{"--headless", "--autoplay", "--levels", "4294967297"}, "--levels: 4294967297 is out of range"},
        // Options of a mode, without the mode.
        {{"--headless", "--levels", "3"}, "--levels needs --autoplay"},
        {{"--headless", "--report", "r.json"}, "--report needs --autoplay"},
        {{"--headless", "--start-level", "3"}, "--start-level needs --autoplay"},
        {{"--headless", "--screenshot-at", "5"}, "--screenshot-at needs --screenshot"},
        {{"--headless", "--record-fps", "20"}, "--record-fps needs --record"},
        {{"--headless", "--no-such-option"}, "The following argument was not expected: --no-such-option"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (auto& a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        Outcome r = Pel(c.args);
        EXPECT_EQ(r.code, 2);
        // Each message is searched as a part of stderr, so a case may stop before the upper limit,
        // as "from 0 to" does.
        EXPECT_NE(r.err.find("pel: " + c.message), std::string::npos) << r.err;
        EXPECT_LT(r.err.size(), 200u) << "one short message, not a 300-digit number";
        // The longest number passed above has 20 digits, so 25 in a row cannot be an argument
        // echoed back.
        EXPECT_FALSE(std::regex_search(r.err, std::regex("[0-9]{25}"))) << r.err;
        EXPECT_EQ(r.out, "") << "nothing ran";
    }
}

TEST_F(CommandLineTest, TheLargestValuesInRangeAreAccepted) {
    // This seed is 2^64 - 1, one below the seed refused above, so the two tests hold the limit
    // from both sides.
    Outcome r = Pel({"--headless", "--frames", "1", "--seed", "18446744073709551615"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("pel: 1 frames"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace pel_test
