// SPDX-License-Identifier: GPL-3.0-or-later
#include "SectionCopy.h"

#include "FfmpegRunner.h"
#include "LibavHandles.h"
#include "NalUnits.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using lav::Codec;
using lav::Frame;
using lav::Packet;

using lav::Output;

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

// MPEG-2 and MPEG-4 Part 2 keep their sequence header (VOL) in the container where a key frame
// does not repeat it. A copied part starts with its own, as the parts before it may have been
// rebuilt with others.
bool CarriesHeaders(const AVPacket* pkt, const AVCodecParameters* par)
{
    if (par->codec_id != AV_CODEC_ID_MPEG4 && par->codec_id != AV_CODEC_ID_MPEG2VIDEO) {
        return true;
    }
    if (par->extradata_size < 4 || pkt->size < 4) {
        return true;
    }
    const uint8_t* d = pkt->data;
    if (d[0] != 0 || d[1] != 0 || d[2] != 1) {
        return false;
    }
    if (par->codec_id == AV_CODEC_ID_MPEG2VIDEO) {
        return d[3] == 0xb3; // a sequence header
    }
    return d[3] == 0xb0 || (d[3] >= 0x20 && d[3] <= 0x2f) || (d[3] <= 0x1f); // VOS, VOL or VO
}

void PrependHeaders(AVPacket* pkt, const AVCodecParameters* par)
{
    Packet joined(av_packet_alloc());
    if (av_new_packet(joined.get(), par->extradata_size + pkt->size) < 0 ||
        av_packet_copy_props(joined.get(), pkt) < 0) {
        return;
    }
    std::memcpy(joined->data, par->extradata, size_t(par->extradata_size));
    std::memcpy(joined->data + par->extradata_size, pkt->data, size_t(pkt->size));
    av_packet_unref(pkt);
    av_packet_move_ref(pkt, joined.get());
}

bool FitsApart(const SectionRebuild& part, int width, int height)
{
    const double bytes =
        0.5 * double(std::max<long long>(part.count, 0)) * double(width) * double(height);
    return part.count > 0 && bytes <= 256.0 * 1024 * 1024;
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

namespace {

struct FilterFreer
{
    void operator()(AVBSFContext* b) const { av_bsf_free(&b); }
};

// True for an H.264 picture that no other picture refers to (every slice's nal_ref_idc is 0).
bool IsNonReference(const AVPacket* pkt, const AVCodecParameters* par)
{
    if (!par || par->codec_id != AV_CODEC_ID_H264 || pkt->size < 5) {
        return false;
    }
    const uint8_t* d = pkt->data;
    const size_t size = size_t(pkt->size);
    int slices = 0;
    auto unit = [&](const uint8_t* nal) {
        const int type = nal[0] & 0x1f;
        if (type == 1 || type == 5) {
            ++slices;
            return (nal[0] & 0x60) == 0;
        }
        return true;
    };
    const size_t lengthSize =
        par->extradata_size > 4 && par->extradata[0] == 1 ? size_t(par->extradata[4] & 3) + 1 : 0;
    return ForEachNalUnit(d, size, lengthSize, unit) && slices > 0;
}

struct ParametersFreer
{
    void operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }
};

// What a rebuild needs to know of the video stream, copied, so that a rebuild on another thread
// does not read the stream the source's reader updates.
struct VideoOf
{
    explicit VideoOf(const AVStream* vs)
        : par(avcodec_parameters_alloc()), timeBase(vs->time_base),
          rate(vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate)
    {
        if (par && avcodec_parameters_copy(par.get(), vs->codecpar) < 0) {
            par.reset();
        }
    }
    std::unique_ptr<AVCodecParameters, ParametersFreer> par;
    AVRational timeBase;
    AVRational rate;
};

// Rebuilds one part of the video: its packets, in decoding order from its key frame, are
// decoded, and the frames it keeps encoded with libx264; the encoded packets go to `out`.
class PartRebuild
{
public:
    using Out = std::function<bool(AVPacket*)>;

    PartRebuild(const VideoOf& video, const SectionRebuild& part, Out out)
        : m_video(video), m_part(part), m_out(std::move(out))
    {}

    bool Open();
    // Takes the next packet; false after a failure (see Error()).
    bool Feed(AVPacket* pkt);
    // Gives up the frames the decoder and the encoder still hold; false if any were missing.
    bool Finish();
    // All the part's frames are encoded and written.
    bool Done() const { return m_flushed; }
    const std::string& Error() const { return m_error; }

private:
    bool Fail(const std::string& what, int code = 0)
    {
        if (m_error.empty()) {
            m_error = what + (code < 0 ? ": " + lav::Error(code) : std::string());
        }
        return false;
    }
    bool OpenEncoder(const AVFrame* frame);
    bool Drain(bool flush);
    bool Encode(AVFrame* frame);

    const VideoOf& m_video;
    const SectionRebuild& m_part;
    Out m_out;
    Codec m_decoder;
    Codec m_encoder;
    long long m_decoded = 0;
    long long m_encoded = 0;
    bool m_flushed = false;
    std::string m_error;
};

bool PartRebuild::Open()
{
    const AVCodecParameters* par = m_video.par.get();
    if (!par) {
        return Fail("decoder", AVERROR(ENOMEM));
    }
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        return Fail("no decoder for the rebuilt frames");
    }
    m_decoder.reset(avcodec_alloc_context3(decoder));
    if (!m_decoder) {
        return Fail("decoder", AVERROR(ENOMEM));
    }
    int rc = avcodec_parameters_to_context(m_decoder.get(), par);
    m_decoder->pkt_timebase = m_video.timeBase;
    m_decoder->thread_count = 0;
    if (rc < 0 || (rc = avcodec_open2(m_decoder.get(), decoder, nullptr)) < 0) {
        return Fail("decoder", rc);
    }
    return true;
}

// The encoder is opened on the first frame it takes, whose size, pixel format and interlacing
// it keeps.
bool PartRebuild::OpenEncoder(const AVFrame* frame)
{
    const std::string name = m_part.encoder.empty() ? "libx264" : m_part.encoder;
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    m_encoder.reset(encoder ? avcodec_alloc_context3(encoder) : nullptr);
    if (!m_encoder) {
        return Fail("no encoder for the rebuilt frames");
    }
    const AVCodecParameters* par = m_video.par.get();
    AVCodecContext* e = m_encoder.get();
    e->width = frame->width;
    e->height = frame->height;
    e->pix_fmt = AVPixelFormat(frame->format);
    e->sample_aspect_ratio = par->sample_aspect_ratio;
    e->time_base = m_video.timeBase;
    e->framerate = m_video.rate;
    e->color_range = par->color_range;
    e->color_primaries = par->color_primaries;
    e->color_trc = par->color_trc;
    e->colorspace = par->color_space;
    e->chroma_sample_location = par->chroma_location;
    e->thread_count = 0;
    if (frame->interlaced_frame) {
        e->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        e->field_order = frame->top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
    }
    AVDictionary* options = nullptr;
    for (const auto& [key, value] : m_part.options) {
        if (key == "q") {
            // A fixed quantiser, as FFmpeg's -q:v sets it.
            e->flags |= AV_CODEC_FLAG_QSCALE;
            e->global_quality = int(FF_QP2LAMBDA * std::atof(value.c_str()));
            continue;
        }
        av_dict_set(&options, key.c_str(), value.c_str(), 0);
    }
    const int rc = avcodec_open2(e, encoder, &options);
    const AVDictionaryEntry* unused = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    const std::string unknown = unused ? unused->key : "";
    av_dict_free(&options);
    if (rc < 0) {
        return Fail("encoder", rc);
    }
    if (!unknown.empty()) {
        return Fail("the encoder does not know the option " + unknown);
    }
    return true;
}

bool PartRebuild::Feed(AVPacket* pkt)
{
    if (m_flushed) {
        return true;
    }
    if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < m_part.decodeFrom) {
        // A leading picture of the key frame the part is decoded from: it refers to the group
        // before, which is not decoded.
        return true;
    }
    if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < m_part.from &&
        IsNonReference(pkt, m_video.par.get())) {
        // Shown before the part and referred to by no other frame: not worth decoding.
        return true;
    }
    const int rc = avcodec_send_packet(m_decoder.get(), pkt);
    if (rc < 0 && rc != AVERROR_INVALIDDATA) {
        return Fail("decoding", rc);
    }
    return Drain(false);
}

// Takes the frames the decoder has ready (all of them with `flush`) to the encoder. Once the
// part's last frame is encoded, the encoder gives up what it holds.
bool PartRebuild::Drain(bool flush)
{
    Frame frame(av_frame_alloc());
    if (flush) {
        avcodec_send_packet(m_decoder.get(), nullptr);
    }
    int rc = 0;
    while (!m_flushed && (rc = avcodec_receive_frame(m_decoder.get(), frame.get())) >= 0) {
        // Frames whose packets were passed over are missing here: the frames are told apart by
        // their showing times, or by their number where a frame has none.
        const long long n = m_decoded++;
        // Only H.264 passes packets over; the showing times other containers (AVI) give the
        // decoder's frames are guessed, so frames are counted there.
        const int64_t pts = frame->best_effort_timestamp;
        const bool byTime = pts != AV_NOPTS_VALUE && m_video.par->codec_id == AV_CODEC_ID_H264;
        if (byTime ? pts >= m_part.from : n >= m_part.skip) {
            frame->pts = frame->best_effort_timestamp;
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            if ((!m_encoder && !OpenEncoder(frame.get())) || !Encode(frame.get())) {
                return false;
            }
            if (++m_encoded == m_part.count && !Encode(nullptr)) {
                return false;
            }
        }
        av_frame_unref(frame.get());
    }
    if (!m_flushed && rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) {
        return Fail("decoding", rc);
    }
    return true;
}

bool PartRebuild::Encode(AVFrame* frame)
{
    if (!m_encoder) {
        return Fail("no frame to rebuild");
    }
    int rc = avcodec_send_frame(m_encoder.get(), frame);
    if (rc < 0) {
        return Fail("encoding", rc);
    }
    Packet pkt(av_packet_alloc());
    while ((rc = avcodec_receive_packet(m_encoder.get(), pkt.get())) >= 0) {
        if (!m_out(pkt.get())) {
            return Fail("writing");
        }
        av_packet_unref(pkt.get());
    }
    if (rc == AVERROR_EOF) {
        m_flushed = true;
        return true;
    }
    return rc == AVERROR(EAGAIN) || Fail("encoding", rc);
}

bool PartRebuild::Finish()
{
    if (!m_flushed && (!Drain(true) || (!m_flushed && !Encode(nullptr)))) {
        return false;
    }
    if (m_part.count >= 0 && m_encoded < m_part.count) {
        return Fail(std::to_string(m_encoded) + " of " + std::to_string(m_part.count) +
                    " frames could be rebuilt");
    }
    return true;
}

// A part of a section rebuilt on a thread of its own while the clip's other parts are written:
// it reads the source through a context of its own and keeps the encoded packets until the clip
// takes them.
class ApartRebuild
{
public:
    ApartRebuild(const AVFormatContext* source, int video, const SectionRebuild& part)
        : m_path(source->url), m_format(source->iformat), m_video(video),
          m_of(source->streams[video]), m_part(part)
    {
        m_thread = std::thread([this] { m_ok = Run(); });
    }

    ~ApartRebuild() { Join(); }

    // Waits for the tail; true when all its frames are in Packets().
    bool Join()
    {
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_ok;
    }
    std::vector<Packet>& Packets() { return m_packets; }
    const std::string& Error() const { return m_error; }

private:
    bool Run();

    std::string m_path;
    const AVInputFormat* m_format;
    int m_video;
    VideoOf m_of;
    const SectionRebuild& m_part;
    std::vector<Packet> m_packets;
    std::string m_error;
    bool m_ok = false;
    std::thread m_thread;
};

bool ApartRebuild::Run()
{
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        m_error = "rebuilt part: " + lav::Error(AVERROR(ENOMEM));
        return false;
    }
    raw->flags |= AVFMT_FLAG_GENPTS;
    int rc = avformat_open_input(&raw, m_path.c_str(), m_format, nullptr);
    if (rc < 0) {
        m_error = m_path + ": " + lav::Error(rc);
        return false;
    }
    struct Closer
    {
        AVFormatContext* c;
        ~Closer() { avformat_close_input(&c); }
    } closer{raw};
    // As the source was read for the plan, so that its showing times are guessed alike.
    if ((rc = avformat_find_stream_info(raw, nullptr)) < 0) {
        m_error = m_path + ": " + lav::Error(rc);
        return false;
    }
    if (int(raw->nb_streams) <= m_video || !m_of.par ||
        raw->streams[m_video]->codecpar->codec_id != m_of.par->codec_id) {
        m_error = m_path + ": the video is not where it was";
        return false;
    }
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        raw->streams[i]->discard = int(i) == m_video ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    SeekBefore(raw, m_video, m_part.decodeFrom);
    PartRebuild part(m_of, m_part, [&](AVPacket* p) {
        m_packets.emplace_back(av_packet_clone(p));
        return m_packets.back() != nullptr;
    });
    if (!part.Open()) {
        m_error = "rebuilt part: " + part.Error();
        return false;
    }
    Packet pkt(av_packet_alloc());
    bool started = false;
    while (!part.Done() && !StopRequested() && (rc = av_read_frame(raw, pkt.get())) >= 0) {
        const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0 && pkt->pts != AV_NOPTS_VALUE;
        if (pkt->stream_index == m_video) {
            if (!started && key && pkt->pts == m_part.decodeFrom) {
                started = true;
            } else if (started && key && pkt->pts == m_part.decodeTo) {
                av_packet_unref(pkt.get());
                break;
            }
            if (started && !part.Feed(pkt.get())) {
                m_error = "rebuilt part: " + part.Error();
                return false;
            }
        }
        av_packet_unref(pkt.get());
    }
    if (StopRequested()) {
        return false;
    }
    if (rc < 0 && rc != AVERROR_EOF) {
        m_error = m_path + ": " + lav::Error(rc);
        return false;
    }
    if (!started) {
        m_error = "rebuilt part: the key frame to start from was not found";
        return false;
    }
    if (!part.Finish()) {
        m_error = "rebuilt part: " + part.Error();
        return false;
    }
    return true;
}

// Writes one clip from the source it reads once, in decoding order: the video's parts (rebuilt
// frames, copied packets) one after the other, the other streams' packets as they come. A tail
// that follows a copy is rebuilt alongside, on a thread of its own.
class ClipWriter
{
public:
    ClipWriter(const SectionCopy& copy, const std::function<void(double)>& onSeconds)
        : m_copy(copy), m_onSeconds(onSeconds), m_in(copy.in), m_vs(copy.in->streams[copy.video]),
          m_of(m_vs)
    {}

    ~ClipWriter()
    {
        m_head.reset(); // before the source they read the stream's parameters from
        m_tail.reset();
        if (m_out.c && m_out.c->pb) {
            avio_closep(&m_out.c->pb);
            std::remove(m_copy.output.c_str());
        }
    }

    int Run(long long& written);

private:
    struct Region
    {
        bool rebuild = false;
        int64_t start = 0;
        int64_t end = INT64_MAX;
        const SectionRebuild* part = nullptr;
        bool apart = false; // rebuilt on its own thread
    };
    struct Track
    {
        int64_t offset = 0; // the clip's start in the stream's time base
        int64_t end = 0;    // the section's end in it
        bool started = false;
        bool done = false;
    };

    bool Open();
    bool Fail(const std::string& what, int code = 0)
    {
        Say(what + (code < 0 ? ": " + lav::Error(code) : std::string()));
        m_failed = true;
        return false;
    }
    bool Video(AVPacket* pkt);
    bool Begin(const Region& r);
    bool Feed(AVPacket* pkt);
    bool Finish();
    bool WriteVideo(AVPacket* pkt);
    bool Write(AVPacket* pkt, int source);

    const SectionCopy& m_copy;
    const std::function<void(double)>& m_onSeconds;
    AVFormatContext* m_in;
    const AVStream* m_vs;
    const VideoOf m_of;
    Output m_out;
    std::vector<int> m_clipStream;
    std::vector<Track> m_tracks;
    std::vector<Region> m_regions;
    size_t m_region = 0;
    bool m_started = false;
    bool m_videoDone = false;
    bool m_failed = false;
    long long m_written = 0;
    int64_t m_lastDts = INT64_MIN; // the clip's video, in its time base
    std::unique_ptr<AVBSFContext, FilterFreer> m_annexB;
    std::unique_ptr<PartRebuild> m_rebuild; // the part being rebuilt here
    std::unique_ptr<ApartRebuild> m_head;   // a head decoded through the copy's key frame
    std::unique_ptr<ApartRebuild> m_tail;
    bool m_renumber = false;       // the clip's container keeps decoding order only (AVI)
    int64_t m_nextDts = INT64_MIN; // then: the next video packet's decoding time
    bool m_copyHeaders = true;     // the copy's first packet still to be given its headers
};

bool ClipWriter::Open()
{
    int rc = avformat_alloc_output_context2(&m_out.c, nullptr, nullptr, m_copy.output.c_str());
    if (rc < 0 || !m_out.c) {
        return Fail(m_copy.output, rc < 0 ? rc : AVERROR_MUXER_NOT_FOUND);
    }
    // Rebuilt H.264 frames carry their own parameter sets in the stream: the copied packets are
    // given theirs there too, and the clip's container takes the stream in that form.
    const AVCodecParameters* vpar = m_vs->codecpar;
    const bool rebuilds = m_copy.hasHead || m_copy.hasTail;
    if (rebuilds && vpar->codec_id == AV_CODEC_ID_H264 && vpar->extradata_size > 0 &&
        vpar->extradata[0] == 1) {
        AVBSFContext* bsf = nullptr;
        const AVBitStreamFilter* filter = av_bsf_get_by_name("h264_mp4toannexb");
        if (!filter || (rc = av_bsf_alloc(filter, &bsf)) < 0) {
            return Fail("h264_mp4toannexb", rc < 0 ? rc : AVERROR_BSF_NOT_FOUND);
        }
        m_annexB.reset(bsf);
        avcodec_parameters_copy(bsf->par_in, vpar);
        bsf->time_base_in = m_vs->time_base;
        if ((rc = av_bsf_init(bsf)) < 0) {
            return Fail("h264_mp4toannexb", rc);
        }
    }
    std::vector<int> sources{m_copy.video};
    sources.insert(sources.end(), m_copy.streams.begin(), m_copy.streams.end());
    m_clipStream.assign(m_in->nb_streams, -1);
    m_tracks.assign(m_in->nb_streams, Track{});
    for (size_t k = 0; k < sources.size(); ++k) {
        const AVStream* ist = m_in->streams[sources[k]];
        AVStream* ost = avformat_new_stream(m_out.c, nullptr);
        const AVCodecParameters* par = k == 0 && m_annexB
                                           ? m_annexB->par_out
                                           : static_cast<const AVCodecParameters*>(ist->codecpar);
        if (!ost || avcodec_parameters_copy(ost->codecpar, par) < 0) {
            return Fail(m_copy.output, AVERROR(ENOMEM));
        }
        ost->codecpar->codec_tag = TagFor(m_out.c->oformat, ist->codecpar);
        // As FFmpeg copies sound: a block size that AVI gives AC-3 and MP3 would make the
        // clip's sound read back as if of fixed-size samples, all at the start.
        AVCodecParameters* out = ost->codecpar;
        if ((out->codec_id == AV_CODEC_ID_MP3 &&
             (out->block_align == 1 || out->block_align == 1152 || out->block_align == 576)) ||
            out->codec_id == AV_CODEC_ID_AC3) {
            out->block_align = 0;
        }
        ost->time_base = ist->time_base;
        ost->avg_frame_rate = ist->avg_frame_rate;
        ost->r_frame_rate = ist->r_frame_rate;
        ost->sample_aspect_ratio = ist->sample_aspect_ratio;
        ost->disposition = ist->disposition;
        av_dict_copy(&ost->metadata, ist->metadata, 0);
        for (int d = 0; d < ist->nb_side_data; ++d) {
            const AVPacketSideData& sd = ist->side_data[d];
            uint8_t* data = av_stream_new_side_data(ost, sd.type, sd.size);
            if (data) {
                std::copy(sd.data, sd.data + sd.size, data);
            }
        }
        const int s = sources[k];
        m_clipStream[size_t(s)] = int(k);
        const AVRational tb = ist->time_base;
        m_tracks[size_t(s)].offset = av_rescale_q(m_copy.firstPts, m_vs->time_base, tb);
        m_tracks[size_t(s)].end = int64_t(std::ceil((m_copy.end - 1e-6) / av_q2d(tb)));
    }
    m_tracks[size_t(m_copy.video)].offset = m_copy.firstPts;
    av_dict_copy(&m_out.c->metadata, m_in->metadata, 0);
    av_dict_set(&m_out.c->metadata, "encoder", LIBAVFORMAT_IDENT, 0);
    if ((rc = CopyChapters(m_in, m_out.c, m_copy.from, m_copy.end - m_copy.from)) < 0) {
        return Fail(m_copy.output, rc);
    }
    AVDictionary* options = nullptr;
    if (!m_copy.avoidNegative.empty()) {
        av_dict_set(&options, "avoid_negative_ts", m_copy.avoidNegative.c_str(), 0);
    }
    rc = avio_open(&m_out.c->pb, ("file:" + m_copy.output).c_str(), AVIO_FLAG_WRITE);
    if (rc >= 0) {
        rc = avformat_write_header(m_out.c, &options);
    }
    av_dict_free(&options);
    if (rc < 0) {
        return Fail(m_copy.output, rc);
    }

    // A head that ends where the copy starts is rebuilt in line; one whose frames show after
    // the copy's key frame (open groups) is decoded through it on a thread of its own.
    const bool headApart =
        m_copy.hasHead && m_copy.hasCopy && m_copy.head.decodeTo != m_copy.keyPts;
    if (headApart && !FitsApart(m_copy.head, vpar->width, vpar->height)) {
        return Fail(m_copy.output + ": the rebuilt head would take too much memory");
    }
    if (m_copy.hasHead && !headApart) {
        m_regions.push_back({true, m_copy.head.decodeFrom, m_copy.head.decodeTo, &m_copy.head});
    }
    if (m_copy.hasCopy) {
        m_regions.push_back({false, m_copy.keyPts, m_copy.copyTo, nullptr});
    }
    if (m_copy.hasTail) {
        // The tail's packets wait in memory for the copy: a tail that could take more than
        // about 256 MiB (rebuilt frames take up to half a byte a pixel) is rebuilt in line.
        const double bytes = 0.5 * double(std::max<long long>(m_copy.tail.count, 0)) *
                             double(vpar->width) * double(vpar->height);
        const bool apart = m_copy.hasCopy && m_copy.tail.count > 0 && bytes <= 256.0 * 1024 * 1024;
        m_regions.push_back(
            {true, m_copy.tail.decodeFrom, m_copy.tail.decodeTo, &m_copy.tail, apart});
    }
    for (size_t r = 1; r < m_regions.size(); ++r) {
        if (!m_regions[r].apart && m_regions[r].start != m_regions[r - 1].end) {
            return Fail(m_copy.output + ": the parts of the section do not meet");
        }
    }
    if (m_regions.empty()) {
        return Fail(m_copy.output + ": nothing to write");
    }
    for (unsigned i = 0; i < m_in->nb_streams; ++i) {
        m_in->streams[i]->discard = m_clipStream[i] >= 0 ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    m_renumber = std::strcmp(m_out.c->oformat->name, "avi") == 0;
    if (headApart) {
        m_head = std::make_unique<ApartRebuild>(m_in, m_copy.video, m_copy.head);
    }
    if (m_regions.back().apart) {
        m_tail = std::make_unique<ApartRebuild>(m_in, m_copy.video, m_copy.tail);
    }
    // The other streams start with the clip's first frame, which a head apart decodes from
    // before the copy.
    SeekBefore(m_in, m_copy.video,
               headApart ? std::min<int64_t>(m_copy.head.decodeFrom, m_regions.front().start)
                         : m_regions.front().start);
    return true;
}

int ClipWriter::Run(long long& written)
{
    written = 0;
    Packet pkt(av_packet_alloc());
    int rc = 0;
    auto allDone = [&] {
        if (!m_videoDone) {
            return false;
        }
        for (size_t s = 0; s < m_tracks.size(); ++s) {
            if (m_clipStream[s] >= 0 && int(s) != m_copy.video && !m_tracks[s].done) {
                return false;
            }
        }
        return true;
    };
    if (Open()) {
        while (!m_failed && !StopRequested() && !allDone() &&
               (rc = av_read_frame(m_in, pkt.get())) >= 0) {
            const int s = pkt->stream_index;
            if (s >= 0 && s < int(m_in->nb_streams) && m_clipStream[size_t(s)] >= 0) {
                if (s == m_copy.video) {
                    Video(pkt.get());
                } else {
                    Write(pkt.get(), s);
                }
            }
            av_packet_unref(pkt.get());
        }
        if (!m_failed && rc < 0 && rc != AVERROR_EOF) {
            Fail(m_in->url, rc);
        }
        if (!m_failed && !StopRequested() && m_started && !m_videoDone) {
            Finish(); // the last part ran to the end of the stream
        }
        if (!m_failed && !m_started) {
            Fail(m_copy.output + ": the key frame to start from was not found");
        }
    }
    written = m_written;
    if (m_out.c && m_out.c->pb) {
        if ((rc = av_write_trailer(m_out.c)) < 0 && !m_failed) {
            Fail(m_copy.output, rc);
        }
        avio_flush(m_out.c->pb);
        rc = m_out.c->pb->error;
        const int closed = avio_closep(&m_out.c->pb);
        rc = rc < 0 ? rc : closed;
        if (rc < 0 && !m_failed) {
            Fail(m_copy.output, rc);
        }
    }
    if (m_failed) {
        std::remove(m_copy.output.c_str()); // a clip not written to its end is no clip
        return 1;
    }
    return StopRequested() ? 128 + SIGTERM : 0;
}

bool ClipWriter::Video(AVPacket* pkt)
{
    if (m_videoDone) {
        return true;
    }
    const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0 && pkt->pts != AV_NOPTS_VALUE;
    if (!m_started) {
        if (!key || pkt->pts != m_regions.front().start) {
            return true;
        }
        m_started = true;
        if (!Begin(m_regions.front())) {
            return false;
        }
    } else if (key && pkt->pts == m_regions[m_region].end) {
        if (!Finish()) {
            return false;
        }
        if (++m_region == m_regions.size()) {
            m_videoDone = true;
            return true;
        }
        if (!Begin(m_regions[m_region])) {
            return false;
        }
    }
    return Feed(pkt);
}

bool ClipWriter::Begin(const Region& r)
{
    if (!r.rebuild) {
        if (!m_head) {
            return true;
        }
        // The head rebuilt alongside: its packets come before the copy's.
        if (!m_head->Join()) {
            return StopRequested() || Fail(m_copy.output + ": " + m_head->Error());
        }
        for (auto& pkt : m_head->Packets()) {
            if (!WriteVideo(pkt.get())) {
                return false;
            }
            pkt.reset();
        }
        m_head.reset();
        return true;
    }
    if (r.apart) {
        // The tail rebuilt alongside: its packets follow the copy's.
        const bool ok = m_tail->Join();
        if (!ok) {
            return StopRequested() || Fail(m_copy.output + ": " + m_tail->Error());
        }
        for (auto& pkt : m_tail->Packets()) {
            if (!WriteVideo(pkt.get())) {
                return false;
            }
            pkt.reset();
        }
        m_videoDone = true;
        return true;
    }
    m_rebuild =
        std::make_unique<PartRebuild>(m_of, *r.part, [this](AVPacket* p) { return WriteVideo(p); });
    return m_rebuild->Open() || Fail(m_copy.output + ": " + m_rebuild->Error());
}

bool ClipWriter::Feed(AVPacket* pkt)
{
    const Region& r = m_regions[m_region];
    if (r.rebuild) {
        if (m_videoDone) {
            return true;
        }
        if (!m_rebuild->Feed(pkt)) {
            return m_failed ? false : Fail(m_copy.output + ": " + m_rebuild->Error());
        }
        if (m_rebuild->Done() && m_region + 1 == m_regions.size()) {
            // The last part ends with its last frame: the rest of the stream is not read for
            // the video.
            return Finish();
        }
        return true;
    }
    if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < m_copy.keyPts) {
        return true; // a picture of the group before
    }
    if (m_copy.frames >= 0 && m_written >= m_copy.frames && !m_copy.hasTail) {
        m_videoDone = true;
        return true;
    }
    if (m_copy.frames < 0 && pkt->pts != AV_NOPTS_VALUE &&
        pkt->pts >= m_tracks[size_t(m_copy.video)].end && !m_copy.hasTail) {
        m_videoDone = true;
        return true;
    }
    if (m_copyHeaders) {
        m_copyHeaders = false;
        if (!CarriesHeaders(pkt, m_vs->codecpar)) {
            PrependHeaders(pkt, m_vs->codecpar);
        }
    }
    if (!m_annexB) {
        return WriteVideo(pkt);
    }
    int rc = av_bsf_send_packet(m_annexB.get(), pkt);
    while (rc >= 0 && (rc = av_bsf_receive_packet(m_annexB.get(), pkt)) >= 0) {
        if (!WriteVideo(pkt)) {
            return false;
        }
        av_packet_unref(pkt);
    }
    return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF || Fail("h264_mp4toannexb", rc);
}

// Ends the current part: a part rebuilt here gives up the frames its decoder and encoder still
// hold.
bool ClipWriter::Finish()
{
    const Region& r = m_regions[m_region];
    if (m_videoDone || !r.rebuild || r.apart) {
        return true;
    }
    const bool ok = m_rebuild->Finish();
    if (!ok && !m_failed) {
        Fail(m_copy.output + ": " + m_rebuild->Error());
    }
    m_rebuild.reset();
    if (m_region + 1 == m_regions.size()) {
        m_videoDone = true;
    }
    return ok;
}

bool ClipWriter::WriteVideo(AVPacket* pkt)
{
    if (pkt->pts != AV_NOPTS_VALUE) {
        m_onSeconds(double(pkt->pts - m_copy.firstPts) * av_q2d(m_vs->time_base));
    }
    ++m_written;
    pkt->stream_index = m_copy.video;
    return Write(pkt, m_copy.video);
}

bool ClipWriter::Write(AVPacket* pkt, int source)
{
    Track& t = m_tracks[size_t(source)];
    if (source != m_copy.video) {
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (t.done || ts == AV_NOPTS_VALUE) {
            return true;
        }
        if (ts >= t.end) {
            t.done = true;
            return true;
        }
        if (!t.started && ts < t.offset) {
            return true; // begins before the section
        }
    }
    t.started = true;
    if (pkt->pts != AV_NOPTS_VALUE) {
        pkt->pts -= t.offset;
    }
    if (pkt->dts != AV_NOPTS_VALUE) {
        pkt->dts -= t.offset;
    }
    pkt->pos = -1;
    pkt->stream_index = m_clipStream[size_t(source)];
    AVStream* ost = m_out.c->streams[pkt->stream_index];
    av_packet_rescale_ts(pkt, m_in->streams[source]->time_base, ost->time_base);
    if (source == m_copy.video && m_renumber) {
        // AVI keeps the frames in decoding order, one a frame's time after the other: the
        // decoder puts them in showing order again by their kinds.
        const AVRational rate =
            m_vs->avg_frame_rate.num > 0 ? m_vs->avg_frame_rate : m_vs->r_frame_rate;
        const int64_t step = std::max<int64_t>(
            1, rate.num > 0 ? av_rescale_q(1, av_inv_q(rate), ost->time_base) : 1);
        if (m_nextDts == INT64_MIN) {
            m_nextDts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : 0;
        }
        pkt->dts = m_nextDts;
        pkt->pts = AV_NOPTS_VALUE;
        m_nextDts += step;
    } else if (source == m_copy.video && pkt->dts != AV_NOPTS_VALUE) {
        // Where a rebuilt part meets a copied one, decoding times keep rising.
        if (m_lastDts != INT64_MIN && pkt->dts <= m_lastDts) {
            pkt->dts = m_lastDts + 1;
            if (pkt->pts != AV_NOPTS_VALUE && pkt->pts < pkt->dts) {
                pkt->pts = pkt->dts;
            }
        }
        m_lastDts = pkt->dts;
    }
    const int rc = av_interleaved_write_frame(m_out.c, pkt);
    return rc >= 0 || Fail(m_copy.output, rc);
}

} // namespace

int CopySection(const SectionCopy& copy, const std::function<void(double)>& onSeconds,
                long long& written)
{
    ClipWriter writer(copy, onSeconds);
    return writer.Run(written);
}
