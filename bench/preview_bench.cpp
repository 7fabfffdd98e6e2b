// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the preview's cost to the window's thread while a generated clip plays:
//  - the time the thread spends in the preview's own events (rendering a frame, reading the
//    player's news): the longest single one (target: no stall above 10 ms from the preview)
//    and their share of the thread's time;
//  - the event loop's longest gap, seen by a 1 ms timer (the preview's stalls and the machine's
//    other load together);
//  - the key-to-screen delay: a key posted to a line edit until the edit paints the new text;
//  - the pacing of the frames on screen: intervals between paints that show a new frame.
// Each is measured with the file loaded and paused first (the machine's own noise), then
// playing. Usage: preview_bench [seconds (default 10) [WxH (default 640x360) [fps (default 30)]]].
// Needs ffmpeg.
#include "preview/Player.h"
#include "preview/VideoView.h"
#include "tests/GeneratedClips.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

// Times every event the window's thread handles, and notes those of the preview.
class BenchApp : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        // Asked first: a receiver may be gone once its event is handled.
        const bool view = receiver->inherits("VideoView");
        const bool preview = view || receiver->inherits("Player");
        QElapsedTimer t;
        t.start();
        const qint64 cpu = ThreadCpuNs();
        const long waits = Waits();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ns = t.nsecsElapsed();
        --m_depth;
        if (preview && measuring) {
            previewWall.push_back(double(ns) / 1e6);
            previewCpu.push_back(double(ThreadCpuNs() - cpu) / 1e6);
            (view ? viewWall : playerWall).push_back(double(ns) / 1e6);
            if (Waits() != waits) {
                previewWaited.push_back(double(ns) / 1e6);
            }
        }
        return handled;
    }

    static qint64 ThreadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    // Times the thread gave up the processor of its own accord: it waited for something.
    static long Waits()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_nvcsw;
    }

    bool measuring = false;
    // By the clock, the preview's events during which the thread waited.
    std::vector<double> previewWaited;
    // Each preview event's time on the window's thread: by the clock, and on the processor
    // (the clock counts waits and the time other programs held the processor too).
    std::vector<double> previewWall;
    std::vector<double> previewCpu;
    // By the clock, apart: the picture's (drawing frames) and the player's (reading its news).
    std::vector<double> viewWall;
    std::vector<double> playerWall;

private:
    int m_depth = 0;
};

struct Stats
{
    double median = 0, p95 = 0, worst = 0, mean = 0, sd = 0;
    size_t n = 0;
};

Stats Summarize(std::vector<double> v)
{
    Stats s;
    s.n = v.size();
    if (v.empty()) {
        return s;
    }
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, size_t(std::ceil(v.size() * 0.95)) - 1)];
    s.worst = v.back();
    for (double x : v) {
        s.mean += x;
    }
    s.mean /= double(v.size());
    for (double x : v) {
        s.sd += (x - s.mean) * (x - s.mean);
    }
    s.sd = std::sqrt(s.sd / double(v.size()));
    return s;
}

class Probe : public QObject
{
public:
    Probe(VideoView* view, QLineEdit* edit) : m_view(view), m_edit(edit)
    {
        view->installEventFilter(this);
        edit->installEventFilter(this);
        m_tick.setInterval(1);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_longestGap = std::max(m_longestGap, m_gap.nsecsElapsed());
            m_gap.restart();
        });
        m_keys.setInterval(200);
        connect(&m_keys, &QTimer::timeout, this, [this] {
            if (m_edit->text().size() > 40) {
                m_edit->clear();
            }
            m_typedLength = m_edit->text().size() + 1;
            m_keyPosted.start();
            QCoreApplication::postEvent(
                m_edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
            QCoreApplication::postEvent(
                m_edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x"));
        });
    }

    Probe(const Probe&) = delete;

    void Start()
    {
        m_running = true;
        m_clock.start();
        m_gap.start();
        m_tick.start();
        m_keys.start();
    }
    void Stop()
    {
        m_seconds = double(m_clock.nsecsElapsed()) / 1e9;
        m_running = false;
        m_tick.stop();
        m_keys.stop();
    }

    qint64 longestGapNs() const { return m_longestGap; }
    // The length of the measurement by the clock (a loaded machine wakes the timer late).
    double Seconds() const { return m_seconds; }
    const std::vector<double>& keyDelays() const { return m_keyDelays; }
    std::vector<double> FrameIntervals() const
    {
        std::vector<double> v;
        for (size_t i = 1; i < m_frames.size(); ++i) {
            v.push_back(m_frames[i] - m_frames[i - 1]);
        }
        return v;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_running || event->type() != QEvent::Paint) {
            return false;
        }
        if (watched == m_view) {
            const qint64 key = m_view->Frame().cacheKey();
            if (key != m_lastFrame && !m_view->Frame().isNull()) {
                m_lastFrame = key;
                m_frames.push_back(double(m_clock.nsecsElapsed()) / 1e6);
            }
        } else if (watched == m_edit && m_typedLength > 0 &&
                   m_edit->text().size() >= m_typedLength) {
            m_keyDelays.push_back(double(m_keyPosted.nsecsElapsed()) / 1e6);
            m_typedLength = 0;
        }
        return false;
    }

private:
    VideoView* m_view;
    QLineEdit* m_edit;
    QElapsedTimer m_clock;
    QElapsedTimer m_gap;
    QElapsedTimer m_keyPosted;
    QTimer m_tick;
    QTimer m_keys;
    bool m_running = false;
    double m_seconds = 0;
    qint64 m_longestGap = 0;
    qint64 m_lastFrame = 0;
    qsizetype m_typedLength = 0;
    std::vector<double> m_frames;
    std::vector<double> m_keyDelays;
};

// A loop of its own: the application's quit would close the window.
void Wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void Report(const char* phase, BenchApp& app, const Probe& probe, double fps)
{
    const double seconds = probe.Seconds();
    std::printf("%s:\n", phase);
    const Stats wall = Summarize(app.previewWall);
    const Stats cpu = Summarize(app.previewCpu);
    double total = 0;
    for (double x : app.previewWall) {
        total += x;
    }
    std::printf("  preview's events on the window's thread (%zu): %.1f %% of the time\n", wall.n,
                100.0 * total / (seconds * 1e3));
    std::printf("    by the clock:     median %.2f ms, 95th %.2f ms, longest %.2f ms "
                "(target: none above 10 ms)\n",
                wall.median, wall.p95, wall.worst);
    std::printf("    on the processor: median %.2f ms, 95th %.2f ms, longest %.2f ms\n", cpu.median,
                cpu.p95, cpu.worst);
    const Stats waited = Summarize(app.previewWaited);
    std::printf("    waiting (the thread gave up the processor): %zu events, longest %.2f ms\n",
                waited.n, waited.worst);
    const Stats view = Summarize(app.viewWall);
    const Stats player = Summarize(app.playerWall);
    std::printf("    the picture's %zu: median %.2f ms, longest %.2f ms; the player's %zu: median "
                "%.2f ms, longest %.2f ms\n",
                view.n, view.median, view.worst, player.n, player.median, player.worst);
    std::printf("  longest event-loop gap (preview and machine load together) %.1f ms\n",
                double(probe.longestGapNs()) / 1e6);
    const Stats keys = Summarize(probe.keyDelays());
    std::printf("  key to screen: median %.1f ms, 95th %.1f ms, worst %.1f ms (%zu keys)\n",
                keys.median, keys.p95, keys.worst, keys.n);
    const Stats frames = Summarize(probe.FrameIntervals());
    if (frames.n > 0) {
        std::printf("  frames shown %zu (%.1f per second, clip %.0f): interval mean %.1f ms, "
                    "sd %.1f ms, median %.1f ms, 95th %.1f ms, worst %.1f ms\n",
                    frames.n + 1, double(frames.n + 1) / seconds, fps, frames.mean, frames.sd,
                    frames.median, frames.p95, frames.worst);
    }
}

} // namespace

int main(int argc, char** argv)
{
    BenchApp app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const double seconds = argc > 1 ? QString(argv[1]).toDouble() : 10.0;
    const QString size = argc > 2 ? QString(argv[2]) : QStringLiteral("640x360");
    const double fps = argc > 3 ? QString(argv[3]).toDouble() : 30.0;

    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start("ffmpeg", GeneratedClips::ClipCommand(clip, seconds + 5,
                                                       {"-c:v", "libx264", "-preset", "veryfast",
                                                        "-pix_fmt", "yuv420p", "-c:a", "aac"},
                                                       size, fps));
    if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }

    // The preview's own size, with a line edit to type into.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new VideoView;
    view->setFixedSize(359, 232);
    auto* edit = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(edit);
    window.show();
    edit->setFocus();

    Player player(Player::Output::Preview);
    view->Attach(&player);
    bool opened = false;
    QEventLoop loading;
    QObject::connect(&player, &Player::loaded, &loading, [&](bool ok) {
        opened = ok;
        loading.quit();
    });
    player.Load(clip, false);
    loading.exec();
    if (!opened) {
        std::fprintf(stderr, "the clip did not load\n");
        return 1;
    }
    Wait(500);

    std::printf("clip %s at %.0f fps, preview 359x232, %.0f s per phase\n", qPrintable(size), fps,
                seconds);
    {
        Probe paused(view, edit);
        app.measuring = true;
        paused.Start();
        Wait(int(seconds * 1000 / 2));
        paused.Stop();
        app.measuring = false;
        Report("loaded, paused", app, paused, fps);
    }
    {
        Probe playing(view, edit);
        player.Play();
        Wait(500);
        app.previewWall.clear();
        app.previewCpu.clear();
        app.previewWaited.clear();
        app.viewWall.clear();
        app.playerWall.clear();
        app.measuring = true;
        playing.Start();
        Wait(int(seconds * 1000));
        playing.Stop();
        app.measuring = false;
        Report("playing", app, playing, fps);
    }
    view->Detach();
    return 0;
}
