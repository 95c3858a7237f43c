/*
 * Encodes pictures as H.264 into an MP4 file and records the running game through that encoder.
 * VideoEncoder keeps its FFmpeg objects in a State: Open builds it, AddFrame converts and sends
 * one picture, Finish flushes, writes the trailer and renames the temporary file, and Abort drops
 * state and file. FrameRecorder registers itself as an engine system, so a Draw that is due
 * renders the scene, reads the pixels back and calls AddFrame. Its first failure is kept in
 * failure_, stops the recording and is reported by Finish.
 */
#include "engine/video/VideoEncoder.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "engine/video/FFmpeg.h"

namespace engine {

namespace {
// FFmpeg's functions, loaded before the first file is opened (FFmpeg.h).
const ffmpeg::Api& ff() { return ffmpeg::Functions(); }
}  // namespace

struct VideoEncoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Owned by format, so the destructor does not free it.
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    int width = 0, height = 0;
    bool headerWritten = false;

    // Also runs for a half-built state when Open gives up early; the FFmpeg free functions used
    // here accept null. The file is closed separately because avformat_free_context does not close
    // pb.
    ~State() {
        ff().sws_freeContext(scale);
        ff().av_packet_free(&packet);
        ff().av_frame_free(&frame);
        ff().avcodec_free_context(&codec);
        if (format) {
            if (format->pb) ff().avio_closep(&format->pb);
            ff().avformat_free_context(format);
        }
    }

    // Sends `f` (null: flush) and writes every packet the encoder gives back.
    bool Encode(AVFrame* f, std::string& error) {
        int r = ff().avcodec_send_frame(codec, f);
        if (r < 0) {
            error = "the H.264 encoder refused a picture: " + ffmpeg::ErrorText(r);
            return false;
        }
        // One picture may yield no packet or several. EAGAIN means the encoder wants more input,
        // EOF that a flush is complete; both end the loop as success.
        for (;;) {
            r = ff().avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) {
                error = "the H.264 encoder failed: " + ffmpeg::ErrorText(r);
                return false;
            }
            // The encoder counts in 1/fps, but the muxer may choose another unit when the header
            // is written. With a stream unit of 1/15360, time 30 at 30 fps becomes 15360, still
            // one second.
            ff().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = ff().av_interleaved_write_frame(format, packet);
            ff().av_packet_unref(packet);
            if (r < 0) {
                error = "writing the video failed: " + ffmpeg::ErrorText(r);
                return false;
            }
        }
    }
};

VideoEncoder::VideoEncoder() = default;

VideoEncoder::~VideoEncoder() { Abort(); }

bool VideoEncoder::IsOpen() const { return s_ != nullptr; }

bool VideoEncoder::Open(const std::string& path, int width, int height, int fps, std::string& error) {
    // Must come before tempPath_ is overwritten, since Abort removes the file of that name.
    Abort();
    if (!ffmpeg::Load(error)) return false;
    // The encoder reports its failures itself; the library's own lines (the codec's settings
    // and statistics) would only break up the progress line on stderr.
    static std::once_flag quiet;
    std::call_once(quiet, [] { ff().av_log_set_level(AV_LOG_ERROR); });
    // Clears the lowest bit, so 1281 becomes 1280: YUV420P stores colour at half size in both
    // directions and needs even sides.
    width &= ~1;
    height &= ~1;
    if (width < 2 || height < 2 || fps < 1) {
        error = "the picture size or rate is not usable for a video";
        return false;
    }
    namespace fs = std::filesystem;
    fs::path target(path);
    // "clips/run.mp4" gives "clips/.run.mp4.part"; staying in the same directory lets Finish put
    // the file in place with a plain rename.
    fs::path temp = target.parent_path() / fmt::format(".{}.part", target.filename().string());
    path_ = path;
    tempPath_ = temp.string();
    frames_ = 0;

    // Held locally until everything has worked, so an early return frees it and leaves the encoder
    // closed.
    auto s = std::make_unique<State>();
    s->width = width;
    s->height = height;
    // The format is named outright because the ".part" ending would not tell FFmpeg which one to
    // use.
    int r = ff().avformat_alloc_output_context2(&s->format, nullptr, "mp4", tempPath_.c_str());
    if (r < 0 || !s->format) {
        error = "no MP4 writer: " + ffmpeg::ErrorText(r);
        return false;
    }
    const AVCodec* codec = ff().avcodec_find_encoder_by_name("libx264");
    if (!codec) codec = ff().avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        error = "this FFmpeg has no H.264 encoder";
        return false;
    }
    s->stream = ff().avformat_new_stream(s->format, nullptr);
    s->codec = ff().avcodec_alloc_context3(codec);
    s->frame = ff().av_frame_alloc();
    s->packet = ff().av_packet_alloc();
    if (!s->stream || !s->codec || !s->frame || !s->packet) {
        error = "out of memory for the video encoder";
        return false;
    }
    AVCodecContext* c = s->codec;
    c->width = width;
    c->height = height;
    // With this unit a timestamp is simply the picture's number: picture 90 at 30 fps is shown at
    // 3 s.
    c->time_base = AVRational{1, fps};
    c->framerate = AVRational{fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // A key frame at least every two seconds keeps seeking quick; without B-frames, packets leave
    // in display order.
    c->gop_size = fps * 2;
    c->max_b_frames = 0;
    // Four encoder threads: one per core (x264's own choice, 22 frame threads on 15 cores) held
    // 370 MB of pictures in flight for a 1280 × 720 recording and encoded no faster beside the
    // game's own drawing; four keep it at about 210 MB and several times real time.
    c->thread_count = 4;
    // MP4 keeps the codec's parameters in the file header rather than in the stream, and the
    // encoder must know this before it is opened.
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The results are ignored, so an encoder that lacks these options still opens, with its own
    // settings.
    ff().av_opt_set(c->priv_data, "preset", "veryfast", 0);
    ff().av_opt_set(c->priv_data, "crf", "22", 0);
    r = ff().avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        error = std::string("the H.264 encoder (") + codec->name + ") cannot start: " + ffmpeg::ErrorText(r);
        return false;
    }
    s->stream->time_base = c->time_base;
    // Copied after avcodec_open2, which is what produces the encoder's header data.
    r = ff().avcodec_parameters_from_context(s->stream->codecpar, c);
    if (r < 0) {
        error = "video stream set-up failed: " + ffmpeg::ErrorText(r);
        return false;
    }
    s->frame->format = c->pix_fmt;
    s->frame->width = width;
    s->frame->height = height;
    r = ff().av_frame_get_buffer(s->frame, 0);
    if (r < 0) {
        error = "no memory for video pictures: " + ffmpeg::ErrorText(r);
        return false;
    }
    s->scale = ff().sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s->scale) {
        error = "no colour converter for the video";
        return false;
    }
    // This creates the file on disk, so the failures above leave nothing to remove.
    r = ff().avio_open(&s->format->pb, tempPath_.c_str(), AVIO_FLAG_WRITE);
    if (r < 0) {
        error = "cannot write " + tempPath_ + ": " + ffmpeg::ErrorText(r);
        return false;
    }
    r = ff().avformat_write_header(s->format, nullptr);
    if (r < 0) {
        error = "cannot start the MP4 file: " + ffmpeg::ErrorText(r);
        // The temporary file exists by now and Abort does nothing without s_, so the state is
        // handed over first.
        s_ = std::move(s);
        Abort();
        return false;
    }
    s->headerWritten = true;
    s_ = std::move(s);
    return true;
}

bool VideoEncoder::AddFrame(const uint8_t* rgba, int width, int height, std::string& error) {
    if (!s_) {
        error = "the video is not open";
        return false;
    }
    if (width < s_->width || height < s_->height || !rgba) {
        error = "a picture is smaller than the video";
        return false;
    }
    // The encoder may still hold the previous picture's buffer; in that case this gives the frame
    // a new one instead of overwriting it.
    int r = ff().av_frame_make_writable(s_->frame);
    if (r < 0) {
        error = "no video picture to write into: " + ffmpeg::ErrorText(r);
        return false;
    }
    // Rows are stored bottom up: start at the top row and walk down.
    const int stride = width * 4;
    // The stride follows the given picture, the row count the video. For a 4 × 2 video from a
    // picture 4 wide, the stride is 16: reading starts at byte 16 and steps back to byte 0.
    const uint8_t* top = rgba + size_t(s_->height - 1) * size_t(stride);
    const uint8_t* planes[1] = {top};
    const int strides[1] = {-stride};
    ff().sws_scale(s_->scale, planes, strides, 0, s_->height, s_->frame->data, s_->frame->linesize);
    // frames_ grows only after a successful Encode, so it is both the count so far and the next
    // timestamp.
    s_->frame->pts = frames_;
    if (!s_->Encode(s_->frame, error)) return false;
    ++frames_;
    return true;
}

bool VideoEncoder::Finish(std::string& error) {
    if (!s_) {
        error = "the video is not open";
        return false;
    }
    // Pictures still held in the encoder must be written before the trailer, which completes the
    // file's index.
    bool ok = s_->Encode(nullptr, error);
    if (ok) {
        int r = ff().av_write_trailer(s_->format);
        if (r < 0) {
            error = "cannot complete the MP4 file: " + ffmpeg::ErrorText(r);
            ok = false;
        }
    }
    // Closed here rather than in ~State so that a late write error is seen; avio_closep nulls pb,
    // so it is not closed twice.
    if (ok && s_->format->pb) {
        int r = ff().avio_closep(&s_->format->pb);
        if (r < 0) {
            error = "cannot close " + tempPath_ + ": " + ffmpeg::ErrorText(r);
            ok = false;
        }
    }
    if (!ok) {
        Abort();
        return false;
    }
    s_.reset();
    std::error_code ec;
    std::filesystem::rename(tempPath_, path_, ec);
    if (ec) {
        error = "cannot rename " + tempPath_ + " to " + path_ + ": " + ec.message();
        // This reuses ec, so the message above has to be built first.
        std::filesystem::remove(tempPath_, ec);
        return false;
    }
    return true;
}

void VideoEncoder::Abort() {
    if (!s_) return;
    // Closes the file before it is removed.
    s_.reset();
    std::error_code ec;
    std::filesystem::remove(tempPath_, ec);
}

// ---------------------------------------------------------------------------------------

FrameRecorder::FrameRecorder() = default;

FrameRecorder::~FrameRecorder() {
    // The engine holds a plain pointer to this object, which must not outlive it.
    if (added_) Engine::Instance().RemoveSystem(this);
}

bool FrameRecorder::Start(const std::string& path, int width, int height, int fps, std::string& error) {
    renderer_ = Renderer::CreateOffscreen(width, height);
    if (!renderer_) {
        error = "no offscreen GL context to draw the video with";
        return false;
    }
    if (!encoder_.Open(path, width, height, fps, error)) return false;
    // Keeps the requested size even when odd; AddFrame takes the part it needs.
    picture_ = std::make_unique<Texture2D>(width, height);
    path_ = path;
    fps_ = fps;
    // Makes the first Draw due at once.
    nextAt_ = Time::unscaledTime();
    // Reached only when all else succeeded, so a failed Start never gets a Draw.
    Engine::Instance().AddSystem(this);
    added_ = true;
    return true;
}

int64_t FrameRecorder::frames() const { return encoder_.frames(); }

void FrameRecorder::Draw() {
    if (!failure_.empty() || !encoder_.IsOpen()) return;
    // Frames of the recording fall on multiples of 1/fps; a game frame that passes one or
    // more of them is drawn once (a frame rate below the recording's repeats nothing).
    const double now = Time::unscaledTime();
    if (now + 1e-6 < nextAt_) return;
    // At 30 fps, a frame at 0 s followed by one at 0.1 s passes 0.033, 0.067 and 0.1, draws once
    // and is next due at 0.133. The slack absorbs rounding in the repeated sum.
    while (nextAt_ <= now + 1e-6)
        nextAt_ += 1.0 / fps_;
    renderer_->RenderFrame();
    if (!renderer_->ReadPixels(*picture_)) {
        failure_ = "cannot read the drawn picture back";
    } else if (!encoder_.AddFrame(picture_->rawData().data(), picture_->width(), picture_->height(),
                                  failure_)) {
        // An empty failure_ means all is well, so it must get some text here.
        if (failure_.empty()) failure_ = "the encoder failed";
    }
    if (!failure_.empty()) {
        encoder_.Abort();
        Log::Errorf("Recording: {}", failure_);
        return;
    }
    // Once per second of video; the carriage return rewrites the same line.
    if (encoder_.frames() % fps_ == 0)
        std::fprintf(stderr, "\rrecording %s: %lld frames, %.0f s", path_.c_str(),
                     static_cast<long long>(encoder_.frames()), double(encoder_.frames()) / fps_);
}

bool FrameRecorder::Finish(std::string& error) {
    // Leaves the engine first, so no further Draw can reach the encoder.
    if (added_) {
        Engine::Instance().RemoveSystem(this);
        added_ = false;
    }
    // Draw has already aborted the encoder and removed its file in this case.
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    const long long n = static_cast<long long>(encoder_.frames());
    if (!encoder_.Finish(error)) return false;
    std::fprintf(stderr, "\rrecording %s: %lld frames, %.1f s, done\n", path_.c_str(), n, double(n) / fps_);
    return true;
}

}  // namespace engine
