// SPDX-License-Identifier: GPL-3.0-or-later
#include "SectionCopy.h"

#include "FfmpegRunner.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void Say(const std::string& text)
{
    WriteAll(STDERR_FILENO, "wmaspi.dll: " + text + "\n");
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct PacketFreer
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFreer>;

// The output, closed and freed however the copy ends.
struct Output
{
    AVFormatContext* c = nullptr;
    ~Output()
    {
        if (c && c->pb) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
};

// The codec tag is kept where the clip's container knows it for the codec (or keeps no table),
// and left to the muxer otherwise: an AVI's "XVID" means nothing to MP4.
uint32_t TagFor(const AVOutputFormat* format, const AVCodecParameters* par)
{
    unsigned int tag = 0;
    if (!format->codec_tag || av_codec_get_id(format->codec_tag, par->codec_tag) == par->codec_id ||
        !av_codec_get_tag2(format->codec_tag, par->codec_id, &tag)) {
        return par->codec_tag;
    }
    return 0;
}

// The source's chapters that overlap the section, moved to the clip's start and trimmed to its
// length.
int CopyChapters(const AVFormatContext* in, AVFormatContext* out, double from, double length)
{
    const int64_t offsetUs = std::llround(from * 1e6);
    const int64_t lengthUs = std::llround(length * 1e6);
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* ch = in->chapters[i];
        const int64_t offset = av_rescale_q(offsetUs, AV_TIME_BASE_Q, ch->time_base);
        const int64_t span = av_rescale_q(lengthUs, AV_TIME_BASE_Q, ch->time_base);
        if (ch->end < offset) {
            continue;
        }
        if (ch->start > offset + span) {
            break;
        }
        auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!copy) {
            return AVERROR(ENOMEM);
        }
        copy->id = ch->id;
        copy->time_base = ch->time_base;
        copy->start = std::max<int64_t>(0, ch->start - offset);
        copy->end = std::min(span, ch->end - offset);
        av_dict_copy(&copy->metadata, ch->metadata, 0);
        int count = int(out->nb_chapters);
        av_dynarray_add(&out->chapters, &count, copy);
        out->nb_chapters = unsigned(count);
        if (!out->chapters) {
            av_dict_free(&copy->metadata);
            av_free(copy);
            return AVERROR(ENOMEM);
        }
    }
    return 0;
}

} // namespace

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

bool CanCopySection(const AVFormatContext* in, int video)
{
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (int(i) == video || type == AVMEDIA_TYPE_DATA) {
            continue;
        }
        if (type != AVMEDIA_TYPE_AUDIO || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            return false;
        }
    }
    return true;
}

int CopySection(const SectionCopy& copy, const std::function<void(double)>& onSeconds,
                long long& written)
{
    written = 0;
    AVFormatContext* in = copy.in;
    const AVStream* vs = in->streams[copy.video];
    Output out;
    int rc = avformat_alloc_output_context2(&out.c, nullptr, nullptr, copy.output.c_str());
    if (rc < 0 || !out.c) {
        Say(copy.output + ": " + AvError(rc < 0 ? rc : AVERROR_MUXER_NOT_FOUND));
        return 1;
    }
    // The clip's streams: the video first, then the others in the source's order.
    std::vector<int> sources{copy.video};
    sources.insert(sources.end(), copy.streams.begin(), copy.streams.end());
    std::vector<int> clipStream(in->nb_streams, -1);
    for (size_t k = 0; k < sources.size(); ++k) {
        const AVStream* ist = in->streams[sources[k]];
        AVStream* ost = avformat_new_stream(out.c, nullptr);
        if (!ost || avcodec_parameters_copy(ost->codecpar, ist->codecpar) < 0) {
            Say(copy.output + ": " + AvError(AVERROR(ENOMEM)));
            return 1;
        }
        ost->codecpar->codec_tag = TagFor(out.c->oformat, ist->codecpar);
        ost->time_base = ist->time_base;
        ost->avg_frame_rate = ist->avg_frame_rate;
        ost->r_frame_rate = ist->r_frame_rate;
        ost->sample_aspect_ratio = ist->sample_aspect_ratio;
        ost->disposition = ist->disposition;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        for (int s = 0; s < ist->nb_side_data; ++s) {
            const AVPacketSideData& sd = ist->side_data[s];
            uint8_t* data = av_stream_new_side_data(ost, sd.type, sd.size);
            if (data) {
                std::copy(sd.data, sd.data + sd.size, data);
            }
        }
        clipStream[size_t(sources[k])] = int(k);
    }
    av_dict_copy(&out.c->metadata, in->metadata, 0);
    av_dict_set(&out.c->metadata, "encoder", LIBAVFORMAT_IDENT, 0);
    if ((rc = CopyChapters(in, out.c, copy.from, copy.end - copy.from)) < 0) {
        Say(copy.output + ": " + AvError(rc));
        return 1;
    }

    AVDictionary* options = nullptr;
    if (!copy.avoidNegative.empty()) {
        av_dict_set(&options, "avoid_negative_ts", copy.avoidNegative.c_str(), 0);
    }
    rc = avio_open(&out.c->pb, ("file:" + copy.output).c_str(), AVIO_FLAG_WRITE);
    if (rc >= 0) {
        rc = avformat_write_header(out.c, &options);
    }
    av_dict_free(&options);
    if (rc < 0) {
        Say(copy.output + ": " + AvError(rc));
        if (out.c->pb) {
            avio_closep(&out.c->pb);
            std::remove(copy.output.c_str());
        }
        return 1;
    }

    for (unsigned i = 0; i < in->nb_streams; ++i) {
        in->streams[i]->discard = clipStream[i] >= 0 ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    SeekBefore(in, copy.video, copy.keyPts);

    // Each stream's packets are moved so that the key frame shows at 0; the muxer then shifts
    // them all alike where its container wants no negative times.
    struct Track
    {
        int64_t offset = 0; // the key frame's time in the stream's time base
        int64_t end = 0;    // the section's end in it
        bool started = false;
        bool done = false;
    };
    std::vector<Track> tracks(in->nb_streams);
    for (const int s : sources) {
        const AVRational tb = in->streams[s]->time_base;
        tracks[size_t(s)].offset = av_rescale_q(copy.keyPts, vs->time_base, tb);
        tracks[size_t(s)].end =
            int64_t(std::ceil(copy.end / av_q2d(tb) - 1e-6 / av_q2d(tb))); // first tick after
    }
    Track& videoTrack = tracks[size_t(copy.video)];
    videoTrack.offset = copy.keyPts;

    Packet pkt(av_packet_alloc());
    auto allDone = [&] {
        return std::all_of(sources.begin(), sources.end(),
                           [&](int s) { return tracks[size_t(s)].done; });
    };
    bool failed = false;
    while (!failed && !StopRequested() && !allDone() && (rc = av_read_frame(in, pkt.get())) >= 0) {
        const int s = pkt->stream_index;
        if (s < 0 || s >= int(in->nb_streams) || clipStream[size_t(s)] < 0 ||
            tracks[size_t(s)].done) {
            av_packet_unref(pkt.get());
            continue;
        }
        Track& t = tracks[size_t(s)];
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        bool keep = ts != AV_NOPTS_VALUE;
        if (keep && s == copy.video) {
            if (!t.started) {
                keep = (pkt->flags & AV_PKT_FLAG_KEY) != 0 && pkt->pts == copy.keyPts;
            } else if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < copy.keyPts) {
                keep = false; // a picture of the group before
            } else if (copy.frames >= 0 ? written >= copy.frames : ts >= t.end) {
                t.done = true;
                keep = false;
            }
        } else if (keep) {
            if (ts >= t.end) {
                t.done = true;
                keep = false;
            } else if (!t.started && ts < t.offset) {
                keep = false; // begins before the section
            }
        }
        if (!keep) {
            av_packet_unref(pkt.get());
            continue;
        }
        t.started = true;
        if (s == copy.video) {
            ++written;
            onSeconds(double(pkt->pts - t.offset) * av_q2d(vs->time_base));
        }
        const AVRational tb = in->streams[s]->time_base;
        if (pkt->pts != AV_NOPTS_VALUE) {
            pkt->pts -= t.offset;
        }
        if (pkt->dts != AV_NOPTS_VALUE) {
            pkt->dts -= t.offset;
        }
        pkt->pos = -1;
        pkt->stream_index = clipStream[size_t(s)];
        av_packet_rescale_ts(pkt.get(), tb, out.c->streams[pkt->stream_index]->time_base);
        if ((rc = av_interleaved_write_frame(out.c, pkt.get())) < 0) {
            Say(copy.output + ": " + AvError(rc));
            failed = true;
        }
        av_packet_unref(pkt.get());
    }
    if (!failed && rc < 0 && rc != AVERROR_EOF) {
        Say(copy.in->url + std::string(": ") + AvError(rc));
        failed = true;
    }
    if (!failed && !videoTrack.started) {
        Say(copy.output + ": the key frame to copy from was not found");
        failed = true;
    }
    if ((rc = av_write_trailer(out.c)) < 0 && !failed) {
        Say(copy.output + ": " + AvError(rc));
        failed = true;
    }
    if (out.c->pb) {
        avio_flush(out.c->pb);
        rc = out.c->pb->error;
        const int closed = avio_closep(&out.c->pb);
        rc = rc < 0 ? rc : closed;
        if (rc < 0 && !failed) {
            Say(copy.output + ": " + AvError(rc));
            failed = true;
        }
    }
    if (failed) {
        std::remove(copy.output.c_str()); // a clip not written to its end is no clip
        return 1;
    }
    return StopRequested() ? 128 + SIGTERM : 0;
}
