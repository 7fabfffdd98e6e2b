// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmartCut.h"

#include "ClipCheck.h"
#include "CutPlan.h"
#include "FfmpegRunner.h"
#include "LibavHandles.h"
#include "NalUnits.h"
#include "SectionCopy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

double Now()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Progress of the whole section as "time=<seconds> ", never going back. The program reads only
// the first "time" of each piece of output it receives, so the final report follows the one
// before by a short gap.
class Progress
{
public:
    void Report(double seconds, bool final = false)
    {
        if (seconds < m_last && !final) {
            return;
        }
        seconds = std::max(seconds, m_last);
        const double now = Now();
        if (!final && now - m_lastAt < 0.05) {
            return; // the copy reports once per packet; a few reports a second are enough
        }
        if (final) {
            const double wait = m_lastAt + 0.02 - now;
            if (wait > 0) {
                const timespec pause{0, long(wait * 1e9)};
                ::nanosleep(&pause, nullptr);
            }
        }
        m_last = seconds;
        m_lastAt = Now();
        char text[64];
        std::snprintf(text, sizeof text, "time=%.6f \n", seconds);
        WriteAll(STDOUT_FILENO, text);
    }

    double Last() const { return m_last; }

private:
    double m_last = 0.0;
    double m_lastAt = 0.0;
};

// Runs one step with FFmpeg, with machine-readable progress on descriptor 3, and hands each
// reported output time, in seconds, to onTime. Returns FFmpeg's run; a step whose output was
// not written to its end, or is missing or empty, has its status set to 1.
FfmpegRun RunStep(const std::string& ffmpeg, const std::vector<std::string>& options,
                  const std::function<void(double)>& onTime, double wanted = 0)
{
    std::vector<std::string> command{ffmpeg,    "-nostdin",  "-nostats", "-loglevel",
                                     "warning", "-progress", "pipe:3",   "-y"};
    command.insert(command.end(), options.begin(), options.end());
    FfmpegRun run =
        RunFfmpeg(command, [&](long long outTimeUs, bool) { onTime(double(outTimeUs) / 1e6); });
    std::string output = options.back();
    if (output.rfind("file:", 0) == 0) {
        output.erase(0, 5);
    }
    run.status = CheckClip(run, output, wanted);
    return run;
}

std::string Number(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

using lav::Input;
using lav::Packet;

Input OpenInput(const std::string& path, std::string& error)
{
    AVFormatContext* raw = avformat_alloc_context();
    // Program streams leave out the showing time of most pictures; the demuxer fills it in.
    raw->flags |= AVFMT_FLAG_GENPTS;
    int rc = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr);
    if (rc < 0) {
        error = path + ": " + lav::Error(rc);
        return nullptr;
    }
    Input input(raw);
    rc = avformat_find_stream_info(raw, nullptr);
    if (rc < 0) {
        error = path + ": " + lav::Error(rc);
        return nullptr;
    }
    return input;
}

// The video packets from the key frame at or before `from` onwards, in decoding order: every
// frame that shows before `to`, the group of the first key frame showing at or after `to` with
// its leading pictures, and the key frame after that group (or all, to the end of the stream).
bool ScanVideo(AVFormatContext* in, int video, int64_t from, int64_t to,
               std::vector<cut::PlanFrame>& frames)
{
    // Only the video's packets are read: the demuxer skips the others.
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (int(i) != video) {
            in->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    SeekBefore(in, video, from);
    Packet pkt(av_packet_alloc());
    bool closing = false;
    while (!StopRequested() && av_read_frame(in, pkt.get()) >= 0) {
        if (pkt->stream_index != video) {
            av_packet_unref(pkt.get());
            continue;
        }
        cut::PlanFrame f;
        f.pts = pkt->pts;
        f.dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        f.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(pkt.get());
        if (f.pts == AV_NOPTS_VALUE) {
            return false; // timestamps this scan cannot place
        }
        if (frames.empty() && !f.key) {
            continue;
        }
        frames.push_back(f);
        if (f.key && closing) {
            break;
        }
        closing = closing || (f.key && f.pts >= to);
    }
    return !frames.empty();
}

// Makes the clean random access pictures (CRA) of an HEVC packet broken link access pictures
// (BLA): a copy that starts on one drops its leading pictures, and the decoder, told so, starts
// a new sequence there instead of counting the picture order on from the part before.
void CraToBla(AVPacket* pkt, const AVCodecParameters* par)
{
    if (par->codec_id != AV_CODEC_ID_HEVC || av_packet_make_writable(pkt) < 0) {
        return;
    }
    uint8_t* data = pkt->data;
    const size_t size = size_t(pkt->size);
    auto rewrite = [](uint8_t* header) {
        const int type = (header[0] >> 1) & 0x3f;
        if (type == 21) {                                        // CRA_NUT
            header[0] = uint8_t((header[0] & 0x81) | (16 << 1)); // BLA_W_LP
        }
        return true;
    };
    const size_t lengthSize =
        par->extradata_size > 22 && par->extradata[0] == 1 ? size_t(par->extradata[21] & 3) + 1 : 0;
    ForEachNalUnit(data, size, lengthSize, rewrite);
}

// Copies the video packets from the key frame showing at `fromPts` up to (without) the key frame
// showing at `toPts` (INT64_MAX: to the end) into a file of the given format.
int CopyVideo(const std::string& source, int video, int64_t fromPts, int64_t toPts,
              const std::string& path, const char* format,
              const std::function<void(int64_t)>& onPts)
{
    std::string error;
    Input in = OpenInput(source, error);
    if (!in) {
        Say(error);
        return 1;
    }
    AVStream* ist = in->streams[video];
    lav::Output output;
    int rc = avformat_alloc_output_context2(&output.c, nullptr, format, path.c_str());
    if (rc < 0) {
        Say(path + ": " + lav::Error(rc));
        return 1;
    }
    AVFormatContext* out = output.c;
    AVStream* ost = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(ost->codecpar, ist->codecpar);
    ost->codecpar->codec_tag = 0;
    ost->time_base = ist->time_base;
    ost->avg_frame_rate = ist->avg_frame_rate;
    ost->r_frame_rate = ist->r_frame_rate;
    ost->sample_aspect_ratio = ist->sample_aspect_ratio;
    if ((rc = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0 ||
        (rc = avformat_write_header(out, nullptr)) < 0) {
        Say(path + ": " + lav::Error(rc));
        return 1;
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (int(i) != video) {
            in->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    SeekBefore(in.get(), video, fromPts);
    Packet pkt(av_packet_alloc());
    Packet keyFrame(av_packet_alloc()); // the first, held until the frame kept after it is read
    bool held = false;
    bool started = false;
    bool droppedLeading = false;
    auto write = [&](AVPacket* p) {
        p->stream_index = 0;
        p->pos = -1;
        av_packet_rescale_ts(p, ist->time_base, ost->time_base);
        const int written = av_interleaved_write_frame(out, p);
        if (written < 0) {
            Say(path + ": " + lav::Error(written));
        }
        return written >= 0;
    };
    while (!StopRequested() && (rc = av_read_frame(in.get(), pkt.get())) >= 0) {
        const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        if (pkt->stream_index != video || (!started && !(key && pkt->pts == fromPts))) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (started && key && pkt->pts == toPts) {
            av_packet_unref(pkt.get());
            break;
        }
        if (started && pkt->pts != AV_NOPTS_VALUE && pkt->pts < fromPts) {
            // A leading picture of an open group: it refers to frames before the copy and
            // shows before its key frame, so it belongs to (and is rebuilt with) the part before.
            droppedLeading = true;
            av_packet_unref(pkt.get());
            continue;
        }
        onPts(pkt->pts);
        if (!started) {
            started = true;
            CraToBla(pkt.get(), ist->codecpar);
            if (!CarriesHeaders(pkt.get(), ist->codecpar)) {
                PrependHeaders(pkt.get(), ist->codecpar);
            }
            av_packet_move_ref(keyFrame.get(), pkt.get());
            held = true;
            continue;
        }
        if (held) {
            // The key frame decodes just before the first frame kept after it: the decoding
            // times of its dropped leading pictures are given up, so that the part before, which
            // shows up to the key frame, also decodes before it.
            if (droppedLeading && pkt->dts != AV_NOPTS_VALUE && keyFrame->dts != AV_NOPTS_VALUE &&
                keyFrame->pts != AV_NOPTS_VALUE) {
                keyFrame->dts = std::max(keyFrame->dts, std::min(keyFrame->pts, pkt->dts - 1));
            }
            held = false;
            if (!write(keyFrame.get())) {
                return 1;
            }
        }
        if (!write(pkt.get())) {
            return 1;
        }
    }
    if (held && !write(keyFrame.get())) {
        return 1;
    }
    if (rc < 0 && rc != AVERROR_EOF) {
        Say(source + ": " + lav::Error(rc));
        return 1;
    }
    if ((rc = av_write_trailer(out)) < 0) {
        Say(path + ": " + lav::Error(rc));
        return 1;
    }
    if (!started) {
        Say(source + ": the key frame to copy from was not found");
        return 1;
    }
    return 0;
}

bool IsTextSubtitle(const AVStream* st)
{
    if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) {
        return false;
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get(st->codecpar->codec_id);
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB) != 0;
}

// Writes the cues of the given text subtitle streams that show between `from` and `to` (in the
// source's seconds) into a file of the clip's container, cut to that time and timed from `from`
// on: a cue that crosses a mark is kept, shortened, in the clips on both sides of it.
// `startsAt` receives the file's start time in seconds (what a reader makes its zero).
int CutTextSubtitles(const std::string& source, const std::vector<int>& streams, double from,
                     double to, const std::string& path, double& startsAt)
{
    std::string error;
    Input in = OpenInput(source, error);
    if (!in) {
        Say(error);
        return 1;
    }
    lav::Output output;
    int rc = avformat_alloc_output_context2(&output.c, nullptr, nullptr, path.c_str());
    if (rc < 0) {
        Say(path + ": " + lav::Error(rc));
        return 1;
    }
    AVFormatContext* out = output.c;
    std::vector<int> outputOf(in->nb_streams, -1);
    for (size_t k = 0; k < streams.size(); ++k) {
        const AVStream* ist = in->streams[streams[k]];
        AVStream* ost = avformat_new_stream(out, nullptr);
        if (!ost || avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0) {
            return 1;
        }
        ost->codecpar->codec_tag = 0;
        ost->time_base = ist->time_base;
        ost->disposition = ist->disposition;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        outputOf[size_t(streams[k])] = int(k);
    }
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (outputOf[i] < 0) {
            in->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    if ((rc = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0 ||
        (rc = avformat_write_header(out, nullptr)) < 0) {
        Say(path + ": " + lav::Error(rc));
        return 1;
    }
    // A cue that crosses the mark in began a while before it.
    const double lookBack = 120;
    if (from - lookBack > 0) {
        avformat_seek_file(in.get(), -1, INT64_MIN, int64_t((from - lookBack) * AV_TIME_BASE),
                           int64_t((from - lookBack) * AV_TIME_BASE), 0);
    }
    Packet pkt(av_packet_alloc());
    std::vector<int64_t> lastPts(streams.size(), -1);
    while (!StopRequested() && (rc = av_read_frame(in.get(), pkt.get())) >= 0) {
        const int o = outputOf[size_t(pkt->stream_index)];
        const AVStream* ist = in->streams[pkt->stream_index];
        const int64_t t = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (o < 0 || t == AV_NOPTS_VALUE) {
            av_packet_unref(pkt.get());
            continue;
        }
        const double tb = av_q2d(ist->time_base);
        const double begin = double(t) * tb;
        if (begin >= to) {
            av_packet_unref(pkt.get());
            if (begin > to + lookBack) {
                break;
            }
            continue;
        }
        const double end = pkt->duration > 0 ? begin + double(pkt->duration) * tb : begin;
        if (end <= from || (pkt->duration <= 0 && begin < from)) {
            av_packet_unref(pkt.get());
            continue;
        }
        const double shownFrom = std::max(begin, from);
        const double shownTo = std::min(end, to);
        AVStream* ost = out->streams[o];
        const AVRational otb = ost->time_base;
        pkt->stream_index = o;
        pkt->pos = -1;
        // Cues that all began before the start begin with it, one tick after another, as some
        // containers take no two samples at the same time.
        pkt->pts = std::max<int64_t>(std::llround((shownFrom - from) / av_q2d(otb)),
                                     lastPts[size_t(o)] + 1);
        pkt->dts = pkt->pts;
        lastPts[size_t(o)] = pkt->pts;
        pkt->duration =
            pkt->duration > 0
                ? std::max<int64_t>(1, std::llround((shownTo - shownFrom) / av_q2d(otb)))
                : 0;
        if ((rc = av_interleaved_write_frame(out, pkt.get())) < 0) {
            Say(path + ": " + lav::Error(rc));
            return 1;
        }
    }
    if (rc < 0 && rc != AVERROR_EOF) {
        Say(source + ": " + lav::Error(rc));
        return 1;
    }
    if ((rc = av_write_trailer(out)) < 0) {
        Say(path + ": " + lav::Error(rc));
        return 1;
    }
    avio_closep(&out->pb);
    Input written = OpenInput(path, error);
    if (!written) {
        Say(error);
        return 1;
    }
    startsAt =
        written->start_time != AV_NOPTS_VALUE ? double(written->start_time) / AV_TIME_BASE : 0.0;
    return 0;
}

// The x265 options that give rebuilt frames the source's HDR side data (mastering display
// and content light level), read from the stream or else from its first decoded frame; empty
// where the source has none.
std::string HdrParams(const std::string& source, int video)
{
    std::string error;
    Input in = OpenInput(source, error);
    if (!in) {
        return {};
    }
    const AVStream* st = in->streams[video];
    size_t size = 0;
    const AVMasteringDisplayMetadata* mastering =
        reinterpret_cast<const AVMasteringDisplayMetadata*>(
            av_stream_get_side_data(st, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size));
    const AVContentLightMetadata* light = reinterpret_cast<const AVContentLightMetadata*>(
        av_stream_get_side_data(st, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size));
    struct FrameFree
    {
        void operator()(AVFrame* f) const { av_frame_free(&f); }
    };
    struct ContextFree
    {
        void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    };
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVCodecContext, ContextFree> decoder;
    if (!mastering && !light) {
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!decoder || avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0 ||
            avcodec_open2(decoder.get(), codec, nullptr) < 0) {
            return {};
        }
        Packet pkt(av_packet_alloc());
        bool decoded = false;
        for (int packets = 0;
             !decoded && packets < 200 && av_read_frame(in.get(), pkt.get()) >= 0;) {
            if (pkt->stream_index == video) {
                ++packets;
                if (avcodec_send_packet(decoder.get(), pkt.get()) >= 0) {
                    decoded = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
                }
            }
            av_packet_unref(pkt.get());
        }
        if (!decoded) {
            avcodec_send_packet(decoder.get(), nullptr);
            decoded = avcodec_receive_frame(decoder.get(), frame.get()) >= 0;
        }
        if (!decoded) {
            return {};
        }
        if (const AVFrameSideData* d =
                av_frame_get_side_data(frame.get(), AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
            mastering = reinterpret_cast<const AVMasteringDisplayMetadata*>(d->data);
        }
        if (const AVFrameSideData* d =
                av_frame_get_side_data(frame.get(), AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
            light = reinterpret_cast<const AVContentLightMetadata*>(d->data);
        }
    }
    std::string params;
    if (mastering && mastering->has_primaries && mastering->has_luminance) {
        // x265 takes chromaticities in units of 0.00002 and luminances of 0.0001 cd/m2, the
        // primaries in the order green, blue, red (FFmpeg keeps red, green, blue).
        auto c = [](AVRational q) {
            return std::to_string(std::lround(av_q2d(q) * 50000));
        };
        auto l = [](AVRational q) {
            return std::to_string(std::lround(av_q2d(q) * 10000));
        };
        const auto& p = mastering->display_primaries;
        params += ":master-display=G(" + c(p[1][0]) + "," + c(p[1][1]) + ")B(" + c(p[2][0]) + "," +
                  c(p[2][1]) + ")R(" + c(p[0][0]) + "," + c(p[0][1]) + ")WP(" +
                  c(mastering->white_point[0]) + "," + c(mastering->white_point[1]) + ")L(" +
                  l(mastering->max_luminance) + "," + l(mastering->min_luminance) + ")";
    }
    if (light) {
        params +=
            ":max-cll=" + std::to_string(light->MaxCLL) + "," + std::to_string(light->MaxFALL);
    }
    if (!params.empty()) {
        params += ":hdr10=1";
    }
    return params;
}

// How the frames of a re-encoded part are made: the encoder and its options.
struct Encoding
{
    const char* container = nullptr; // of the parts joined
    const char* extension = nullptr;
    std::vector<std::string> head; // encoder options where copied frames follow
    std::vector<std::string> tail; // where copied frames come before
};

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

bool HasEncoder(const char* name)
{
    return avcodec_find_encoder_by_name(name) != nullptr;
}

// The encoder options that rebuild frames of this stream with its own codec and picture
// parameters, or false where the stream is not one that can be rebuilt safely.
bool ChooseEncoding(const AVCodecParameters* par, Encoding& e, std::string& why)
{
    const char* pixfmt = av_get_pix_fmt_name(AVPixelFormat(par->format));
    if (!pixfmt) {
        why = "the pixel format is unknown";
        return false;
    }
    std::vector<std::string> common{"-pix_fmt", pixfmt};
    if (par->color_range != AVCOL_RANGE_UNSPECIFIED) {
        common.insert(common.end(), {"-color_range", av_color_range_name(par->color_range)});
    }
    if (par->color_primaries != AVCOL_PRI_UNSPECIFIED) {
        common.insert(common.end(),
                      {"-color_primaries", av_color_primaries_name(par->color_primaries)});
    }
    if (par->color_trc != AVCOL_TRC_UNSPECIFIED) {
        common.insert(common.end(), {"-color_trc", av_color_transfer_name(par->color_trc)});
    }
    if (par->color_space != AVCOL_SPC_UNSPECIFIED) {
        common.insert(common.end(), {"-colorspace", av_color_space_name(par->color_space)});
    }
    const int delay = par->video_delay;
    const char* profile = avcodec_profile_name(par->codec_id, par->profile);
    switch (par->codec_id) {
    case AV_CODEC_ID_H264: {
        if (!HasEncoder("libx264")) {
            why = "FFmpeg has no H.264 encoder (libx264)";
            return false;
        }
        if (delay > 2) {
            why = "the stream reorders more frames than a rebuilt part can";
            return false;
        }
        e.container = "mpegts";
        e.extension = ".ts";
        // The fastest preset: at this quality the rebuilt frames cannot be told from the copied
        // ones, and they are encoded several times faster than with any other.
        std::vector<std::string> x264{"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12"};
        if (profile) {
            std::string p = Lower(profile);
            if (p == "constrained baseline") {
                p = "baseline";
            } else if (p == "high 10") {
                p = "high10";
            } else if (p == "high 4:2:2") {
                p = "high422";
            } else if (p == "high 4:4:4 predictive") {
                p = "high444";
            }
            if (p == "baseline" || p == "main" || p == "high" || p == "high10" || p == "high422" ||
                p == "high444") {
                x264.insert(x264.end(), {"-profile:v", p});
            }
        }
        if (par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE) {
            // Interlaced pictures are rebuilt as interlaced pictures (FFmpeg keeps the field
            // order it decodes).
            x264.insert(x264.end(), {"-flags", "+ildct+ilme"});
        }
        e.head = x264;
        // A head with B-frames decodes as late after it shows as the copied groups after it do.
        e.head.insert(e.head.end(), {"-x264-params", "sps-id=1", "-bf", delay == 0 ? "0" : "3"});
        e.tail = x264;
        e.tail.insert(e.tail.end(), {"-x264-params", "sps-id=2", "-bf", "0"});
        break;
    }
    case AV_CODEC_ID_HEVC: {
        if (!HasEncoder("libx265")) {
            why = "FFmpeg has no HEVC encoder (libx265)";
            return false;
        }
        if (delay > 2) {
            why = "the stream reorders more frames than a rebuilt part can";
            return false;
        }
        e.container = "mpegts";
        e.extension = ".ts";
        const std::vector<std::string> x265{"-c:v",      "libx265", "-preset",
                                            "superfast", "-crf",    "10"};
        e.head = x265;
        e.head.insert(e.head.end(),
                      {"-x265-params", delay == 0 ? "open-gop=0:bframes=0:log-level=error"
                                                  : "open-gop=0:bframes=3:log-level=error"});
        e.tail = x265;
        e.tail.insert(e.tail.end(), {"-x265-params", "open-gop=0:bframes=0:log-level=error"});
        break;
    }
    case AV_CODEC_ID_VP9: {
        if (!HasEncoder("libvpx-vp9")) {
            why = "FFmpeg has no VP9 encoder (libvpx-vp9)";
            return false;
        }
        e.container = "matroska";
        e.extension = ".mkv";
        e.head = {"-c:v",      "libvpx-vp9", "-crf",      "8", "-b:v",    "0",
                  "-deadline", "good",       "-cpu-used", "4", "-row-mt", "1"};
        if (par->profile >= 0) {
            e.head.insert(e.head.end(), {"-profile:v", std::to_string(par->profile)});
        }
        e.tail = e.head;
        break;
    }
    case AV_CODEC_ID_AV1: {
        e.container = "matroska";
        e.extension = ".mkv";
        if (HasEncoder("libaom-av1")) {
            e.head = {"-c:v",      "libaom-av1", "-crf",   "8",        "-b:v",    "0",
                      "-cpu-used", "8",          "-usage", "realtime", "-row-mt", "1"};
        } else if (HasEncoder("libsvtav1")) {
            e.head = {"-c:v", "libsvtav1", "-crf", "8", "-preset", "10"};
        } else {
            why = "FFmpeg has no AV1 encoder (libaom-av1, libsvtav1)";
            return false;
        }
        if (par->profile >= 0) {
            e.head.insert(e.head.end(), {"-profile:v", std::to_string(par->profile)});
        }
        e.tail = e.head;
        break;
    }
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4: {
        const char* name = par->codec_id == AV_CODEC_ID_MPEG4 ? "mpeg4" : "mpeg2video";
        if (delay > 1) {
            why = "the stream reorders more frames than a rebuilt part can";
            return false;
        }
        // Matroska, as a part of one picture in MPEG-TS is read back without its time.
        e.container = "matroska";
        e.extension = ".mkv";
        e.head = {"-c:v",   name,    "-q:v",          "2",         "-qmin", "1",
                  "-flags", "+cgop", "-sc_threshold", "1000000000"};
        if (par->bit_rate > 0) {
            // The decoder's buffer model of the source must hold the rebuilt frames too.
            e.head.insert(e.head.end(), {"-maxrate", std::to_string(par->bit_rate * 4), "-bufsize",
                                         std::to_string(par->bit_rate * 2)});
        }
        e.tail = e.head;
        e.head.insert(e.head.end(), {"-bf", delay == 0 ? "0" : "2"});
        e.tail.insert(e.tail.end(), {"-bf", "0"});
        break;
    }
    default:
        why = std::string("the codec ") + avcodec_get_name(par->codec_id) +
              " is not one whose frames can be rebuilt here";
        return false;
    }
    e.head.insert(e.head.end(), common.begin(), common.end());
    e.tail.insert(e.tail.end(), common.begin(), common.end());
    return true;
}

class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "wmaspi-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            m_path = pattern;
        }
    }
    ~TempDir()
    {
        if (!m_path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
        }
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

struct Part
{
    std::string path;
    double duration = 0; // seconds of the joined stream this part covers
};

} // namespace

bool IsLosslessCopy(const std::vector<std::string>& args)
{
    if (args.size() < 8) {
        return false;
    }
    bool mapAll = false;
    bool copy = false;
    for (size_t i = 7; i + 1 < args.size(); ++i) {
        const std::string& a = args[i];
        const std::string next = i + 2 < args.size() ? args[i + 1] : std::string();
        if (a == "-map" && next == "0") {
            mapAll = true;
            ++i;
        } else if (a == "-c" && next == "copy") {
            copy = true;
            ++i;
        } else if (a == "-avoid_negative_ts" && !next.empty()) {
            ++i;
        } else if (a != "-vn" && a != "-an" && !a.empty()) {
            return false;
        }
    }
    return mapAll && copy;
}

namespace {

// One section of the contract's command line, read once.
struct LosslessSection
{
    std::string source;
    std::string output;
    double start = 0;    // seconds from the start of the file
    double duration = 0; // seconds
    bool noAudio = false;
    bool noVideo = false;
    std::string avoidNegative;
    bool endsRange = false; // the split job's last section (BRINDLE_LAST_SECTION=1)
};

LosslessSection ReadLosslessSection(const std::vector<std::string>& args)
{
    LosslessSection section;
    section.source = args[2];
    section.output = args.back();
    section.start = std::max(0.0, std::strtod(args[4].c_str(), nullptr));
    section.duration = std::strtod(args[6].c_str(), nullptr);
    const char* last = std::getenv("BRINDLE_LAST_SECTION");
    section.endsRange = last && std::strcmp(last, "1") == 0;
    for (size_t i = 7; i + 1 < args.size(); ++i) {
        section.noAudio = section.noAudio || args[i] == "-an";
        section.noVideo = section.noVideo || args[i] == "-vn";
        if (args[i] == "-avoid_negative_ts" && i + 2 < args.size()) {
            section.avoidNegative = args[i + 1];
        }
    }
    return section;
}

// Carries out a section's plan: rebuilds and copies the video's parts into a temporary folder,
// then joins them with the source's other streams into the clip.
class SectionRun
{
public:
    SectionRun(const std::string& ffmpeg, const LosslessSection& section)
        : m_ffmpeg(ffmpeg), m_section(section)
    {}

    int Run();

private:
    // The clip keeps every stream the container can hold: data streams (time codes, DVD
    // navigation packets, chapter tracks) are left out, chapters themselves are kept. Packets
    // that begin before the start are left out too, so that every stream starts with the clip.
    std::vector<std::string> CopyOptions(const std::string& input, bool prior = true) const;
    std::vector<std::string> PriorOptions(bool video) const;
    // `withVideo`: the source's video is wanted in the clip, which must then hold some.
    int PlainCopy(double from, double length, bool withVideo);
    int Rebuild(const cut::Rebuild& r, const std::vector<std::string>& encoder,
                const std::string& name, double base);
    int KeyFrameCut();
    int Exact();
    int CopyWhole();
    int CopyHere();
    bool CanRebuildHere() const;
    int Join(double from, double length);
    void KeepStreams(const AVFormatContext* in);
    void ReencodeVideo(const AVStream* st, int output);
    // Adds to `maps` the mapping of the source's streams the clip takes over from input number
    // `input` (seeked to `from`, in the source's seconds), and to `inputs` those the further
    // video streams need.
    void MapStreams(int input, double from, std::vector<std::string>& inputs,
                    std::vector<std::string>& maps) const;
    // Adds to `options` the input of the text subtitles cut from `from` (the source's seconds)
    // for `length`, as input number `input`, and its mapping to `maps`.
    int CutSubtitles(double from, double length, int input, std::vector<std::string>& options,
                     std::vector<std::string>& maps);

    double Seconds(int64_t ts) const { return double(ts) * av_q2d(m_tb); }

    const std::string m_ffmpeg;
    const LosslessSection m_section;
    Progress m_progress;
    Input m_input; // the source, while a step in this process reads it
    int m_video = -1;
    AVRational m_tb{1, 1};
    double m_origin = 0;
    double m_markIn = 0;
    double m_markOut = 0;
    cut::CutPlan m_plan;
    Encoding m_encoding;
    TempDir m_temp;
    std::vector<Part> m_parts;
    std::vector<int> m_unmapped; // the source's streams the clip does not take over
    std::vector<std::pair<int, int>> m_reencoded; // further videos: source's and clip's stream
    std::vector<std::pair<int, std::string>> m_pictures; // attached: source's stream, file
    std::vector<int> m_textSubtitles; // the source's, cut apart from the other streams
    std::vector<int> m_keepPrior;     // the clip's streams that keep packets before the start
    int m_outputs = 0;      // the clip's streams taken from the joined video and the source
    int m_streams = 0;      // in the source
    bool m_indexed = false; // the source's container indexes its key frames
    std::vector<cut::PlanFrame> m_frames; // the video's, as the plan saw them
    long long m_wantedFrames = 0;         // the video frames the clip is to hold
    std::string m_keyFrameNote;           // how far a key-frame cut lies from the mark
    std::vector<std::string>
        m_streamOptions; // the join's options that keep the streams as they are
};

// Packets that begin before the start are left out, so that every stream starts with the clip;
// but an attached picture keeps its one packet, and `video` (the clip's first stream, from -1:
// none) keeps the key frame the copy starts on.
std::vector<std::string> SectionRun::PriorOptions(bool video) const
{
    std::vector<std::string> o;
    for (int i = 0; i < m_outputs; ++i) {
        const bool keep = (video && i == 0) ||
                          std::find(m_keepPrior.begin(), m_keepPrior.end(), i) != m_keepPrior.end();
        o.insert(o.end(), {"-copypriorss:" + std::to_string(i), keep ? "1" : "0"});
    }
    return o;
}

std::vector<std::string> SectionRun::CopyOptions(const std::string& input, bool prior) const
{
    std::vector<std::string> o{"-map",          input, "-dn",           "-c", "copy",
                               "-map_metadata", input, "-map_chapters", input};
    if (prior) {
        o.insert(o.end(), {"-copypriorss", "0"});
    }
    if (m_section.noAudio) {
        o.push_back("-an");
    }
    if (m_section.noVideo) {
        o.push_back("-vn");
    }
    if (!m_section.avoidNegative.empty()) {
        o.insert(o.end(), {"-avoid_negative_ts", m_section.avoidNegative});
    }
    return o;
}

int SectionRun::PlainCopy(double from, double length, bool withVideo)
{
    std::vector<std::string> options{"-ss", Number(from), "-i", "file:" + m_section.source};
    const std::vector<std::string> copy = CopyOptions("0");
    options.insert(options.end(), copy.begin(), copy.end());
    options.insert(options.end(), {"-t", Number(length), "file:" + m_section.output});
    const FfmpegRun run = RunStep(
        m_ffmpeg, options, [&](double t) { m_progress.Report(t); }, length);
    const int rc = run.status;
    if (rc != 0 || StopRequested()) {
        return rc;
    }
    const std::string problem =
        ReadBack(m_section.output, withVideo, withVideo ? 1 : 0, withVideo ? run.frames : -1);
    if (!problem.empty()) {
        Say(problem);
        return 1;
    }
    m_progress.Report(length, true);
    return 0;
}

int SectionRun::Run()
{
    std::string error;
    Input in = OpenInput(m_section.source, error);
    if (!in) {
        Say(error);
        return 1;
    }
    m_video = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Without video (or with none wanted), a plain copy of the other streams.
    if (m_section.noVideo || m_video < 0 ||
        (in->streams[m_video]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
        in.reset();
        return PlainCopy(m_section.start, m_section.duration, false);
    }

    AVStream* vs = in->streams[m_video];
    m_tb = vs->time_base;
    m_origin = in->start_time != AV_NOPTS_VALUE ? double(in->start_time) / 1e6 : 0.0;
    m_markIn = m_origin + m_section.start;
    m_markOut = m_markIn + m_section.duration;
    // The section's frames show at or after the mark in and before the mark out, with a
    // microsecond's grace for the marks' rounding.
    const double grace = 1e-6;
    const double tick = av_q2d(m_tb);
    const int64_t markInTs = int64_t(std::ceil((m_markIn - grace) / tick));
    const int64_t markOutTs = int64_t(std::ceil((m_markOut - grace) / tick));
    std::vector<cut::PlanFrame> frames;
    if (!ScanVideo(in.get(), m_video, markInTs, markOutTs, frames)) {
        in.reset();
        Say("the video's key frames could not be read; cutting as FFmpeg does");
        return PlainCopy(m_section.start, m_section.duration, true);
    }
    const AVCodecParameters* par = vs->codecpar;
    cut::PlanOptions options;
    options.canRebuild = ChooseEncoding(par, m_encoding, options.whyNot);
    if (options.canRebuild && par->codec_id == AV_CODEC_ID_HEVC) {
        const std::string hdr = HdrParams(m_section.source, m_video);
        for (std::vector<std::string>* o : {&m_encoding.head, &m_encoding.tail}) {
            const auto at = std::find(o->begin(), o->end(), "-x265-params");
            if (!hdr.empty() && at != o->end() && at + 1 != o->end()) {
                *(at + 1) += hdr;
            }
        }
    }
    // AVI keeps no showing times: FFmpeg's join cannot put rebuilt frames among reordered ones
    // there; only the front end's own writer can (MPEG-4 Part 2).
    const bool aviReorder =
        options.canRebuild && std::strcmp(in->iformat->name, "avi") == 0 && par->video_delay > 0;
    // H.264 refers to the reference pictures it drops by number: a copy without the leading
    // pictures of an open group would decode with errors.
    options.openGop = par->codec_id != AV_CODEC_ID_H264;
    m_plan = cut::PlanCut(frames, markInTs, markOutTs, options);
    m_streams = int(in->nb_streams);
    // Containers with an index of their key frames, on which FFmpeg's seek lands exactly.
    const std::string container = in->iformat->name;
    m_indexed = container.find("mov") != std::string::npos ||
                container.find("matroska") != std::string::npos || container == "avi";
    KeepStreams(in.get());

    // A source cut short (an interrupted download, a camera that lost power) can still have an
    // index that promises the frames it lost: the video then ends well before the section. The
    // margin leaves alone the frame or two by which streams and container disagree.
    int64_t lastShown = frames.front().pts;
    for (const cut::PlanFrame& f : frames) {
        lastShown = std::max(lastShown, f.pts);
    }
    double videoEnd = m_markOut;
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0) {
        const int64_t streamStart = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
        videoEnd = std::min(videoEnd, Seconds(streamStart + vs->duration));
    }
    // Kept open for a copy of whole groups, which needs no other process.
    m_input = std::move(in);
    if (aviReorder && m_plan.mode == cut::CutPlan::Mode::Exact &&
        (m_plan.hasHead || m_plan.hasTail) && !CanRebuildHere()) {
        options.whyNot = "rebuilt frames cannot be joined to reordered frames in AVI";
        options.canRebuild = false;
        m_plan = cut::PlanCut(frames, markInTs, markOutTs, options);
    }
    const bool reachesEnd = m_plan.mode == cut::CutPlan::Mode::NoFrame || m_plan.end == cut::End;
    if (reachesEnd && videoEnd - Seconds(lastShown) > std::max(1.0, m_section.duration * 0.05)) {
        Say("the video ends at " + Number(Seconds(lastShown) - m_origin) + " s, before the " +
            "section (" + Number(m_section.start) + " s to " +
            Number(m_section.start + m_section.duration) +
            " s) does: the source ended early (cut short or damaged).");
        return 1;
    }
    m_frames = std::move(frames);

    if (m_temp.Path().empty()) {
        Say("no temporary folder");
        return 1;
    }
    switch (m_plan.mode) {
    case cut::CutPlan::Mode::NoFrame:
        Say("the section from " + Number(m_section.start) + " s to " +
            Number(m_section.start + m_section.duration) +
            " s holds no video frame; no frame of the video starts in it.");
        return 1;
    case cut::CutPlan::Mode::KeyFrames:
        return KeyFrameCut();
    case cut::CutPlan::Mode::Exact:
        break;
    }
    return Exact();
}

int SectionRun::Rebuild(const cut::Rebuild& r, const std::vector<std::string>& encoder,
                        const std::string& name, double base)
{
    // The groups of pictures the part's frames lie in are copied out first, so that the decoder
    // starts on their key frame whatever the source's container makes of seeking. Matroska
    // keeps the stream's parameter sets with it where the key frame does not carry them.
    const std::string groups = m_temp.Path() + "/" + name + "-source.mkv";
    int rc = CopyVideo(m_section.source, m_video, r.decodeFrom, r.decodeTo, groups, "matroska",
                       [](int64_t) {});
    if (rc != 0 || StopRequested()) {
        return rc;
    }
    Part part;
    part.path = m_temp.Path() + "/" + name + m_encoding.extension;
    part.duration = (r.to == cut::End ? m_markOut : Seconds(r.to)) - Seconds(r.from);
    // The copied groups decode in showing order from their key frame: the part's frames are
    // picked by their number there, which no container's timestamps can shift, and counted,
    // not timed, as the encoders' own delays make a time limit unreliable.
    // The part's times start at zero: the join places it by its duration alone.
    std::string filter = "setpts=PTS-STARTPTS";
    if (r.skip > 0) {
        filter = "select=gte(n\\," + std::to_string(r.skip) + ")," + filter;
    }
    std::vector<std::string> options{"-i", groups, "-map", "0:v:0", "-vf", filter};
    if (r.count >= 0) {
        options.insert(options.end(), {"-frames:v", std::to_string(r.count)});
    }
    options.insert(options.end(), {"-fps_mode", "passthrough"});
    options.insert(options.end(), encoder.begin(), encoder.end());
    options.insert(options.end(), {"-f", m_encoding.container, part.path});
    rc = RunStep(m_ffmpeg, options, [&](double t) { m_progress.Report(base + t); }).status;
    m_parts.push_back(part);
    return rc;
}

int SectionRun::Exact()
{
    // Streams made anew for the section (further videos, cut subtitles) are placed by the
    // join, which starts all its inputs together.
    if (m_indexed && m_plan.hasCopy && !m_plan.hasHead && !m_plan.hasTail &&
        !m_plan.copyDropsLeading && m_reencoded.empty() && m_textSubtitles.empty()) {
        if (m_pictures.empty() && m_keepPrior.empty() && CanCopySection(m_input.get(), m_video)) {
            return CopyHere();
        }
        m_input.reset();
        return CopyWhole();
    }
    if (CanRebuildHere()) {
        return CopyHere();
    }
    m_input.reset();
    const double firstShown = Seconds(m_plan.first);
    int rc = 0;
    if (m_plan.hasHead) {
        rc = Rebuild(m_plan.head, m_encoding.head, "head", 0);
    }
    if (rc == 0 && !StopRequested() && m_plan.hasCopy) {
        Part part;
        part.path = m_temp.Path() + "/copy" + m_encoding.extension;
        part.duration = (m_plan.copyEnd == cut::End ? m_markOut : Seconds(m_plan.copyEnd)) -
                        Seconds(m_plan.copyFrom);
        rc = CopyVideo(m_section.source, m_video, m_plan.copyFrom, m_plan.copyTo, part.path,
                       m_encoding.container,
                       [&](int64_t pts) { m_progress.Report(Seconds(pts) - firstShown); });
        m_parts.push_back(part);
    }
    if (rc == 0 && !StopRequested() && m_plan.hasTail) {
        rc = Rebuild(m_plan.tail, m_encoding.tail, "tail", Seconds(m_plan.tail.from) - firstShown);
    }
    if (rc != 0 || StopRequested()) {
        return rc != 0 ? rc : 128 + SIGTERM;
    }
    m_wantedFrames = m_plan.frames;
    return Join(m_markIn, m_section.duration);
}

// A section of whole groups of pictures is copied from the source with its other streams in
// one FFmpeg run, which starts on the key frame at the mark and writes the section's frames.
int SectionRun::CopyWhole()
{
    // Seeking lands on the key frame at or before the time asked; the time is that of the key
    // frame rounded up, and the key frame kept though it shows a fraction before it.
    const double from = std::ceil((Seconds(m_plan.copyFrom) - m_origin) * 1e6) / 1e6;
    const double length = m_section.duration;
    std::vector<std::string> options{"-ss", Number(from), "-i", "file:" + m_section.source};
    std::vector<std::string> subtitles;
    if (const int cut = CutSubtitles(from + m_origin, length, 1, options, subtitles); cut != 0) {
        return cut;
    }
    std::vector<std::string> maps{"-map", "0:" + std::to_string(m_video)};
    MapStreams(0, from + m_origin, options, maps);
    options.insert(options.end(), maps.begin(), maps.end());
    std::vector<std::string> copy = CopyOptions("0", false);
    copy.erase(copy.begin(), copy.begin() + 2); // its "-map 0"
    options.insert(options.end(), copy.begin(), copy.end());
    options.insert(options.end(), m_streamOptions.begin(), m_streamOptions.end());
    const std::vector<std::string> prior = PriorOptions(true);
    options.insert(options.end(), prior.begin(), prior.end());
    options.insert(options.end(), subtitles.begin(), subtitles.end());
    if (m_plan.copyTo != cut::End) {
        options.insert(options.end(), {"-frames:0", std::to_string(m_plan.frames)});
    }
    options.insert(options.end(), {"-t", Number(length), "file:" + m_section.output});
    const FfmpegRun run = RunStep(
        m_ffmpeg, options, [&](double t) { m_progress.Report(t); }, length);
    const int rc = run.status;
    if (rc != 0 || StopRequested()) {
        return rc != 0 ? rc : 128 + SIGTERM;
    }
    const std::string problem = ReadBack(m_section.output, true, m_plan.frames, run.frames);
    if (!problem.empty()) {
        Say(problem);
        return 1;
    }
    m_progress.Report(length, true);
    return 0;
}

// An H.264 section on its marks is written by this process too, its head and tail rebuilt by
// libx264 here, where the parts follow one another in decoding order (closed groups), the clip
// is MP4, MOV or Matroska and the source holds nothing the copy does not carry.
bool SectionRun::CanRebuildHere() const
{
    const AVCodecParameters* par = m_input->streams[m_video]->codecpar;
    const AVOutputFormat* format = av_guess_format(nullptr, m_section.output.c_str(), nullptr);
    const bool container =
        format && (std::strstr(format->name, "mp4") || std::strstr(format->name, "mov") ||
                   std::strstr(format->name, "matroska"));
    const bool meet =
        (!m_plan.hasHead || !m_plan.hasCopy || m_plan.head.decodeTo == m_plan.copyFrom) &&
        (!m_plan.hasTail || !m_plan.hasCopy || m_plan.tail.decodeFrom == m_plan.copyTo);
    const bool simple = m_indexed && m_reencoded.empty() && m_textSubtitles.empty() &&
                        m_pictures.empty() && m_keepPrior.empty() &&
                        CanCopySection(m_input.get(), m_video);
    if (par->codec_id == AV_CODEC_ID_MPEG4) {
        // MPEG-4 Part 2 in AVI (Xvid, DivX): open groups, rebuilt heads and tails decoded on
        // threads of their own through the copy's first and last groups.
        const bool avi = std::strcmp(m_input->iformat->name, "avi") == 0 && format &&
                         std::strcmp(format->name, "avi") == 0;
        auto fits = [&](const cut::Rebuild& r) {
            SectionRebuild part;
            part.count = r.count;
            return FitsApart(part, par->width, par->height);
        };
        const bool head = !m_plan.hasHead || !m_plan.hasCopy ||
                          m_plan.head.decodeTo == m_plan.copyFrom || fits(m_plan.head);
        const bool tail = !m_plan.hasTail || !m_plan.hasCopy || fits(m_plan.tail);
        return avi && head && tail && simple && HasEncoder("mpeg4");
    }
    // The copied packets are given their parameter sets from the stream's avcC record.
    const bool avcC = par->extradata_size > 6 && par->extradata[0] == 1;
    return par->codec_id == AV_CODEC_ID_H264 && avcC && container && meet &&
           !m_plan.copyDropsLeading && simple && HasEncoder("libx264");
}

namespace {

// The encoder's options of a rebuilt part, from FFmpeg's command line for it: the pixel format
// and colours are the stream's own, set apart.
SectionRebuild RebuildHere(const cut::Rebuild& r, const std::vector<std::string>& encoder)
{
    SectionRebuild part;
    part.decodeFrom = r.decodeFrom;
    part.decodeTo = r.decodeTo;
    part.from = r.from;
    part.skip = r.skip;
    part.count = r.count;
    for (size_t i = 0; i + 1 < encoder.size(); i += 2) {
        std::string name = encoder[i].substr(1);
        if (name.size() > 2 && name.compare(name.size() - 2, 2, ":v") == 0) {
            name.resize(name.size() - 2);
        }
        if (name == "c") {
            part.encoder = encoder[i + 1];
            continue;
        }
        if (name == "pix_fmt" || name.rfind("color", 0) == 0) {
            continue;
        }
        part.options.emplace_back(name, encoder[i + 1]);
    }
    return part;
}

} // namespace

// The section written by this process from the source it has open, where the source holds
// nothing but its video, sound and streams the clip leaves out: a copy of whole groups, or an
// H.264 section with its rebuilt head and tail.
int SectionRun::CopyHere()
{
    SectionCopy copy;
    copy.in = m_input.get();
    copy.video = m_video;
    copy.hasCopy = m_plan.hasCopy;
    copy.keyPts = m_plan.copyFrom;
    copy.copyTo = m_plan.copyTo;
    copy.frames = m_plan.copyTo != cut::End ? m_plan.frames : -1;
    copy.hasHead = m_plan.hasHead;
    if (m_plan.hasHead) {
        copy.head = RebuildHere(m_plan.head, m_encoding.head);
    }
    copy.hasTail = m_plan.hasTail;
    if (m_plan.hasTail) {
        copy.tail = RebuildHere(m_plan.tail, m_encoding.tail);
        const AVCodecParameters* par = m_input->streams[m_video]->codecpar;
        if (par->codec_id == AV_CODEC_ID_MPEG4 && par->video_delay > 0) {
            // A decoder told by the tail's header that no frames are reordered any more would
            // let go of the copy's last reordered frame: the tail may have B-frames too.
            for (auto& [name, value] : copy.tail.options) {
                value = name == "bf" ? "2" : value;
            }
        }
    }
    copy.firstPts = m_plan.hasHead || !m_plan.hasCopy ? m_plan.first : m_plan.copyFrom;
    copy.from = Seconds(copy.firstPts);
    copy.end = m_markOut;
    for (int i = 0; i < m_streams; ++i) {
        const AVMediaType type = m_input->streams[i]->codecpar->codec_type;
        if (i != m_video && type != AVMEDIA_TYPE_DATA &&
            !(type == AVMEDIA_TYPE_AUDIO && m_section.noAudio) &&
            std::find(m_unmapped.begin(), m_unmapped.end(), i) == m_unmapped.end()) {
            copy.streams.push_back(i);
        }
    }
    copy.output = m_section.output;
    copy.avoidNegative = m_section.avoidNegative;
    long long written = 0;
    const int rc = CopySection(
        copy, [&](double t) { m_progress.Report(t); }, written);
    m_input.reset();
    if (rc != 0) {
        return rc;
    }
    const std::string problem = ReadBack(m_section.output, true, m_plan.frames, written);
    if (!problem.empty()) {
        Say(problem);
        return 1;
    }
    m_progress.Report(m_section.duration, true);
    return 0;
}

// Key-frame cuts that still tile: from the key frame at or before the mark in to the key frame
// at or before the mark out.
int SectionRun::KeyFrameCut()
{
    if (m_plan.keyOut <= m_plan.keyIn) {
        return PlainCopy(m_section.start, m_section.duration, true);
    }
    const double from = Seconds(m_plan.keyIn);
    double to = m_plan.keyOut == cut::End ? m_markOut : Seconds(m_plan.keyOut);
    // The clip that ends the range runs on to the next key frame (or the video's end): the
    // frames between its last key frame and its end mark have no later clip to go to.
    if (m_section.endsRange && m_plan.keyOut != cut::End && m_plan.end != cut::End &&
        m_plan.keyOut < m_plan.end) {
        int64_t next = cut::End;
        int64_t shownLast = m_frames.front().pts;
        int64_t shownBefore = shownLast;
        for (const cut::PlanFrame& f : m_frames) {
            if (f.key && f.pts >= m_plan.end && f.pts < next) {
                next = f.pts;
            }
            if (f.pts > shownLast) {
                shownBefore = shownLast;
                shownLast = f.pts;
            }
        }
        m_plan.keyOut = next;
        to = next != cut::End ? Seconds(next)
                              : Seconds(shownLast) + (Seconds(shownLast) - Seconds(shownBefore));
    }
    const double length = to - from;
    m_wantedFrames = std::count_if(m_frames.begin(), m_frames.end(), [&](const cut::PlanFrame& f) {
        return f.pts >= m_plan.keyIn && (m_plan.keyOut == cut::End || f.pts < m_plan.keyOut);
    });
    char text[200];
    int n = std::snprintf(text, sizeof text, "this clip starts %.3f s %s its mark at %s s",
                          std::fabs(m_markIn - from), from <= m_markIn ? "before" : "after",
                          Number(m_section.start).c_str());
    if (to > m_markOut + 1e-6 && n > 0 && size_t(n) < sizeof text) {
        std::snprintf(text + n, sizeof text - size_t(n), " and ends %.3f s after its end mark",
                      to - m_markOut);
    }
    m_keyFrameNote = text;
    Part part;
    part.path = m_temp.Path() + "/copy.mkv";
    part.duration = length;
    const int rc =
        CopyVideo(m_section.source, m_video, m_plan.keyIn, m_plan.keyOut, part.path, "matroska",
                  [&](int64_t pts) { m_progress.Report(Seconds(pts) - from); });
    m_parts.push_back(part);
    if (rc != 0 || StopRequested()) {
        return rc != 0 ? rc : 128 + SIGTERM;
    }
    return Join(from, length);
}

// The rebuilt video comes from the joined parts, the other streams from the source: the
// video's display matrix (a phone's rotation) is set again, pictures attached to the source
// (cover art) keep their one packet from before the start, and in Matroska, whose muxer would
// make them video tracks, they are attached again as files.
void SectionRun::KeepStreams(const AVFormatContext* in)
{
    const AVStream* vs = in->streams[m_video];
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(vs, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * sizeof(int32_t)) {
        const double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        if (!std::isnan(angle)) {
            // The muxer reads the tag back as the angle av_display_rotation_get gives.
            const long degrees = (std::lround(angle) % 360 + 360) % 360;
            m_streamOptions.insert(m_streamOptions.end(),
                                   {"-metadata:s:v:0", "rotate=" + std::to_string(degrees)});
        }
    }
    const AVOutputFormat* format = av_guess_format(nullptr, m_section.output.c_str(), nullptr);
    const bool matroska =
        format && (std::strstr(format->name, "matroska") || std::strstr(format->name, "webm"));
    int output = 1;      // the joined video is the clip's first stream
    int attachments = 0; // the source's own, which the clip keeps first
    struct Attached
    {
        std::string path, mime, name;
    };
    std::vector<Attached> attached;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (int(i) == m_video || type == AVMEDIA_TYPE_DATA ||
            (type == AVMEDIA_TYPE_AUDIO && m_section.noAudio)) {
            continue;
        }
        attachments += type == AVMEDIA_TYPE_ATTACHMENT ? 1 : 0;
        if (IsTextSubtitle(st)) {
            // Mapped after the others, from a file of their cues cut to the section.
            m_unmapped.push_back(int(i));
            m_textSubtitles.push_back(int(i));
            continue;
        }
        if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            if (type == AVMEDIA_TYPE_VIDEO) {
                ReencodeVideo(st, output);
            }
            ++output;
            continue;
        }
        const AVDictionaryEntry* name = av_dict_get(st->metadata, "filename", nullptr, 0);
        const AVDictionaryEntry* mime = av_dict_get(st->metadata, "mimetype", nullptr, 0);
        Attached a{m_temp.Path() + "/attached-" + std::to_string(i),
                   mime ? mime->value : "image/jpeg", name ? name->value : "cover.jpg"};
        bool written = false;
        {
            std::ofstream file(a.path, std::ios::binary);
            file.write(reinterpret_cast<const char*>(st->attached_pic.data), st->attached_pic.size);
            file.close();
            written = bool(file) && st->attached_pic.size > 0;
        }
        if (!matroska) {
            // Read again from the picture itself, which shows from the clip's start: its packet
            // in the source lies before the start, and would move every stream on by as much
            // where negative times are shifted away.
            if (written) {
                m_pictures.emplace_back(int(i), a.path);
                m_streamOptions.insert(m_streamOptions.end(),
                                       {"-disposition:" + std::to_string(output), "attached_pic"});
                ++output;
            } else {
                m_keepPrior.push_back(output++);
            }
            continue;
        }
        m_unmapped.push_back(int(i));
        if (written) {
            attached.push_back(a);
        }
    }
    m_outputs = output;
    for (const Attached& a : attached) {
        const std::string t = "-metadata:s:t:" + std::to_string(attachments++);
        m_streamOptions.insert(m_streamOptions.end(), {"-attach", a.path, t, "mimetype=" + a.mime,
                                                       t, "filename=" + a.name});
    }
}

int SectionRun::CutSubtitles(double from, double length, int input,
                             std::vector<std::string>& options, std::vector<std::string>& maps)
{
    if (m_textSubtitles.empty()) {
        return 0;
    }
    const std::string path =
        m_temp.Path() + "/subtitles" + std::filesystem::path(m_section.output).extension().string();
    double startsAt = 0;
    const int rc =
        CutTextSubtitles(m_section.source, m_textSubtitles, from, from + length, path, startsAt);
    if (rc != 0) {
        return rc;
    }
    options.insert(options.end(), {"-itsoffset", Number(startsAt), "-i", "file:" + path});
    maps.insert(maps.end(), {"-map", std::to_string(input)});
    return 0;
}

// The time in seconds of the key frame of the stream at or before `at` (seconds), or of the
// start where none is found.
double KeyFrameBefore(const std::string& source, int stream, double at)
{
    std::string error;
    Input in = OpenInput(source, error);
    if (!in) {
        return 0;
    }
    const AVStream* st = in->streams[stream];
    const double start = in->start_time != AV_NOPTS_VALUE ? double(in->start_time) / 1e6 : 0.0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (int(i) != stream) {
            in->streams[i]->discard = AVDISCARD_ALL;
        }
    }
    SeekBefore(in.get(), stream, int64_t(std::floor(at / av_q2d(st->time_base))));
    Packet pkt(av_packet_alloc());
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const bool key = pkt->stream_index == stream && (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        const int64_t pts = pkt->pts;
        av_packet_unref(pkt.get());
        if (key && pts != AV_NOPTS_VALUE) {
            const double t = double(pts) * av_q2d(st->time_base);
            return t <= at ? t : start;
        }
    }
    return start;
}

void SectionRun::MapStreams(int input, double from, std::vector<std::string>& inputs,
                            std::vector<std::string>& maps) const
{
    int next = int(std::count(inputs.begin(), inputs.end(), "-i"));
    for (int i = 0; i < m_streams; ++i) {
        if (i == m_video ||
            std::find(m_unmapped.begin(), m_unmapped.end(), i) != m_unmapped.end()) {
            continue;
        }
        const auto picture =
            std::find_if(m_pictures.begin(), m_pictures.end(),
                         [&](const std::pair<int, std::string>& p) { return p.first == i; });
        if (picture != m_pictures.end()) {
            inputs.insert(inputs.end(), {"-i", "file:" + picture->second});
            maps.insert(maps.end(), {"-map", std::to_string(next++) + ":0"});
            continue;
        }
        const auto again = std::find_if(m_reencoded.begin(), m_reencoded.end(),
                                        [&](const std::pair<int, int>& r) { return r.first == i; });
        if (again == m_reencoded.end()) {
            maps.insert(maps.end(), {"-map", std::to_string(input) + ":" + std::to_string(i)});
            continue;
        }
        // Decoded from its own key frame before the start, and trimmed to the start.
        const double key = std::min(from, KeyFrameBefore(m_section.source, i, from));
        inputs.insert(inputs.end(), {"-ss", Number(std::max(0.0, key - m_origin)), "-i",
                                     "file:" + m_section.source});
        maps.insert(maps.end(), {"-map", std::to_string(next++) + ":" + std::to_string(i),
                                 "-filter:" + std::to_string(again->second),
                                 "trim=start=" + Number(std::max(0.0, from - key - 0.001)) +
                                     ",setpts=PTS-STARTPTS"});
    }
}

// A further video stream's copy could only start on one of its own key frames, which may lie
// well after the clip's start: it is encoded again for the section, with the source's codec,
// from the frame at the start on. Its copy stays where no encoder for the codec is at hand.
void SectionRun::ReencodeVideo(const AVStream* st, int output)
{
    const AVCodec* encoder = avcodec_find_encoder(st->codecpar->codec_id);
    if (!encoder || (encoder->capabilities & AV_CODEC_CAP_EXPERIMENTAL) != 0) {
        return;
    }
    const std::string n = std::to_string(output);
    m_reencoded.emplace_back(st->index, output);
    m_streamOptions.insert(m_streamOptions.end(), {"-c:" + n, encoder->name});
    if (encoder->id == AV_CODEC_ID_H264 || encoder->id == AV_CODEC_ID_HEVC) {
        m_streamOptions.insert(m_streamOptions.end(), {"-crf:" + n, "18"});
    } else {
        m_streamOptions.insert(m_streamOptions.end(), {"-q:" + n, "2"});
    }
}

// Joins the parts, and adds the source's other streams, chapters and metadata from `from` (in
// the source's time) for `length` seconds.
int SectionRun::Join(double from, double length)
{
    const std::string list = m_temp.Path() + "/parts.ffconcat";
    {
        std::ofstream file(list);
        file << "ffconcat version 1.0\n";
        for (const Part& p : m_parts) {
            file << "file '" << p.path << "'\nduration " << Number(p.duration) << "\n";
        }
    }
    const double copied = m_progress.Last();
    std::vector<std::string> options{"-f",    "concat",
                                     "-safe", "0",
                                     "-i",    list,
                                     "-ss",   Number(from - m_origin),
                                     "-i",    "file:" + m_section.source};
    std::vector<std::string> subtitles;
    if (const int cut = CutSubtitles(from, length, 2, options, subtitles); cut != 0) {
        return cut;
    }
    std::vector<std::string> maps{"-map", "0:v:0"};
    MapStreams(1, from, options, maps);
    options.insert(options.end(), maps.begin(), maps.end());
    std::vector<std::string> copy = CopyOptions("1", false);
    copy.erase(copy.begin(), copy.begin() + 2); // its "-map 1"
    options.insert(options.end(), copy.begin(), copy.end());
    const std::vector<std::string> prior = PriorOptions(false);
    options.insert(options.end(), prior.begin(), prior.end());
    options.insert(options.end(), subtitles.begin(), subtitles.end());
    options.insert(options.end(), m_streamOptions.begin(), m_streamOptions.end());
    options.insert(options.end(), {"-t", Number(length), "file:" + m_section.output});
    const FfmpegRun join = RunStep(
        m_ffmpeg, options, [&](double t) { m_progress.Report(std::max(copied, t)); }, length);
    const int rc = join.status;
    if (rc == 0 && !StopRequested()) {
        const std::string problem = ReadBack(m_section.output, true, m_wantedFrames, join.frames);
        if (!problem.empty()) {
            Say(problem);
            return 1;
        }
        if (!m_keyFrameNote.empty()) {
            // Told last, so that it is among the lines the program keeps of the output.
            Say("cutting on key frames, not on the marks (" + m_plan.why + "): " + m_keyFrameNote +
                ".");
        }
        m_progress.Report(length, true);
    }
    return rc != 0 ? rc : (StopRequested() ? 128 + SIGTERM : 0);
}

} // namespace

int RunLosslessSection(const std::string& ffmpeg, const std::vector<std::string>& args)
{
    const LosslessSection section = ReadLosslessSection(args);
    av_log_set_level(AV_LOG_ERROR);
    InstallStopHandling();
    SectionRun run(ffmpeg, section);
    return run.Run();
}
