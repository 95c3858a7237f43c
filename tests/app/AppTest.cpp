// The `pel` program's run: a picture at a moment of the run, and --frames ending autoplay.

#include <gtest/gtest.h>

#include "engine/platform/Files.h"
#include "engine/render/Material.h"
#include "tests/app/ProgramRun.h"

namespace {

using namespace peltest;
using AppTest = ProgramTest;

TEST_F(AppTest, AScreenshotAtAMomentOfAnAutoplayRunLeavesTheRunAsItWas) {
    Outcome plain = Pel("--headless --autoplay --levels 1 --seed 7 --data-dir a --report a.json");
    Outcome shot =
        Pel("--headless --autoplay --levels 1 --seed 7 --data-dir b --report b.json --screenshot s.png "
            "--screenshot-at 30");
    ASSERT_EQ(plain.code, 0) << plain.err;
    if (shot.err.find("no offscreen GL context") != std::string::npos)
        GTEST_SKIP() << "no offscreen drawing here";
    ASSERT_EQ(shot.code, 0) << shot.err;
    EXPECT_NE(shot.out.find("pel: screenshot at 30.00 game seconds saved to s.png"), std::string::npos)
        << shot.out;

    // Taken inside level 1, and the level went on exactly as without the picture.
    auto a = ReadJson(dir_ / "a.json"), b = ReadJson(dir_ / "b.json");
    ASSERT_EQ(b["levels"].size(), 1u);
    EXPECT_GT(b["levels"][0]["game_seconds"].get<double>(), 30.0) << "the level was still running at 30 s";
    EXPECT_EQ(a["levels"], b["levels"]);

    engine::Texture2D picture;
    auto bytes = engine::Files::ReadAllBytes((dir_ / "s.png").string());
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(picture.LoadImage(*bytes));
    EXPECT_EQ(picture.width(), 1280);
    EXPECT_EQ(picture.height(), 720);
}

TEST_F(AppTest, AScreenshotMomentAfterTheRunEndsIsAFailureAndFramesEndAnAutoplayRun) {
    // 300 frames are 5 game seconds: the run ends long before the moment asked for.
    Outcome late =
        Pel("--headless --autoplay --levels 2 --frames 300 --seed 7 --data-dir d --report r.json "
            "--screenshot s.png --screenshot-at 60");
    EXPECT_EQ(late.code, 1);
    EXPECT_NE(late.err.find("the run ended at 5.00 game seconds, before --screenshot-at 60.00"),
              std::string::npos)
        << late.err;
    EXPECT_NE(late.out.find("pel: 300 frames"), std::string::npos) << late.out;
    EXPECT_FALSE(fs::exists(dir_ / "s.png"));
    // The report still says what was played: nothing finished in 5 seconds.
    auto r = ReadJson(dir_ / "r.json");
    ASSERT_TRUE(r.is_object());
    EXPECT_TRUE(r["levels"].empty());

    Outcome frames = Pel("--headless --autoplay --levels 2 --frames 120 --seed 7 --data-dir e");
    EXPECT_EQ(frames.code, 0) << frames.err;
    EXPECT_NE(frames.out.find("pel: 120 frames, 2.00 game seconds"), std::string::npos) << frames.out;
}

}  // namespace
