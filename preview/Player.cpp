// SPDX-License-Identifier: GPL-3.0-or-later
#include "Player.h"

#include <QFileInfo>
#include <QMetaObject>
#include <cmath>
#include <cstring>
#include <mpv/client.h>
#include <vector>

namespace {

// Observed properties are told apart by their reply number; the replies to one load's requests
// carry the load's number above the low byte, so those of an earlier load are left aside.
enum : quint64
{
    DurationId = 1,
    PositionId = 2,
    PauseId = 3,
    EofId = 4,
    VideoId = 5,
    LoadReply = 16,
    DurationReply = 17,
};

quint64 Tag(quint64 load, quint64 kind)
{
    return load << 8 | kind;
}

qint64 EntryId(const mpv_node& result)
{
    if (result.format != MPV_FORMAT_NODE_MAP) {
        return -1;
    }
    const mpv_node_list* map = result.u.list;
    for (int i = 0; i < map->num; ++i) {
        if (std::strcmp(map->keys[i], "playlist_entry_id") == 0 &&
            map->values[i].format == MPV_FORMAT_INT64) {
            return map->values[i].u.int64;
        }
    }
    return -1;
}

} // namespace

Player::Player(Output output, QObject* parent) : QObject(parent)
{
    m_mpv = mpv_create();
    if (!m_mpv) {
        return;
    }
    const bool preview = output == Output::Preview;
    mpv_set_option_string(m_mpv, "config", "no");
    mpv_set_option_string(m_mpv, "input-default-bindings", "no");
    mpv_set_option_string(m_mpv, "input-vo-keyboard", "no");
    mpv_set_option_string(m_mpv, "osc", "no");
    mpv_set_option_string(m_mpv, "load-scripts", "no");
    mpv_set_option_string(m_mpv, "audio-fallback-to-null", "yes");
    mpv_set_option_string(m_mpv, "ytdl", "no");
    mpv_set_option_string(m_mpv, "load-stats-overlay", "no");
    mpv_set_option_string(m_mpv, "load-osd-console", "no");
    mpv_set_option_string(m_mpv, "terminal", "no");
    mpv_set_option_string(m_mpv, "resume-playback", "no");
    // The file itself and nothing it names: no playlist expansion, no edit or reference lists,
    // no ordered chapters or archives, nothing FFmpeg's demuxers would open beside it, no
    // subtitles or sound files picked up from its folder.
    mpv_set_option_string(m_mpv, "access-references", "no");
    mpv_set_option_string(m_mpv, "load-unsafe-playlists", "no");
    mpv_set_option_string(m_mpv, "autoload-files", "no");
    mpv_set_option_string(m_mpv, "demuxer-lavf-o", "protocol_whitelist=file");
    mpv_set_option_string(m_mpv, "keep-open", "always");
    mpv_set_option_string(m_mpv, "idle", "yes");
    mpv_set_option_string(m_mpv, "pause", "yes");
    mpv_set_option_string(m_mpv, "hr-seek", "yes");
    // Frames reach the render API at their display time, so drawing one never waits for it;
    // the small picture is scaled on the drawing thread itself rather than waiting for helpers.
    mpv_set_option_string(m_mpv, "video-timing-offset", "0");
    mpv_set_option_string(m_mpv, "zimg-threads", "1");
    mpv_set_option_string(m_mpv, "vo", preview ? "libmpv" : "null");
    if (!preview) {
        mpv_set_option_string(m_mpv, "ao", "null");
    }
    if (mpv_initialize(m_mpv) < 0) {
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
        return;
    }
    mpv_observe_property(m_mpv, DurationId, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, PositionId, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(m_mpv, PauseId, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, EofId, "eof-reached", MPV_FORMAT_FLAG);
    mpv_observe_property(m_mpv, VideoId, "vo-configured", MPV_FORMAT_FLAG);
    // Called on one of mpv's threads: it only posts a call to ours.
    mpv_set_wakeup_callback(
        m_mpv,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<Player*>(self), &Player::DrainEvents,
                                      Qt::QueuedConnection);
        },
        this);
}

Player::~Player()
{
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
    }
}

void Player::Command(std::initializer_list<const char*> args, quint64 reply)
{
    if (!m_mpv) {
        return;
    }
    std::vector<const char*> list(args);
    list.push_back(nullptr);
    mpv_command_async(m_mpv, reply, list.data());
}

void Player::SetPause(bool pause)
{
    int flag = pause ? 1 : 0;
    mpv_set_property_async(m_mpv, 0, "pause", MPV_FORMAT_FLAG, &flag);
}

double Player::Position() const
{
    if (m_atEnd && m_duration100ns > 0) {
        return double(m_duration100ns) / 1e7;
    }
    return m_position;
}

void Player::Load(const QString& path, bool play)
{
    if (!m_mpv) {
        emit loaded(false);
        return;
    }
    m_loaded = false;
    m_loading = true;
    m_playOnLoad = play;
    m_loadEntry = -1;
    ++m_load;
    if (m_duration100ns != 0) {
        m_duration100ns = 0;
        emit durationChanged(0);
    }
    m_position = 0.0;
    m_atEnd = false;
    SetPause(!play);
    // mpv takes a text with a protocol for an address; an absolute path never has one.
    const QByteArray file = QFileInfo(path).absoluteFilePath().toUtf8();
    Command({"loadfile", file.constData(), "replace"}, Tag(m_load, LoadReply));
}

void Player::LoadEnded(bool ok)
{
    m_loading = false;
    emit loaded(ok);
}

void Player::Play()
{
    if (!m_mpv || !m_loaded) {
        return;
    }
    SetPause(false);
}

void Player::Pause()
{
    if (!m_mpv || !m_loaded) {
        return;
    }
    SetPause(true);
}

void Player::Stop()
{
    if (!m_mpv || !m_loaded) {
        return;
    }
    Pause();
    Seek(0.0);
}

void Player::Seek(double seconds)
{
    if (!m_mpv || !m_loaded) {
        return;
    }
    const QByteArray to = QByteArray::number(seconds, 'f', 3);
    Command({"seek", to.constData(), "absolute+exact"});
}

void Player::SetDuration(double seconds)
{
    const qint64 units =
        std::isfinite(seconds) && seconds > 0 ? qint64(std::llround(seconds * 1e7)) : 0;
    if (units != m_duration100ns) {
        m_duration100ns = units;
        emit durationChanged(DurationMs());
    }
}

void Player::DrainEvents()
{
    while (m_mpv) {
        mpv_event* event = mpv_wait_event(m_mpv, 0);
        if (event->event_id == MPV_EVENT_NONE) {
            break;
        }
        switch (event->event_id) {
        case MPV_EVENT_COMMAND_REPLY:
            if (m_loading && event->reply_userdata == Tag(m_load, LoadReply)) {
                if (event->error < 0) {
                    LoadEnded(false);
                } else {
                    m_loadEntry = EntryId(static_cast<mpv_event_command*>(event->data)->result);
                }
            }
            break;
        case MPV_EVENT_START_FILE:
            m_currentEntry = static_cast<mpv_event_start_file*>(event->data)->playlist_entry_id;
            break;
        case MPV_EVENT_FILE_LOADED:
            m_loaded = true;
            if (m_loading && m_loadEntry >= 0 && m_currentEntry == m_loadEntry) {
                // keep-open pauses a file at its end: the previous one may have reached it after
                // the pause was set for this one.
                SetPause(!m_playOnLoad);
                // Known from here on: loaded() waits for it.
                mpv_get_property_async(m_mpv, Tag(m_load, DurationReply), "duration",
                                       MPV_FORMAT_DOUBLE);
            }
            break;
        case MPV_EVENT_GET_PROPERTY_REPLY:
            if (m_loading && event->reply_userdata == Tag(m_load, DurationReply)) {
                const auto* prop = static_cast<mpv_event_property*>(event->data);
                const bool known =
                    event->error >= 0 && prop->format == MPV_FORMAT_DOUBLE && prop->data;
                SetDuration(known ? *static_cast<double*>(prop->data) : 0.0);
                LoadEnded(true);
            }
            break;
        case MPV_EVENT_END_FILE: {
            // The file being loaded ended before it was open: it cannot be played.
            const auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (m_loading && m_loadEntry >= 0 && end->playlist_entry_id == m_loadEntry) {
                LoadEnded(false);
            }
            break;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* prop = static_cast<mpv_event_property*>(event->data);
            // A property without data is unknown, not zero.
            const bool known = prop->format != MPV_FORMAT_NONE && prop->data;
            const auto flag = [&] {
                return known && *static_cast<int*>(prop->data) != 0;
            };
            switch (event->reply_userdata) {
            case DurationId:
                SetDuration(known ? *static_cast<double*>(prop->data) : 0.0);
                break;
            case PositionId:
                m_position = known ? *static_cast<double*>(prop->data) : 0.0;
                emit positionChanged(Position());
                break;
            case PauseId:
                if (known) {
                    m_paused = flag();
                    emit pausedChanged(m_paused);
                }
                break;
            case EofId:
                if (flag() != m_atEnd) {
                    m_atEnd = flag();
                    emit positionChanged(Position());
                    if (m_atEnd) {
                        emit endReached();
                    }
                }
                break;
            case VideoId:
                if (flag() != m_hasVideo) {
                    m_hasVideo = flag();
                    emit videoChanged(m_hasVideo);
                }
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
    }
}
