#include "engine/video/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/core/Time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "engine/video/FFmpeg.h"

namespace engine {

namespace {
// FFmpeg's functions, loaded before the first file is opened (FFmpeg.h).
const ffmpeg::Api& ff() { return ffmpeg::Functions(); }
}  // namespace

PEL_REGISTER_TYPE(VideoPlayer, "VideoPlayer");

namespace {

// Slack for comparing presentation times with the playback clock, which sums frame deltas.
constexpr double kTimeEpsilon = 1e-6;

// Container formats a cached video may be in. Formats that name other files (playlists,
// concatenation lists, image sequences) are left out so a file can make the player read
// nothing but itself.
constexpr const char* kFormatWhitelist = "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,ogg,flv,mpegts,mpeg,ivf";

}  // namespace

// The open file and its decoder. Two frames: the one shown and the next one, decoded ahead so
// its presentation time can be compared with the clock.
struct VideoPlayer::Decoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* shown = nullptr;
    AVFrame* next = nullptr;
    SwsContext* sws = nullptr;
    int stream = -1;
    double timeBase = 0;      // seconds per timestamp unit
    double frameSeconds = 0;  // length of one frame
    double origin = NAN;      // presentation time of the first frame, subtracted from all
    double nextPts = 0;       // of `next`, from the first frame
    double lastPts = -1;      // of the newest frame taken from the decoder
    bool hasNext = false;
    bool inputEnded = false;  // the end of the file was sent to the decoder
    bool drained = false;     // the decoder gave its last frame
    int width = 0, height = 0;

    ~Decoder() {
        ff().sws_freeContext(sws);
        ff().av_frame_free(&shown);
        ff().av_frame_free(&next);
        ff().av_packet_free(&packet);
        ff().avcodec_free_context(&codec);
        ff().avformat_close_input(&format);
    }

    // Opens the file; "" on success, else the reason.
    std::string Open(const std::string& path) {
        // The player reports failures itself, with the file named; the library's own lines
        // would only repeat them on stderr.
        static std::once_flag quiet;
        std::call_once(quiet, [] { ff().av_log_set_level(AV_LOG_FATAL); });
        AVDictionary* options = nullptr;
        ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
        ff().av_dict_set(&options, "format_whitelist", kFormatWhitelist, 0);
        // "file:" keeps a path with a colon from being read as another protocol.
        std::string location = "file:" + path;
        int rc = ff().avformat_open_input(&format, location.c_str(), nullptr, &options);
        ff().av_dict_free(&options);
        if (rc < 0) return "cannot open \"" + path + "\": " + ffmpeg::ErrorText(rc);
        if ((rc = ff().avformat_find_stream_info(format, nullptr)) < 0)
            return "cannot read the streams of \"" + path + "\": " + ffmpeg::ErrorText(rc);
        const AVCodec* decoder = nullptr;
        stream = ff().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (stream < 0 || !decoder) return "\"" + path + "\" has no video stream that can be decoded";
        AVStream* s = format->streams[stream];
        codec = ff().avcodec_alloc_context3(decoder);
        if (!codec) return "out of memory";
        if ((rc = ff().avcodec_parameters_to_context(codec, s->codecpar)) < 0)
            return "bad codec parameters in \"" + path + "\": " + ffmpeg::ErrorText(rc);
        codec->thread_count = 1;  // the same frames in the same order on every run
        if ((rc = ff().avcodec_open2(codec, decoder, nullptr)) < 0)
            return "cannot open the decoder for \"" + path + "\": " + ffmpeg::ErrorText(rc);
        timeBase = av_q2d(s->time_base);
        AVRational rate = ff().av_guess_frame_rate(format, s, nullptr);
        double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        frameSeconds = fps > 0 ? 1.0 / fps : 1.0 / 30.0;
        packet = ff().av_packet_alloc();
        shown = ff().av_frame_alloc();
        next = ff().av_frame_alloc();
        if (!packet || !shown || !next) return "out of memory";
        return {};
    }

    // Takes the next frame from the decoder into `next`; false at the end (or on an error,
    // which is logged and ends the video there).
    bool DecodeNext(const std::string& path) {
        for (;;) {
            int rc = ff().avcodec_receive_frame(codec, next);
            if (rc == 0) {
                int64_t ts = next->best_effort_timestamp;
                double pts = ts == AV_NOPTS_VALUE ? lastPts + frameSeconds : ts * timeBase;
                if (std::isnan(origin)) origin = pts;
                pts -= origin;
                // Never step back in time: a stream with bad timestamps still plays forward.
                if (lastPts >= 0 && pts < lastPts) pts = lastPts;
                nextPts = pts;
                lastPts = pts;
                return true;
            }
            if (rc == AVERROR_EOF) {
                drained = true;
                return false;
            }
            if (rc != AVERROR(EAGAIN)) {
                Log::Errorf("VideoPlayer: decoding \"{}\" failed: {}", path, ffmpeg::ErrorText(rc));
                drained = true;
                return false;
            }
            if (inputEnded) {  // the decoder wants input it cannot get
                drained = true;
                return false;
            }
            rc = ff().av_read_frame(format, packet);
            if (rc < 0) {
                if (rc != AVERROR_EOF)
                    Log::Warning("VideoPlayer: reading \"" + path + "\" stopped: " + ffmpeg::ErrorText(rc));
                ff().avcodec_send_packet(codec, nullptr);
                inputEnded = true;
                continue;
            }
            if (packet->stream_index == stream) {
                rc = ff().avcodec_send_packet(codec, packet);
                if (rc < 0 && rc != AVERROR(EAGAIN))
                    Log::Warning("VideoPlayer: a packet of \"" + path +
                                 "\" was skipped: " + ffmpeg::ErrorText(rc));
            }
            ff().av_packet_unref(packet);
        }
    }

    // Back to the first frame; false when the file cannot seek.
    bool Rewind() {
        AVStream* s = format->streams[stream];
        int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        if (ff().av_seek_frame(format, stream, start, AVSEEK_FLAG_BACKWARD) < 0) return false;
        ff().avcodec_flush_buffers(codec);
        ff().av_frame_unref(next);
        hasNext = false;
        inputEnded = false;
        drained = false;
        lastPts = -1;
        return true;
    }

    // When the last frame has been shown for its length.
    double EndTime() const { return std::max(lastPts, 0.0) + frameSeconds; }
};

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

std::string VideoPlayer::LocalPathOf(const std::string& url) {
    if (url.empty()) return {};
    constexpr std::string_view kFile = "file://";
    if (url.compare(0, kFile.size(), kFile) == 0) return url.substr(kFile.size());
    if (url.find("://") != std::string::npos) return {};
    return url;
}

bool VideoPlayer::isPrepared() const { return decoder_ != nullptr; }

double VideoPlayer::length() const {
    if (!decoder_) return 0;
    AVStream* s = decoder_->format->streams[decoder_->stream];
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return s->duration * decoder_->timeBase;
    if (decoder_->format->duration > 0) return double(decoder_->format->duration) / AV_TIME_BASE;
    return 0;
}

double VideoPlayer::frameRate() const { return decoder_ ? 1.0 / decoder_->frameSeconds : 0; }
int VideoPlayer::width() const { return decoder_ ? decoder_->codec->width : 0; }
int VideoPlayer::height() const { return decoder_ ? decoder_->codec->height : 0; }

std::shared_ptr<RenderTexture> VideoPlayer::texture() const {
    return targetTexture ? targetTexture : ownTexture_;
}

void VideoPlayer::Fail(std::string message) {
    Log::Error("VideoPlayer: " + message);
    Close();
    isPreparePending_ = false;
    pendingError_ = std::move(message);
}

void VideoPlayer::Close() {
    decoder_.reset();
    openedUrl_.clear();
    isPlaying_ = false;
    isAtEnd_ = false;
    time_ = 0;
    frame_ = -1;
}

void VideoPlayer::Prepare() {
    if (decoder_ && openedUrl_ == url) return;
    Close();
    std::string path = LocalPathOf(url);
    if (path.empty()) {
        Fail(url.empty() ? std::string("no file to play (the url is empty)")
                         : "only local files can be played; refusing \"" + url + "\"");
        return;
    }
    if (std::string error; !ffmpeg::Load(error)) {
        Fail("cannot play \"" + path + "\": " + error);
        return;
    }
    auto decoder = std::make_unique<Decoder>();
    if (std::string error = decoder->Open(path); !error.empty()) {
        Fail(std::move(error));
        return;
    }
    if (!decoder->DecodeNext(path)) {
        Fail("\"" + path + "\" has no video frames");
        return;
    }
    decoder->hasNext = true;
    decoder->width = decoder->codec->width;
    decoder->height = decoder->codec->height;
    decoder_ = std::move(decoder);
    openedUrl_ = url;
    if (!targetTexture) {
        int w = std::max(1, decoder_->width), h = std::max(1, decoder_->height);
        if (!ownTexture_) {
            ownTexture_ = std::make_shared<RenderTexture>(w, h, 0);
            ownTexture_->name = "VideoPlayer";
            ownTexture_->wrapMode = TextureWrapMode::Clamp;
        } else if (ownTexture_->width() != w || ownTexture_->height() != h) {
            ownTexture_->Resize(w, h);
        }
    }
    // The first frame is due at time 0: show it now.
    time_ = 0;
    Advance(0);
    pendingError_.clear();
    isPreparePending_ = true;
}

void VideoPlayer::Play() {
    Prepare();
    if (!decoder_) return;
    if (isAtEnd_) {
        if (decoder_->Rewind()) {
            time_ = 0;
            frame_ = -1;
            isAtEnd_ = false;
            Advance(0);
        } else {  // a file that cannot seek is opened again
            Close();
            Prepare();
            if (!decoder_) return;
        }
    }
    isPlaying_ = true;
}

void VideoPlayer::Pause() { isPlaying_ = false; }

void VideoPlayer::Stop() {
    Close();
    isPreparePending_ = false;
}

void VideoPlayer::OnEnable() {
    if (playOnAwake && !url.empty()) Play();
}

void VideoPlayer::OnDisable() { Stop(); }

void VideoPlayer::OnDestroy() { Stop(); }

void VideoPlayer::Update() {
    if (!pendingError_.empty()) {
        std::string message = std::move(pendingError_);
        pendingError_.clear();
        errorReceived.Invoke(this, message);
        return;  // the handler may have changed anything
    }
    if (isPreparePending_) {
        isPreparePending_ = false;
        prepareCompleted.Invoke(this);
        return;  // playback starts counting from the next frame
    }
    if (!decoder_ || !isPlaying_) return;
    float dt =
        timeUpdateMode == VideoTimeUpdateMode::GameTime ? Time::deltaTime() : Time::unscaledDeltaTime();
    double step = double(dt) * std::max(0.0f, playbackSpeed);
    if (Advance(step)) loopPointReached.Invoke(this);
}

bool VideoPlayer::Advance(double seconds) {
    Decoder& d = *decoder_;
    const std::string& path = openedUrl_;
    time_ += seconds;
    bool changed = false, ended = false;
    for (;;) {
        if (!d.hasNext && !d.drained) d.hasNext = d.DecodeNext(path);
        if (d.hasNext) {
            if (d.nextPts > time_ + kTimeEpsilon) break;
            ff().av_frame_unref(d.shown);
            ff().av_frame_move_ref(d.shown, d.next);
            d.hasNext = false;
            ++frame_;
            changed = true;
            continue;
        }
        double end = d.EndTime();
        if (time_ + kTimeEpsilon < end) break;
        ended = true;
        if (!isLooping) {
            time_ = end;
            isPlaying_ = false;
            isAtEnd_ = true;
            break;
        }
        if (!d.Rewind()) {
            Log::Warning("VideoPlayer: \"" + path + "\" cannot seek back to its start; it stops");
            time_ = end;
            isPlaying_ = false;
            isAtEnd_ = true;
            break;
        }
        time_ = std::fmod(time_ - end, end);
        frame_ = -1;
    }
    if (changed) ShowFrame();
    return ended;
}

void VideoPlayer::ShowFrame() {
    Decoder& d = *decoder_;
    AVFrame* f = d.shown;
    RenderTexture* tex = texture().get();
    if (!tex || f->width <= 0 || f->height <= 0) return;
    const int w = tex->width(), h = tex->height();
    d.sws = ff().sws_getCachedContext(d.sws, f->width, f->height, AVPixelFormat(f->format), w, h,
                                      AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!d.sws) {
        Log::Errorf("VideoPlayer: cannot convert frames of \"{}\" ({}) to RGBA", openedUrl_,
                    ff().av_get_pix_fmt_name(AVPixelFormat(f->format))
                        ? ff().av_get_pix_fmt_name(AVPixelFormat(f->format))
                        : "unknown");
        return;
    }
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (tex->cpuPixels.size() != bytes) tex->cpuPixels.assign(bytes, 0);
    // Textures hold rows bottom up: write the first row of the frame at the end of the buffer.
    const int stride = w * 4;
    uint8_t* dst[4] = {tex->cpuPixels.data() + size_t(h - 1) * stride, nullptr, nullptr, nullptr};
    int dstStride[4] = {-stride, 0, 0, 0};
    ff().sws_scale(d.sws, f->data, f->linesize, 0, f->height, dst, dstStride);
    tex->MarkChanged();
}

}  // namespace engine
