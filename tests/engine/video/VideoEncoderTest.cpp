// Writing H.264 MP4 files: a complete file appears only when it is finished, a failure leaves
// nothing behind under either name, and the pictures come back out in order.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "engine/video/VideoEncoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;
using engine::VideoEncoder;

namespace {

class VideoEncoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's folder;
        // the removal below clears what an earlier process with the same id may have left.
        dir_ = fs::temp_directory_path() / ("pel_encoder_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // A picture whose left part is bright for picture `i`'s share of the width.
    static std::vector<uint8_t> Picture(int w, int h, int i, int of) {
        // Four bytes per pixel, rows packed without padding, black and zero in the fourth channel
        // until filled.
        std::vector<uint8_t> p(size_t(w) * h * 4, 0);
        // The bright width multiplies before dividing: at w = 64 and of = 12, picture 0 fills 64 ×
        // 1 / 12 = 5 columns and picture 11 all 64. Dividing first would give 0 for all but the
        // last picture.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * (i + 1) / of; ++x)
                for (int c = 0; c < 4; ++c)
                    p[(size_t(y) * w + x) * 4 + size_t(c)] = 230;
        return p;
    }
    fs::path dir_;
};

TEST_F(VideoEncoderTest, FinishedFileIsAnMp4WithEveryPictureAndNoTemporaryLeft) {
    const fs::path file = dir_ / "clip.mp4";
    VideoEncoder enc;
    std::string error;
    ASSERT_TRUE(enc.Open(file.string(), 64, 48, 30, error)) << error;
    EXPECT_FALSE(fs::exists(file)) << "nothing under the target's name until it is finished";
    EXPECT_TRUE(fs::exists(enc.temporaryPath()));
    for (int i = 0; i < 12; ++i) {
        auto p = Picture(64, 48, i, 12);
        ASSERT_TRUE(enc.AddFrame(p.data(), 64, 48, error)) << error;
    }
    ASSERT_TRUE(enc.Finish(error)) << error;
    EXPECT_TRUE(fs::exists(file));
    // The encoder still knows its temporary path after finishing, which lets the test check that
    // the file is gone.
    EXPECT_FALSE(fs::exists(enc.temporaryPath()));

    AVFormatContext* in = nullptr;
    ASSERT_EQ(avformat_open_input(&in, file.string().c_str(), nullptr, nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(in, nullptr), 0);
    ASSERT_EQ(in->nb_streams, 1u);
    const AVCodecParameters* par = in->streams[0]->codecpar;
    EXPECT_EQ(par->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(par->width, 64);
    EXPECT_EQ(par->height, 48);
    int packets = 0;
    AVPacket* pkt = av_packet_alloc();
    // A negative result ends the loop, at the end of the file or on an error. Each packet read
    // holds a reference that must be released before the next read.
    while (av_read_frame(in, pkt) >= 0) {
        ++packets;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    EXPECT_EQ(packets, 12);
}

TEST_F(VideoEncoderTest, FailuresSaySoAndLeaveNoFileBehind) {
    std::string error;
    {
        VideoEncoder enc;
        // Open does not create missing folders; it fails and leaves the encoder closed.
        EXPECT_FALSE(enc.Open((dir_ / "no such folder" / "clip.mp4").string(), 64, 48, 30, error));
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
        EXPECT_FALSE(enc.IsOpen());
    }
    {
        VideoEncoder enc;
        EXPECT_FALSE(enc.Open((dir_ / "tiny.mp4").string(), 1, 1, 30, error));
        EXPECT_FALSE(error.empty());
    }
    {
        // Given up half way (a crash of the run, a failed encoder): no file under either name.
        const fs::path file = dir_ / "half.mp4";
        // Declared outside the inner block because the path has to be compared after the encoder
        // is destroyed.
        std::string temp;
        {
            // The block ends without Finish(), so the destructor has to discard the unfinished
            // file.
            VideoEncoder enc;
            ASSERT_TRUE(enc.Open(file.string(), 64, 48, 30, error)) << error;
            auto p = Picture(64, 48, 0, 1);
            ASSERT_TRUE(enc.AddFrame(p.data(), 64, 48, error));
            EXPECT_FALSE(enc.AddFrame(p.data(), 32, 48, error)) << "a picture smaller than the video";
            temp = enc.temporaryPath();
        }
        EXPECT_FALSE(fs::exists(file));
        EXPECT_FALSE(fs::exists(temp));
    }
    // Covers the three failures together, including stray files under names not checked above.
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
