#pragma once
// The FFmpeg functions the video code calls, taken from the libraries when a video is first
// opened or a recording starts, not linked into the program: FFmpeg and the ninety libraries
// it pulls in (codecs, TLS, SVG, ...) held about 15 MB of resident pages in every run, and
// most runs neither play nor record a video.

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace engine::ffmpeg {

// clang-format off
#define PEL_FFMPEG_FUNCTIONS(X)                                                                     \
    X(av_dict_free) X(av_dict_set) X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free)      \
    X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_move_ref) X(av_frame_unref)       \
    X(av_get_pix_fmt_name) X(av_guess_frame_rate) X(av_interleaved_write_frame)                   \
    X(av_log_set_level) X(av_opt_set) X(av_packet_alloc) X(av_packet_free)                        \
    X(av_packet_rescale_ts) X(av_packet_unref) X(av_read_frame) X(av_seek_frame) X(av_strerror)   \
    X(av_write_trailer) X(avcodec_alloc_context3) X(avcodec_find_encoder)                         \
    X(avcodec_find_encoder_by_name) X(avcodec_flush_buffers) X(avcodec_free_context)              \
    X(avcodec_open2) X(avcodec_parameters_from_context) X(avcodec_parameters_to_context)          \
    X(avcodec_receive_frame) X(avcodec_receive_packet) X(avcodec_send_frame)                      \
    X(avcodec_send_packet) X(avformat_alloc_output_context2) X(avformat_close_input)              \
    X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream)                  \
    X(avformat_open_input) X(avformat_write_header) X(avio_closep) X(avio_open)                   \
    X(sws_freeContext) X(sws_getCachedContext) X(sws_getContext) X(sws_scale)
// clang-format on

struct Api {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the argument names the member it declares
#define PEL_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    PEL_FFMPEG_FUNCTIONS(PEL_FFMPEG_POINTER)
#undef PEL_FFMPEG_POINTER
};

// Loads the libraries and their functions once for the process. False, with a message that
// names the missing library or function, when FFmpeg cannot be used (and on every later call).
bool Load(std::string& error);
// The functions; only after Load returned true.
const Api& Functions();
// FFmpeg's text for one of its error codes (only after Load returned true).
std::string ErrorText(int code);

}  // namespace engine::ffmpeg
