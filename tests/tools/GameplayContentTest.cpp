// The gameplay content generator reproduces the checked-in assets byte for byte, so an edit to
// the generator and the assets it writes travel together.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(GameplayContentTest, RunningTheGeneratorReproducesTheCheckedInAssets) {
    const fs::path source = PEL_SOURCE_DIR;
    const fs::path out = fs::temp_directory_path() / ("pel_gameplay_content_" + std::to_string(::getpid()));
    fs::remove_all(out);
    const std::string cmd = "python3 " +
                            (source / "tools/gameplay_content/make_gameplay_content.py").string() + " " +
                            out.string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const fs::path rel = fs::relative(entry.path(), out);
        SCOPED_TRACE(rel.string());
        const fs::path checkedIn = source / "assets" / rel;
        ASSERT_TRUE(fs::exists(checkedIn)) << "the generator writes a file that is not checked in";
        EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(checkedIn))
            << "differs from the generator's output: run tools/gameplay_content/make_gameplay_content.py "
               "assets";
    }
    // Levels, riders, road segments and pick-ups: every kind the generator owns was written.
    for (const char* folder : {"Game/Levels", "Game/Riders", "Game/Roads/Segments", "Prefabs/PickUps"})
        EXPECT_TRUE(fs::is_directory(out / folder)) << folder;
    EXPECT_GT(files, 0);
    fs::remove_all(out);
}

}  // namespace
