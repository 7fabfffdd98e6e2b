// SPDX-License-Identifier: GPL-3.0-or-later
#include "OutputOptions.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// How far before a section an inexact input seek lands, for the exact seek after it to find
// the key frame the section's first frame is decoded from.
constexpr double CoarseSeekMargin = 10.0;

bool Has(const std::vector<std::string>& options, std::initializer_list<const char*> names)
{
    return std::any_of(options.begin(), options.end(), [&](const std::string& o) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return o == n; });
    });
}

// The value of the last of these options, or an empty text.
std::string Value(const std::vector<std::string>& options, std::initializer_list<const char*> names)
{
    std::string value;
    for (size_t i = 0; i + 1 < options.size(); ++i) {
        if (std::any_of(names.begin(), names.end(),
                        [&](const char* n) { return options[i] == n; })) {
            value = options[i + 1];
        }
    }
    return value;
}

std::string Muxer(const std::vector<std::string>& options, const std::string& output)
{
    const std::string forced = Value(options, {"-f"});
    if (!forced.empty()) {
        const AVOutputFormat* f = av_guess_format(forced.c_str(), nullptr, nullptr);
        return f ? f->name : forced;
    }
    const AVOutputFormat* f = av_guess_format(nullptr, output.c_str(), nullptr);
    return f ? f->name : std::string();
}

// Encoders that refuse a frame whose width or height is odd when chroma is subsampled.
bool NeedsEvenSize(const std::string& codec)
{
    for (const char* c :
         {"libx264", "libx264rgb", "libx265", "libopenh264", "wmv1", "wmv2", "h264_vaapi",
          "hevc_vaapi", "h264_nvenc", "hevc_nvenc", "h264_qsv", "hevc_qsv"}) {
        if (codec == c) {
            return true;
        }
    }
    return false;
}

// The pixel format the encoder gets: the profile's, else the source's where the encoder takes
// it, else the encoder's nearest.
AVPixelFormat OutputPixelFormat(const AVCodec* encoder, const std::vector<std::string>& options,
                                int source)
{
    const std::string chosen = Value(options, {"-pix_fmt"});
    if (!chosen.empty()) {
        return av_get_pix_fmt(chosen.c_str());
    }
    const AVPixelFormat from = AVPixelFormat(source);
    if (!encoder || !encoder->pix_fmts || from == AV_PIX_FMT_NONE) {
        return from;
    }
    for (const AVPixelFormat* f = encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == from) {
            return from;
        }
    }
    return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, from, 0, nullptr);
}

// The most channels the encoder takes, 0 when it has no limit of its own.
int MostChannels(const std::string& codec)
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(codec.c_str());
    if (!encoder) {
        return 0;
    }
    if (encoder->ch_layouts) {
        int most = 0;
        for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels; ++l) {
            most = std::max(most, l->nb_channels);
        }
        return most;
    }
    // Encoders that check the count only when they start.
    for (const char* c : {"wmav1", "wmav2", "adpcm_ima_wav", "adpcm_ms", "adpcm_swf",
                          "adpcm_yamaha", "g722", "libgsm", "nellymoser", "ra_144", "roq_dpcm"}) {
        if (codec == c) {
            return 2;
        }
    }
    return 0;
}

// Containers of sound alone that hold exactly one audio stream (some take a cover picture).
bool IsSingleAudioFormat(const std::string& muxer)
{
    for (const char* m : {"mp3", "mp2", "adts", "ac3", "eac3", "wav", "w64", "flac", "aiff", "au",
                          "caf", "amr", "wv", "tta", "truehd", "dts"}) {
        if (muxer == m) {
            return true;
        }
    }
    return false;
}

bool TakesSubtitles(const std::string& muxer, std::string& codec, bool& textOnly)
{
    if (muxer == "matroska") {
        codec = "copy";
        textOnly = false;
        return true;
    }
    if (muxer == "webm") {
        codec = "webvtt";
        textOnly = true;
        return true;
    }
    if (muxer == "mp4" || muxer == "mov" || muxer == "ipod") {
        codec = "mov_text";
        textOnly = true;
        return true;
    }
    return false;
}

} // namespace

std::string PlainSeconds(double seconds)
{
    char text[64];
    if (seconds >= 1e9) {
        std::snprintf(text, sizeof text, "%.0f", seconds);
        return text;
    }
    const long long us = std::llround(seconds * 1e6);
    std::snprintf(text, sizeof text, "%lld.%06lld", us / 1000000, us % 1000000);
    std::string plain(text);
    while (plain.back() == '0') {
        plain.pop_back();
    }
    if (plain.back() == '.') {
        plain.pop_back();
    }
    return plain;
}

OutputPlan PlanOutput(const SourceProbe& probe, double start,
                      const std::vector<std::string>& options, const std::string& output)
{
    OutputPlan plan;
    plan.inputSeek = PlainSeconds(start);
    if (!probe.opened) {
        plan.options = options;
        return plan;
    }
    if (!probe.exactSeek && start > 0) {
        const double coarse = std::max(0.0, start - CoarseSeekMargin);
        plan.inputSeek = PlainSeconds(coarse);
        plan.outputSeek = PlainSeconds(start - coarse);
    }

    std::vector<std::string> added;
    std::vector<std::string> own = options;
    const std::string muxer = Muxer(options, output);
    const AVOutputFormat* format = av_guess_format(muxer.c_str(), nullptr, nullptr);
    const bool audioOnlyFormat =
        IsSingleAudioFormat(muxer) || (format && format->video_codec == AV_CODEC_ID_NONE);
    const bool video = !Has(options, {"-vn"}) && !audioOnlyFormat && probe.MainVideo();
    const bool audio = !Has(options, {"-an"});
    const bool graph = Has(options, {"-filter_complex", "-lavfi"});
    const bool ownMap = Has(options, {"-map"}) || graph;

    // Streams: the main video, every audio track in order, the subtitles the container takes.
    std::vector<const ProbedStream*> audioStreams;
    if (!ownMap) {
        if (video) {
            added.insert(added.end(), {"-map", "0:" + std::to_string(probe.MainVideo()->index)});
        }
        for (const ProbedStream& s : probe.streams) {
            if (audio && s.kind == 'a' && (!audioOnlyFormat || audioStreams.empty())) {
                added.insert(added.end(), {"-map", "0:" + std::to_string(s.index)});
                audioStreams.push_back(&s);
            }
        }
        std::string subtitleCodec;
        bool textOnly = true;
        if (!Has(options, {"-sn", "-c:s", "-scodec", "-codec:s"}) &&
            TakesSubtitles(muxer, subtitleCodec, textOnly)) {
            for (const ProbedStream& s : probe.streams) {
                if (s.kind == 's' && (s.textSubtitle || !textOnly)) {
                    added.insert(added.end(),
                                 {"-map", "1:" + std::to_string(plan.subtitles.size())});
                    plan.subtitles.push_back(s.index);
                }
            }
            if (!plan.subtitles.empty()) {
                added.insert(added.end(), {"-c:s", subtitleCodec});
            }
        }
    }

    // Odd frame sizes for an encoder that needs even ones, unless the profile sets a size.
    const std::string videoCodec = Value(options, {"-c:v", "-vcodec", "-codec:v"});
    if (video && !graph && !Has(options, {"-s"}) && NeedsEvenSize(videoCodec)) {
        const ProbedStream& v = *probe.MainVideo();
        const AVPixelFormat pixels = OutputPixelFormat(
            avcodec_find_encoder_by_name(videoCodec.c_str()), options, v.pixelFormat);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(pixels);
        const bool oddWidth = d && d->log2_chroma_w > 0 && v.width % 2 != 0;
        const bool oddHeight = d && d->log2_chroma_h > 0 && v.height % 2 != 0;
        if (oddWidth || oddHeight) {
            const std::string pad = "pad=ceil(iw/2)*2:ceil(ih/2)*2";
            bool extended = false;
            for (size_t i = own.size(); i-- > 1;) {
                if (own[i - 1] == "-vf" || own[i - 1] == "-filter:v") {
                    own[i] += "," + pad;
                    extended = true;
                    break;
                }
            }
            if (!extended) {
                added.insert(added.end(), {"-vf", pad});
            }
        }
    }

    // Channel limits: with the source's channel count left open, a track with more channels
    // than the encoder takes is mixed down to the most it takes.
    const std::string audioCodec = Value(options, {"-c:a", "-acodec", "-codec:a"});
    const int most = MostChannels(audioCodec);
    if (audio && most > 0 && !Has(options, {"-ac"}) && !graph) {
        for (size_t i = 0; i < audioStreams.size(); ++i) {
            if (audioStreams[i]->channels > most) {
                added.insert(added.end(), {"-ac:a:" + std::to_string(i), std::to_string(most)});
            }
        }
    }

    // VP9 at libvpx's own speed (0) encodes at a small fraction of real time, in either
    // deadline: a speed that keeps it near H.264's time at much the same quality, unless the
    // profile chooses one (or the slowest deadline).
    if (video && videoCodec == "libvpx-vp9" && !Has(options, {"-cpu-used", "-speed"})) {
        const std::string deadline = Value(options, {"-deadline", "-quality"});
        if (deadline.empty()) {
            added.insert(added.end(), {"-deadline", "good", "-cpu-used", "4"});
        } else if (deadline == "realtime" || deadline == "rt") {
            added.insert(added.end(), {"-cpu-used", "6"});
        } else if (deadline == "good") {
            added.insert(added.end(), {"-cpu-used", "4"});
        }
        if (deadline != "best" && !Has(options, {"-row-mt"})) {
            added.insert(added.end(), {"-row-mt", "1"});
        }
    }

    plan.options = added;
    plan.options.insert(plan.options.end(), own.begin(), own.end());
    return plan;
}
