// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preview player over libmpv, without a picture of its own: with no video output it needs
// no display, which is how the command-line tool and the logic tests use it. The preview
// widget adds the picture through libmpv's render API on the same handle.
//
// It opens local files only: nothing a file holds (a playlist, an HLS or concat list, an edit
// list, a reference movie) makes it open another file or a network address.
// Every call returns at once; what libmpv reports arrives as signals on the owner's thread.

#include <QObject>
#include <QString>

struct mpv_handle;

class Player : public QObject
{
    Q_OBJECT
public:
    enum class Output
    {
        None,    // vo=null, ao=null: duration and position only
        Preview, // video through the render API (libmpv), sound to the default device
    };

    // LC_NUMERIC must be "C" (libmpv refuses to start otherwise): the program's main sets it
    // right after creating the application object.
    explicit Player(Output output = Output::None, QObject* parent = nullptr);
    ~Player() override;

    // False when libmpv could not be started; every other call is then a harmless no-op.
    bool IsValid() const { return m_mpv != nullptr; }
    mpv_handle* Handle() const { return m_mpv; }

    // Replaces the current file with the local file at path (a relative path counts from the
    // current folder) and starts playing it (paused when play is false). Ends with loaded(true)
    // once the file is open and its duration known, or loaded(false) when it cannot be played.
    void Load(const QString& path, bool play = true);
    void Play();
    void Pause();
    // Playback stops at the beginning; the file stays open and its duration known.
    void Stop();
    // Exact seek to seconds from the start.
    void Seek(double seconds);

    bool IsLoaded() const { return m_loaded; }
    bool IsPlaying() const { return m_loaded && !m_paused; }
    // The duration in 100-ns units: seconds x 10^7, rounded; 0 while none is known.
    qint64 Duration100ns() const { return m_duration100ns; }
    // Whole milliseconds: Duration100ns() div 10000.
    qint64 DurationMs() const { return m_duration100ns / 10000; }
    // The playback position in seconds; 0 while none is known. At the end of the file it is
    // the duration (the last frame starts a frame's length before it).
    double Position() const;
    // Playback has reached the end of the file (it stays open there, paused).
    bool AtEnd() const { return m_atEnd; }
    // A video output shows the current file's pictures.
    bool HasVideo() const { return m_hasVideo; }

signals:
    void loaded(bool ok);
    void durationChanged(qint64 milliseconds);
    void positionChanged(double seconds);
    void pausedChanged(bool paused);
    void endReached();
    // The video output came or went: false when the file playing has no picture, or none plays.
    void videoChanged(bool present);

private:
    void DrainEvents();
    void SetDuration(double seconds);
    void SetPause(bool pause);
    void Command(std::initializer_list<const char*> args, quint64 reply = 0);
    void LoadEnded(bool ok);

    mpv_handle* m_mpv = nullptr;
    qint64 m_duration100ns = 0;
    double m_position = 0.0;
    bool m_paused = true;
    bool m_loaded = false;
    bool m_atEnd = false;
    bool m_hasVideo = false;
    // The load under way: its number, whether it plays, and its playlist entry once known.
    bool m_loading = false;
    bool m_playOnLoad = true;
    quint64 m_load = 0;
    qint64 m_loadEntry = -1;
    qint64 m_currentEntry = -1;
};
