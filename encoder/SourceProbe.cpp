// SPDX-License-Identifier: GPL-3.0-or-later
#include "SourceProbe.h"

#include "LibavHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using lav::Input;
using lav::Packet;

Input Open(const std::string& path, bool streamInfo)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* raw = nullptr;
    // A path that does not start with '/' gets "file:" in front, so a name such as "concat:x.mp4"
    // or "-a.mkv" is opened as a local file and not read as a protocol or an option.
    const std::string url = !path.empty() && path[0] == '/' ? path : "file:" + path;
    if (avformat_open_input(&raw, url.c_str(), nullptr, nullptr) < 0) {
        return {};
    }
    Input input(raw);
    // Reading stream info reads packets ahead to fill in codec parameters; SectionReach opens
    // without it because it only reads packets and their timestamps.
    if (streamInfo && avformat_find_stream_info(raw, nullptr) < 0) {
        return {};
    }
    return input;
}

// Converts a timestamp to seconds in its stream's time base: 90000 in 1/90000 gives 1.0 s.
double Seconds(int64_t ts, AVRational base)
{
    return double(ts) * av_q2d(base);
}

bool IsTextSubtitle(AVCodecID id)
{
    // The descriptor is null for an unknown codec id, which counts as not a text subtitle.
    const AVCodecDescriptor* d = avcodec_descriptor_get(id);
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

// Seeks to the latest point at or before `seconds` of the source's timeline.
void SeekBefore(AVFormatContext* c, double seconds)
{
    // The seek target is in AV_TIME_BASE units because the stream index is -1: 12.5 s becomes
    // 12500000, and a maximum equal to the target keeps the landing point at or before it; when
    // that seek fails, the older backward seek is tried, and when both fail, reading starts
    // wherever the context already is.
    const int64_t ts = std::llround(seconds * AV_TIME_BASE);
    if (avformat_seek_file(c, -1, INT64_MIN, ts, ts, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(c, -1, ts, AVSEEK_FLAG_BACKWARD);
    }
}

} // namespace

int SourceProbe::Count(char kind) const
{
    return int(std::count_if(streams.begin(), streams.end(),
                             [kind](const ProbedStream& s) { return s.kind == kind; }));
}

SourceProbe ProbeSource(const std::string& path)
{
    SourceProbe probe;
    const Input input = Open(path, true);
    if (!input) {
        return probe;
    }
    AVFormatContext* c = input.get();
    probe.opened = true;
    probe.format = c->iformat->name;
    // An unknown start time leaves startTime at 0, so section times then count from timestamp
    // zero.
    if (c->start_time != AV_NOPTS_VALUE) {
        probe.startTime = double(c->start_time) / AV_TIME_BASE;
    }
    for (unsigned i = 0; i < c->nb_streams; ++i) {
        const AVStream* st = c->streams[i];
        const AVCodecParameters* p = st->codecpar;
        ProbedStream s;
        s.index = int(i);
        s.codec = avcodec_get_name(p->codec_id);
        s.attachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        switch (p->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            s.kind = 'v';
            s.width = p->width;
            s.height = p->height;
            s.pixelFormat = p->format;
            break;
        case AVMEDIA_TYPE_AUDIO:
            s.kind = 'a';
            s.channels = p->ch_layout.nb_channels;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            s.kind = 's';
            s.textSubtitle = IsTextSubtitle(p->codec_id);
            break;
        default:
            break;
        }
        // mainVideo is a position in probe.streams; each stream is pushed once in index order, so
        // here it equals the stream's index as well.
        if (s.kind == 'v' && !s.attachedPicture && probe.mainVideo < 0) {
            probe.mainVideo = int(probe.streams.size());
        }
        probe.streams.push_back(s);
    }
    // MPEG transport and program streams carry no index: an input seek there estimates a byte
    // position from the bit rate and may land after the frame asked for.
    const std::string name = probe.format;
    const bool noIndexFormat = name == "mpegts" || name == "mpeg" || name == "mpegvideo" ||
                               name.find("mpegts") != std::string::npos;
    const ProbedStream* video = probe.MainVideo();
    // A source with no main video counts as indexed; otherwise the video stream must have index
    // entries, or the demuxer must have its own seek function.
    const bool indexed = !video || avformat_index_get_entries_count(c->streams[video->index]) > 0 ||
                         c->iformat->read_seek != nullptr || c->iformat->read_seek2 != nullptr;
    probe.exactSeek = !noIndexFormat && indexed;
    return probe;
}

double SectionReach(const std::string& path, const SourceProbe& probe, double start,
                    double duration)
{
    const Input input = Open(path, false);
    if (!input || !probe.opened) {
        return -1;
    }
    AVFormatContext* c = input.get();
    // Example: start 5, duration 20 on a source starting at 0 gives from 5 and to 25; the seek
    // goes to 15, so only the last 10 s are scanned and earlier frames do not raise reach.
    const double from = probe.startTime + start;
    const double to = from + duration;
    // Frames sparse enough to matter are found in the last seconds of the section.
    SeekBefore(c, std::max(from, to - 10.0));
    Packet packet(av_packet_alloc());
    double reach = -1;
    while (av_read_frame(c, packet.get()) >= 0) {
        const AVStream* st = c->streams[packet->stream_index];
        const AVMediaType type = st->codecpar->codec_type;
        // Only real video and audio count; subtitles, data and cover art do not extend the reach.
        const bool counted =
            (type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC)) ||
            type == AVMEDIA_TYPE_AUDIO;
        // pts is preferred, with dts as the fallback; a packet with neither is skipped.
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (counted && ts != AV_NOPTS_VALUE) {
            const double begin = Seconds(ts, st->time_base);
            if (begin >= to) {
                av_packet_unref(packet.get());
                // Continuing the example, a frame at 24.0 lasting 0.5 gives reach 24.5, and the
                // first packet at 25 or later returns min(24.5, 25) - 5 = 19.5; with no counted
                // frame in range, reach stays -1 and the result clamps to 0.
                return std::max(0.0, std::min(reach, to) - from);
            }
            if (begin >= from) {
                reach = std::max(reach, begin + Seconds(packet->duration, st->time_base));
            }
        }
        av_packet_unref(packet.get());
    }
    return -1; // the file ends inside the section
}

double MediaLength(const std::string& path)
{
    const Input input = Open(path, true);
    if (!input || input->duration == AV_NOPTS_VALUE || input->duration < 0) {
        return -1;
    }
    return double(input->duration) / AV_TIME_BASE;
}

namespace {

struct OutputCloser
{
    // pb is set only once avio_open has succeeded, so a context that failed before that is freed
    // without closing anything.
    void operator()(AVFormatContext* c) const
    {
        if (c->pb) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

} // namespace

bool WriteSectionSubtitles(const std::string& path, const SourceProbe& probe,
                           const std::vector<int>& streams, double start, double duration,
                           const std::string& target, std::string& error)
{
    const Input input = Open(path, true);
    if (!input) {
        error = "cannot read the source's subtitles";
        return false;
    }
    AVFormatContext* in = input.get();
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "matroska", target.c_str()) < 0) {
        error = "cannot make a subtitle file";
        return false;
    }
    Output out(raw);
    // Maps each input stream index to its output stream, or -1 for streams that are not written.
    std::vector<int> outIndex(in->nb_streams, -1);
    for (int index : streams) {
        // Indexes outside the source's streams are skipped without an error.
        if (index < 0 || unsigned(index) >= in->nb_streams) {
            continue;
        }
        const AVStream* from = in->streams[index];
        AVStream* to = avformat_new_stream(raw, nullptr);
        if (!to || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) {
            error = "cannot make a subtitle file";
            return false;
        }
        // A zero tag lets the Matroska muxer choose its own tag for the codec.
        to->codecpar->codec_tag = 0;
        // Millisecond time base asked for; the muxer may change it at the header, which is why
        // packets are rescaled before writing.
        to->time_base = AVRational{1, 1000};
        to->disposition = from->disposition;
        av_dict_copy(&to->metadata, from->metadata, 0);
        outIndex[size_t(index)] = to->index;
    }
    if (avio_open(&raw->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(raw, nullptr) < 0) {
        error = "cannot write a subtitle file";
        return false;
    }
    const double from = probe.startTime + start;
    const double to = from + duration;
    // A cue that shows over the section's start may have begun a while before it.
    SeekBefore(in, std::max(probe.startTime, from - 30.0));
    Packet packet(av_packet_alloc());
    while (av_read_frame(in, packet.get()) >= 0) {
        const AVStream* st = in->streams[packet->stream_index];
        const int slot = outIndex[size_t(packet->stream_index)];
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts == AV_NOPTS_VALUE) {
            av_packet_unref(packet.get());
            continue;
        }
        const double begin = Seconds(ts, st->time_base);
        // Reading stops once any packet begins more than 5 s past the section's end; the margin
        // lets interleaved streams deliver cues that begin just before the end.
        if (begin > to + 5.0) {
            av_packet_unref(packet.get());
            break;
        }
        if (slot < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        // A cue of unknown length (a picture shown until the next one) is kept only when it
        // begins in the section.
        const bool timed = packet->duration > 0;
        const double end = timed ? begin + Seconds(packet->duration, st->time_base) : begin;
        const double shown = std::max(begin, from);
        const double gone = std::min(end, to);
        // A packet is dropped when it begins at or after the end, when a timed cue has no overlap
        // with the section, or when an untimed cue begins before the start.
        if (begin >= to || (timed ? gone <= shown : begin < from)) {
            av_packet_unref(packet.get());
            continue;
        }
        packet->stream_index = slot;
        // Example: section 10 to 20 and a cue at 8 lasting 4 s give shown 10 and gone 12, so it is
        // written at 0 ms for 2000 ms.
        packet->pts = packet->dts = std::llround((shown - from) * 1000);
        // A cue is kept at 1 ms or more, so rounding cannot turn a timed cue into an untimed one.
        packet->duration = timed ? std::max<int64_t>(1, std::llround((gone - shown) * 1000)) : 0;
        packet->pos = -1;
        packet->time_base = AVRational{1, 1000};
        av_packet_rescale_ts(packet.get(), AVRational{1, 1000}, raw->streams[slot]->time_base);
        if (av_interleaved_write_frame(raw, packet.get()) < 0) {
            error = "cannot write a subtitle file";
            return false;
        }
    }
    // The trailer finishes the Matroska file; the output handle closes it on every return.
    if (av_write_trailer(raw) < 0) {
        error = "cannot write a subtitle file";
        return false;
    }
    return true;
}
