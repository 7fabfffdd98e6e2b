#include "SmartCut.h"

#include "ClipCheck.h"
#include "FfmpegRunner.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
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
#include <set>
#include <unistd.h>

namespace {

void Say(const std::string& text)
{
    WriteAll(STDERR_FILENO, "wmaspi.dll: " + text + "\n");
}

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

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct InputCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct PacketFreer
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

Input OpenInput(const std::string& path, std::string& error)
{
    AVFormatContext* raw = avformat_alloc_context();
    // Program streams leave out the showing time of most pictures; the demuxer fills it in.
    raw->flags |= AVFMT_FLAG_GENPTS;
    int rc = avformat_open_input(&raw, ("file:" + path).c_str(), nullptr, nullptr);
    if (rc < 0) {
        error = path + ": " + AvError(rc);
        return nullptr;
    }
    Input input(raw);
    rc = avformat_find_stream_info(raw, nullptr);
    if (rc < 0) {
        error = path + ": " + AvError(rc);
        return nullptr;
    }
    return input;
}

// Seeks to a key frame at or before `ts`. Some containers seek only roughly, so the seek aims
// earlier and earlier until the first video key frame read shows no later than `ts`.
void SeekBefore(AVFormatContext* in, int video, int64_t ts)
{
    const AVRational tb = in->streams[video]->time_base;
    Packet pkt(av_packet_alloc());
    for (const double margin : {0.0, 1.0, 5.0, 30.0}) {
        const int64_t target = ts - int64_t(margin / av_q2d(tb));
        if (av_seek_frame(in, video, target, AVSEEK_FLAG_BACKWARD) < 0) {
            break;
        }
        int64_t firstKey = AV_NOPTS_VALUE;
        while (firstKey == AV_NOPTS_VALUE && av_read_frame(in, pkt.get()) >= 0) {
            if (pkt->stream_index == video && (pkt->flags & AV_PKT_FLAG_KEY) != 0) {
                firstKey = pkt->pts;
            }
            av_packet_unref(pkt.get());
        }
        if (firstKey != AV_NOPTS_VALUE && firstKey <= ts) {
            av_seek_frame(in, video, target, AVSEEK_FLAG_BACKWARD);
            return;
        }
    }
    // From the beginning.
    avformat_seek_file(in, -1, INT64_MIN, INT64_MIN, INT64_MIN, 0);
    av_seek_frame(in, -1, 0, AVSEEK_FLAG_BYTE);
}

// One video packet as the scan saw it, in decoding order.
struct Frame
{
    int64_t pts = 0;
    int64_t dts = 0;
    bool key = false;
};

// The video packets from the key frame at or before `from` to past `to`: every frame that
// shows before `to`, and the key frame that follows them with its leading pictures.
bool ScanVideo(AVFormatContext* in, int video, int64_t from, int64_t to, std::vector<Frame>& frames)
{
    SeekBefore(in, video, from);
    Packet pkt(av_packet_alloc());
    int64_t closingKey = AV_NOPTS_VALUE;
    while (!StopRequested() && av_read_frame(in, pkt.get()) >= 0) {
        if (pkt->stream_index != video) {
            av_packet_unref(pkt.get());
            continue;
        }
        Frame f;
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
        if (closingKey != AV_NOPTS_VALUE && f.dts >= closingKey) {
            break;
        }
        frames.push_back(f);
        if (f.key && f.pts >= to && closingKey == AV_NOPTS_VALUE) {
            closingKey = f.pts;
        }
    }
    return !frames.empty();
}

// A key frame whose following packets show before it opens its group of pictures on frames
// that refer to the group before: a copy cannot start there.
bool OpensGop(const std::vector<Frame>& frames, int64_t keyPts)
{
    size_t i = 0;
    while (i < frames.size() && !(frames[i].key && frames[i].pts == keyPts)) {
        ++i;
    }
    for (size_t j = i + 1; j < frames.size() && !frames[j].key; ++j) {
        if (frames[j].pts < keyPts) {
            return true;
        }
    }
    return false;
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
    AVFormatContext* out = nullptr;
    int rc = avformat_alloc_output_context2(&out, nullptr, format, path.c_str());
    if (rc < 0) {
        Say(path + ": " + AvError(rc));
        return 1;
    }
    struct OutputFree
    {
        AVFormatContext* c;
        ~OutputFree()
        {
            if (c->pb) {
                avio_closep(&c->pb);
            }
            avformat_free_context(c);
        }
    } guard{out};
    AVStream* ost = avformat_new_stream(out, nullptr);
    avcodec_parameters_copy(ost->codecpar, ist->codecpar);
    ost->codecpar->codec_tag = 0;
    ost->time_base = ist->time_base;
    ost->avg_frame_rate = ist->avg_frame_rate;
    ost->r_frame_rate = ist->r_frame_rate;
    ost->sample_aspect_ratio = ist->sample_aspect_ratio;
    if ((rc = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0 ||
        (rc = avformat_write_header(out, nullptr)) < 0) {
        Say(path + ": " + AvError(rc));
        return 1;
    }
    SeekBefore(in.get(), video, fromPts);
    Packet pkt(av_packet_alloc());
    bool started = false;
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
            // shows before its key frame, so it belongs to (and is lost with) the cut before.
            av_packet_unref(pkt.get());
            continue;
        }
        started = true;
        onPts(pkt->pts);
        pkt->stream_index = 0;
        pkt->pos = -1;
        av_packet_rescale_ts(pkt.get(), ist->time_base, ost->time_base);
        if ((rc = av_interleaved_write_frame(out, pkt.get())) < 0) {
            Say(path + ": " + AvError(rc));
            return 1;
        }
    }
    if (rc < 0 && rc != AVERROR_EOF) {
        Say(source + ": " + AvError(rc));
        return 1;
    }
    if ((rc = av_write_trailer(out)) < 0) {
        Say(path + ": " + AvError(rc));
        return 1;
    }
    if (!started) {
        Say(source + ": the key frame to copy from was not found");
        return 1;
    }
    return 0;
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
        std::vector<std::string> x264{"-c:v", "libx264", "-preset", "superfast", "-crf", "12"};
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
        e.head = x264;
        e.head.insert(e.head.end(), {"-x264-params", "sps-id=1"});
        if (delay == 0) {
            e.head.insert(e.head.end(), {"-bf", "0"});
        }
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
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_MPEG4: {
        const char* name = par->codec_id == AV_CODEC_ID_MPEG4 ? "mpeg4" : "mpeg2video";
        if (delay > 1) {
            why = "the stream reorders more frames than a rebuilt part can";
            return false;
        }
        e.container = "mpegts";
        e.extension = ".ts";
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

double Seconds(int64_t ts, AVRational tb)
{
    return double(ts) * av_q2d(tb);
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

int RunLosslessSection(const std::string& ffmpeg, const std::vector<std::string>& args)
{
    const std::string& source = args[2];
    const std::string& output = args.back();
    const double start = std::max(0.0, std::strtod(args[4].c_str(), nullptr));
    const double duration = std::strtod(args[6].c_str(), nullptr);
    bool noAudio = false;
    bool noVideo = false;
    std::string avoidNegative;
    for (size_t i = 7; i + 1 < args.size(); ++i) {
        noAudio = noAudio || args[i] == "-an";
        noVideo = noVideo || args[i] == "-vn";
        if (args[i] == "-avoid_negative_ts" && i + 2 < args.size()) {
            avoidNegative = args[i + 1];
        }
    }

    av_log_set_level(AV_LOG_ERROR);
    InstallStopHandling();

    Progress progress;
    // The streams the clip keeps: all the container can hold. Data streams (time codes, DVD
    // navigation packets, chapter tracks) are left out; chapters themselves are kept.
    // The clip keeps every stream the container can hold: data streams (time codes, DVD
    // navigation packets, chapter tracks) are left out, chapters themselves are kept. Packets
    // that begin before the start are left out too, so that every stream starts with the clip.
    auto copyOptions = [&](const std::string& input) {
        std::vector<std::string> o{"-map", input,           "-dn", "-c",
                                   "copy", "-copypriorss",  "0",   "-map_metadata",
                                   input,  "-map_chapters", input};
        if (noAudio) {
            o.push_back("-an");
        }
        if (noVideo) {
            o.push_back("-vn");
        }
        if (!avoidNegative.empty()) {
            o.insert(o.end(), {"-avoid_negative_ts", avoidNegative});
        }
        return o;
    };

    // Without video (or with none wanted), a plain copy of the other streams.
    std::string error;
    Input in = OpenInput(source, error);
    const int video =
        in ? av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    // `withVideo`: the source's video is wanted in the clip, which must then hold some.
    auto plainCopy = [&](double from, double length, bool withVideo) {
        std::vector<std::string> options{"-ss", Number(from), "-i", "file:" + source};
        const std::vector<std::string> copy = copyOptions("0");
        options.insert(options.end(), copy.begin(), copy.end());
        options.insert(options.end(), {"-t", Number(length), "file:" + output});
        const FfmpegRun run = RunStep(
            ffmpeg, options, [&](double t) { progress.Report(t); }, length);
        if (run.status != 0 || StopRequested()) {
            return run.status;
        }
        const std::string problem =
            ReadBack(output, withVideo, withVideo ? 1 : 0, withVideo ? run.frames : -1);
        if (!problem.empty()) {
            Say(problem);
            return 1;
        }
        progress.Report(length, true);
        return 0;
    };
    if (!in) {
        Say(error);
        return 1;
    }
    if (noVideo || video < 0 ||
        (in->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
        in.reset();
        return plainCopy(start, duration, false);
    }

    AVStream* vs = in->streams[video];
    const AVRational tb = vs->time_base;
    const double origin = in->start_time != AV_NOPTS_VALUE ? double(in->start_time) / 1e6 : 0.0;
    const double markIn = origin + start;
    const double markOut = markIn + duration;
    const int64_t fromTs = int64_t(std::floor(markIn / av_q2d(tb)));
    const int64_t toTs = int64_t(std::ceil(markOut / av_q2d(tb)));
    std::vector<Frame> frames;
    if (!ScanVideo(in.get(), video, fromTs, toTs, frames)) {
        in.reset();
        Say("the video's key frames could not be read; cutting as FFmpeg does");
        return plainCopy(start, duration, true);
    }
    const AVCodecParameters* par = vs->codecpar;

    // Frames in showing order, and the section's: those showing at or after the mark in and
    // before the mark out (a microsecond's grace for the marks' rounding).
    std::vector<int64_t> shown;
    for (const Frame& f : frames) {
        shown.push_back(f.pts);
    }
    std::sort(shown.begin(), shown.end());
    std::set<int64_t> keyFrames;
    for (const Frame& f : frames) {
        if (f.key) {
            keyFrames.insert(f.pts);
        }
    }
    auto isKey = [&](int64_t pts) {
        return keyFrames.count(pts) != 0;
    };
    const double grace = 1e-6;
    auto firstAtOrAfter = [&](double t) {
        return std::find_if(shown.begin(), shown.end(),
                            [&](int64_t p) { return Seconds(p, tb) >= t - grace; });
    };
    const auto first = firstAtOrAfter(markIn);
    const auto last = firstAtOrAfter(markOut); // one past the section's last frame
    const bool reachesEnd = last == shown.end();

    // A source cut short (an interrupted download, a camera that lost power) can still have an
    // index that promises the frames it lost: the video then ends well before the section. The
    // margin leaves alone the frame or two by which streams and container disagree.
    double videoEnd = markOut;
    if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0) {
        const int64_t streamStart = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
        videoEnd = std::min(videoEnd, Seconds(streamStart + vs->duration, tb));
    }
    if (reachesEnd && !shown.empty() &&
        videoEnd - Seconds(shown.back(), tb) > std::max(1.0, duration * 0.05)) {
        Say("the video ends at " + Number(Seconds(shown.back(), tb) - origin) + " s, before the " +
            "section (" + Number(start) + " s to " + Number(start + duration) +
            " s) does: the source ended early (cut short or damaged).");
        return 1;
    }
    if (first == shown.end() || first >= last) {
        Say("the section from " + Number(start) + " s to " + Number(start + duration) +
            " s holds no video frame; no frame of the video starts in it.");
        return 1;
    }
    // The video frames the clip is to hold, for the check of the clip written.
    long long wantedFrames = last - first;

    std::string why;
    Encoding encoding;
    bool smart = first != shown.end() && first < last && ChooseEncoding(par, encoding, why);
    if (smart && std::strcmp(in->iformat->name, "avi") == 0 && par->video_delay > 0) {
        // AVI keeps no showing times: the joined parts' reordering delays do not fit it.
        why = "rebuilt frames cannot be joined to reordered frames in AVI";
        smart = false;
    }
    // Key frames inside the section; copying starts at the first and stops at the last.
    std::vector<int64_t> keys;
    for (auto it = first; it < last; ++it) {
        if (isKey(*it)) {
            keys.push_back(*it);
        }
    }
    int64_t copyFrom = AV_NOPTS_VALUE;
    int64_t copyTo = AV_NOPTS_VALUE; // showing time of the key frame that ends the copy
    if (smart && !keys.empty()) {
        copyFrom = keys.front();
        // The group of the last key frame is copied whole when the frame after the section is
        // a key frame (or there is none); otherwise its frames are rebuilt.
        if (reachesEnd) {
            copyTo = INT64_MAX;
        } else if (isKey(*last)) {
            copyTo = *last;
        } else {
            copyTo = keys.back();
        }
        if (copyTo == copyFrom) {
            copyFrom = copyTo = AV_NOPTS_VALUE; // one group, rebuilt whole
        } else if (OpensGop(frames, copyFrom) ||
                   (copyTo != INT64_MAX && OpensGop(frames, copyTo))) {
            why = "the stream has open groups of pictures";
            smart = false;
        }
    }

    std::string keyFrameNote; // how far a key-frame cut lies from the mark
    TempDir temp;
    if (temp.Path().empty()) {
        Say("no temporary folder");
        return 1;
    }
    std::vector<Part> parts;
    double from = markIn; // where the other streams start, in the source's time
    double length = duration;
    const double firstShown = first != shown.end() ? Seconds(*first, tb) : markIn;

    auto encodePart = [&](const std::vector<std::string>& encoder, int64_t fromPts, int64_t toPts,
                          const std::string& name, double base) {
        // The groups of pictures the part's frames lie in are copied out first, so that the
        // decoder starts on their key frame whatever the source's container makes of seeking.
        int64_t keyBefore = AV_NOPTS_VALUE;
        int64_t keyAfter = INT64_MAX;
        for (const Frame& f : frames) {
            if (f.key && f.pts <= fromPts && (keyBefore == AV_NOPTS_VALUE || f.pts > keyBefore)) {
                keyBefore = f.pts;
            }
            if (f.key && f.pts >= toPts && f.pts < keyAfter) {
                keyAfter = f.pts;
            }
        }
        const std::string groups = temp.Path() + "/" + name + "-source" + encoding.extension;
        int rc = CopyVideo(source, video, keyBefore, keyAfter, groups, encoding.container,
                           [](int64_t) {});
        if (rc != 0 || StopRequested()) {
            return rc;
        }
        // The part's frames are counted, not timed: the encoders' own delays make a time limit
        // unreliable.
        const auto at = std::lower_bound(shown.begin(), shown.end(), fromPts);
        const auto end = std::lower_bound(shown.begin(), shown.end(), toPts);
        Part part;
        part.path = temp.Path() + "/" + name + encoding.extension;
        part.duration = (end == shown.end() ? markOut : Seconds(*end, tb)) - Seconds(fromPts, tb);
        // The copied groups decode in showing order from their key frame: the part's frames are
        // picked by their number there, which no container's timestamps can shift.
        const auto key = std::lower_bound(shown.begin(), shown.end(), keyBefore);
        std::vector<std::string> options{"-i", groups, "-map", "0:v:0"};
        if (at > key) {
            options.insert(options.end(),
                           {"-vf", "select=gte(n\\," + std::to_string(at - key) + ")"});
        }
        if (end != shown.end()) {
            options.insert(options.end(), {"-frames:v", std::to_string(end - at)});
        }
        options.insert(options.end(), {"-fps_mode", "passthrough"});
        options.insert(options.end(), encoder.begin(), encoder.end());
        options.insert(options.end(), {"-f", encoding.container, part.path});
        rc = RunStep(ffmpeg, options, [&](double t) { progress.Report(base + t); }).status;
        parts.push_back(part);
        return rc;
    };

    int rc = 0;
    if (smart) {
        const int64_t firstPts = *first;
        const int64_t endPts = reachesEnd ? INT64_MAX : *last;
        if (copyFrom == AV_NOPTS_VALUE) {
            rc = encodePart(encoding.tail, firstPts, endPts, "whole", 0);
        } else {
            if (firstPts < copyFrom) {
                rc = encodePart(encoding.head, firstPts, copyFrom, "head", 0);
            }
            if (rc == 0 && !StopRequested()) {
                Part part;
                part.path = temp.Path() + "/copy" + encoding.extension;
                part.duration =
                    (copyTo == INT64_MAX ? markOut : Seconds(copyTo, tb)) - Seconds(copyFrom, tb);
                rc =
                    CopyVideo(source, video, copyFrom, copyTo, part.path, encoding.container,
                              [&](int64_t pts) { progress.Report(Seconds(pts, tb) - firstShown); });
                parts.push_back(part);
            }
            if (rc == 0 && !StopRequested() && copyTo != INT64_MAX && copyTo < endPts) {
                rc = encodePart(encoding.tail, copyTo, endPts, "tail",
                                Seconds(copyTo, tb) - firstShown);
            }
        }
    } else {
        // Key-frame cuts that still tile: from the key frame at or before the mark in to the
        // key frame at or before the mark out.
        if (why.empty()) {
            why = "the section holds no frame";
        }
        int64_t keyIn = AV_NOPTS_VALUE;
        int64_t keyOut = INT64_MAX;
        for (int64_t p : shown) {
            if (!isKey(p)) {
                continue;
            }
            if (Seconds(p, tb) <= markIn + grace) {
                keyIn = p;
            }
            if (!reachesEnd && Seconds(p, tb) <= markOut + grace) {
                keyOut = p;
            }
        }
        if (keyIn == AV_NOPTS_VALUE) {
            keyIn = frames.front().pts;
        }
        if (keyOut <= keyIn) {
            in.reset();
            return plainCopy(start, duration, true);
        }
        from = Seconds(keyIn, tb);
        length = (keyOut == INT64_MAX ? markOut : Seconds(keyOut, tb)) - from;
        wantedFrames = std::count_if(shown.begin(), shown.end(), [&](int64_t p) {
            return p >= keyIn && (keyOut == INT64_MAX || p < keyOut);
        });
        char text[160];
        std::snprintf(text, sizeof text, "this clip starts %.3f s %s its mark at %s s",
                      std::fabs(markIn - from), from <= markIn ? "before" : "after",
                      Number(start).c_str());
        keyFrameNote = text;
        Part part;
        part.path = temp.Path() + "/copy.mkv";
        part.duration = length;
        rc = CopyVideo(source, video, keyIn, keyOut, part.path, "matroska",
                       [&](int64_t pts) { progress.Report(Seconds(pts, tb) - from); });
        parts.push_back(part);
    }
    in.reset();
    if (rc != 0 || StopRequested()) {
        return rc != 0 ? rc : 128 + SIGTERM;
    }

    // Join the parts, and add the source's other streams, chapters and metadata.
    const std::string list = temp.Path() + "/parts.ffconcat";
    {
        std::ofstream file(list);
        file << "ffconcat version 1.0\n";
        for (const Part& p : parts) {
            file << "file '" << p.path << "'\nduration " << Number(p.duration) << "\n";
        }
    }
    const double copied = progress.Last();
    std::vector<std::string> options{
        "-f", "concat",         "-safe", "0",    "-i", list, "-ss", Number(from - origin),
        "-i", "file:" + source, "-map",  "0:v:0"};
    const std::vector<std::string> copy = copyOptions("1");
    options.insert(options.end(), copy.begin(), copy.end());
    options.insert(options.end(), {"-map", "-1:" + std::to_string(video)});
    options.insert(options.end(), {"-t", Number(length), "file:" + output});
    const FfmpegRun join = RunStep(
        ffmpeg, options, [&](double t) { progress.Report(std::max(copied, t)); }, length);
    rc = join.status;
    if (rc == 0 && !StopRequested()) {
        const std::string problem = ReadBack(output, true, wantedFrames, join.frames);
        if (!problem.empty()) {
            Say(problem);
            return 1;
        }
        if (!keyFrameNote.empty()) {
            // Told last, so that it is among the lines the program keeps of the output.
            Say("cutting on key frames, not on the marks (" + why + "): " + keyFrameNote + ".");
        }
        progress.Report(length, true);
    }
    return rc != 0 ? rc : (StopRequested() ? 128 + SIGTERM : 0);
}
