// SPDX-License-Identifier: GPL-3.0-or-later
#include "../app/ProgramFixture.h"
#include "GeneratedClips.h"
#include "base/TimeCodes.h"
#include "preview/Player.h"
#include "preview/RangeMarks.h"
#include "preview/TrackBar.h"
#include "preview/VideoView.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

namespace {

// A function-local static, created on first use and kept for the whole run, so every test shares
// one folder and each clip is made only once.
TempAppDir& Media()
{
    static TempAppDir dir;
    return dir;
}

// A clip made once per run and shared by the tests that need its length.
QString Clip(double seconds, const QString& size = QStringLiteral("160x120"))
{
    // The length and the size are both part of the name, so each pair of them gets its own file
    // and a later call reuses it.
    const QString path = Media().Path(QStringLiteral("clip%1-%2.mp4").arg(seconds).arg(size));
    if (!QFile::exists(path)) {
        MakeClip(path, seconds,
                 {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "30",
                  "-c:a", "aac"},
                 size);
    }
    return path;
}

// Sound only, under a video's name.
QString Tone()
{
    // Made with the AAC sound of a generated tone and no video stream, though it has a video
    // file's extension.
    const QString path = Media().Path(QStringLiteral("tone.mp4"));
    if (!QFile::exists(path)) {
        RunProgram("ffmpeg", QStringList{"-v", "error", "-y"} + GeneratedClips::ToneInput(3) +
                                 QStringList{"-c:a", "aac", path});
    }
    return path;
}

// Sampled points of a picture brighter than black.
int Bright(const QImage& shot)
{
    int bright = 0;
    // Samples every eighth pixel in each direction and counts those with a grey value above 40; a
    // black picture counts 0.
    for (int y = 0; y < shot.height(); y += 8) {
        for (int x = 0; x < shot.width(); x += 8) {
            bright += qGray(shot.pixel(x, y)) > 40;
        }
    }
    return bright;
}

// Pixels of the track bar's groove drawn in the selection's colour, away from the thumb.
int SelectionPixels(TrackBar* bar)
{
    // Reads one row across the middle of the bar, skips the columns within a thumb's length of the
    // thumb so its colours are not counted, and counts the pixels whose colour falls in the
    // selection's blue range.
    const QImage shot = bar->grab().toImage();
    const int thumb = bar->XOf(bar->Position());
    int n = 0;
    for (int x = 0; x < shot.width(); ++x) {
        if (qAbs(x - thumb) <= bar->ThumbLength()) {
            continue;
        }
        const QColor c = shot.pixelColor(x, shot.height() / 2);
        n += c.blue() > 200 && c.red() < 140 && c.green() > 130 && c.green() < 200;
    }
    return n;
}

void Open(ProgramFixture& f, const QString& path)
{
    // The fake dialog's answer must be set before the click, because the Open button asks the
    // dialog for the file to open.
    f.dialogs.fileToOpen = path;
    QTest::mouseClick(f.Ui()->sbtnOpen, Qt::LeftButton);
}

struct Loaded : ProgramFixture
{
    // Loads the clip, waits for a known duration, and pauses so that positions set by the tests
    // stay where they are put; ok records whether the wait succeeded, and each test checks it.
    explicit Loaded(double seconds = 60.0)
    {
        Main()->LoadSource(Clip(seconds));
        ok = QTest::qWaitFor([this] { return Main()->PreviewPlayer()->DurationMs() > 0; },
                             EventWaitMs);
        emit Ui()->tkbProgress->timerTick(); // the bar's first tick after playback starts
        Main()->PreviewPlayer()->Pause();
    }
    bool ok = false;
    TrackBar* Bar() const { return Ui()->tkbProgress; }
    // Moves the bar's thumb to a whole second, which the mark buttons and keys then read.
    void At(qint64 second) const { Bar()->SetPosition(second); }
    void Type(QLineEdit* edit, const QString& text) const
    {
        // Focus comes first, then the text, then Return, which commits it; moving the focus away
        // later applies the normal form of the time.
        edit->setFocus();
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
};

struct DropAnswer
{
    bool entered = false; // the window takes the drag
    bool dropped = false; // and the drop
    // The action the drop was accepted with; it stays IgnoreAction when the drag is refused at the
    // entry.
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags files over the video area and drops them, as a file manager does: the window's own
// event handling finds the target. The Shift key makes the source propose a move.
DropAnswer Drop(TMainForm* target, const QStringList& paths,
                Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
                Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    QList<QUrl> urls;
    for (const QString& p : paths) {
        urls += QUrl::fromLocalFile(p);
    }
    QMimeData data;
    data.setUrls(urls);
    QWidget* video = target->Form()->VideoWindow;
    // The point is given in the top-level window's coordinates, because the events go to its
    // QWindow, which passes them to the widget under the point.
    const QPoint at = video->mapTo(target, video->rect().center());
    QWindow* window = target->windowHandle();
    DropAnswer answer;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &enter);
    answer.entered = enter.isAccepted();
    // A refused entry is closed with a leave event, as a real drag is, and the answer reports
    // neither an entry nor a drop.
    if (!answer.entered) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return answer;
    }
    // A move comes before the drop, in the order a real drag delivers them.
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &move);
    QDropEvent drop(at, actions, &data, Qt::LeftButton, keys);
    QCoreApplication::sendEvent(window, &drop);
    answer.dropped = drop.isAccepted();
    answer.action = drop.dropAction();
    return answer;
}

} // namespace

class TestMarking : public QObject
{
    Q_OBJECT
private slots:
    void placement_data()
    {
        QTest::addColumn<qint64>("sel");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<int>("left");
        // The expected lefts fit 39 + 296 * sel / max, rounded half to even and not clamped: 75 of
        // 300 gives 39 + 74 = 113, 62 of 61 gives 339.85, so 340, and 1 of 16 gives 57.5, so 58.
        QTest::newRow("second 75 of 300") << qint64(75) << qint64(300) << 113;
        QTest::newRow("start") << qint64(0) << qint64(300) << 39;
        QTest::newRow("end") << qint64(300) << qint64(300) << 335;
        QTest::newRow("beyond the end") << qint64(62) << qint64(61) << 340;
        QTest::newRow("negative") << qint64(-5) << qint64(60) << 14;
        QTest::newRow("half to even") << qint64(1) << qint64(16) << 58; // 57.5
        QTest::newRow("no duration, mark 0") << qint64(0) << qint64(0) << 39;
        // With no duration, a mark at 0 stands at the left and any mark above 0 stands at the
        // right end.
        QTest::newRow("no duration, mark above 0") << qint64(5) << qint64(0) << 335;
    }
    void placement()
    {
        QFETCH(qint64, sel);
        QFETCH(qint64, max);
        QFETCH(int, left);
        QCOMPARE(StartMarkerLeft(sel, max), left);
        // The end mark is the same position less the width passed in, 60 here, so its right edge
        // stands on the second.
        QCOMPARE(EndMarkerLeft(sel, max, 60), left - 60);
    }

    void rows()
    {
        // The end mark stays on the start mark's row, 289, while the two are apart, and drops to
        // 299 once they meet: 100 + 50 = 150 reaches an end at 150 but not one at 151.
        QCOMPARE(EndMarkerTop(100, 50, 289, 151, 50), 289); // apart
        QCOMPARE(EndMarkerTop(100, 50, 289, 150, 50), 299); // just touching
        QCOMPARE(EndMarkerTop(100, 50, 289, 120, 50), 299); // overlapping
        QCOMPARE(EndMarkerTop(200, 50, 289, 100, 50), 289); // end left of start, apart
    }

    void loadAndRuler()
    {
        Loaded f(61.5);
        QVERIFY(f.ok);
        // The bar counts whole seconds, so 61.5 s gives a maximum of 61, a right label of 00:01:01
        // and a middle label of second 30.
        QCOMPARE(f.Ui()->labMiddle->text(), QStringLiteral("00:00:30"));
        QCOMPARE(f.Ui()->labRight->text(), QStringLiteral("00:01:01"));
        QCOMPARE(f.Bar()->Max(), 61);
        QCOMPARE(f.Bar()->Frequency(), 60);
        QVERIFY(!f.Ui()->panbanner->isVisible());
        QVERIFY(f.Main()->SourceLoaded());
        QCOMPARE(f.Main()->PreviewPlayer()->DurationMs(), 61500);
    }

    void picture()
    {
        Loaded f;
        QVERIFY(f.ok);
        VideoView* view = f.Ui()->VideoWindow;
        // The view holds no frame until the player has delivered one, so the grab waits for it.
        QVERIFY(QTest::qWaitFor([view] { return !view->Frame().isNull(); }, EventWaitMs));
        const int bright = Bright(view->grab().toImage());
        QVERIFY2(bright > 100, qPrintable(QString::number(bright)));
    }

    // The area shows the loaded file: black when it has no picture, never the previous one's.
    void noOldPicture_data()
    {
        QTest::addColumn<QString>("second");
        QTest::newRow("sound only") << Tone();
        // 5000 bytes of one letter under a video's name, so the file opens to no picture.
        QTest::newRow("not a video") << Media().WriteFile("junk.avi", QByteArray(5000, 'j'));
    }
    void noOldPicture()
    {
        QFETCH(QString, second);
        ProgramFixture f;
        VideoView* view = f.Ui()->VideoWindow;
        Open(f, Clip(60.0));
        QTRY_VERIFY_WITH_TIMEOUT(Bright(view->grab().toImage()) > 100, EventWaitMs);
        // The spy is made before the second load, so its loaded signal cannot be missed.
        QSignalSpy loaded(f.Main()->PreviewPlayer(), &Player::loaded);
        Open(f, second);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), EventWaitMs);
        // Zero bright points means the first clip's picture is gone, not just dimmed.
        QTRY_COMPARE_WITH_TIMEOUT(Bright(view->grab().toImage()), 0, EventWaitMs);
        QCOMPARE(f.Ui()->edtSource->text(), second);
    }

    // Every load plays from its start, also after the previous file played to its end and was
    // left paused there.
    void loadsAfterTheEnd()
    {
        ProgramFixture f;
        Player* p = f.Main()->PreviewPlayer();
        QSignalSpy loaded(p, &Player::loaded);
        // Each pass loads the 1 s clip and waits for it to play to its end, so every load after
        // the first starts from a file left paused at its end.
        for (int i = 1; i <= 21; ++i) {
            Open(f, Clip(1.0));
            QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), i, EventWaitMs);
            // The first argument of the i-th loaded signal must be true.
            QVERIFY(loaded.last().first().toBool());
            QTRY_VERIFY2_WITH_TIMEOUT(p->AtEnd(), qPrintable(QStringLiteral("load %1").arg(i)),
                                      EventWaitMs);
        }
    }

    // At the end the thumb and the time stand on the duration's last whole second, which the
    // End time button marks; Stop takes both back to second 0 at once.
    void endAndStop()
    {
        ProgramFixture f;
        Player* p = f.Main()->PreviewPlayer();
        TrackBar* bar = f.Ui()->tkbProgress;
        Open(f, Clip(3.0));
        QTRY_VERIFY_WITH_TIMEOUT(p->AtEnd(), EventWaitMs);
        // Whole seconds of the duration, 3 for the 3 s clip, which is where the thumb stops.
        const qint64 last = p->DurationMs() / 1000;
        QCOMPARE(last, 3);
        QTRY_COMPARE_WITH_TIMEOUT(bar->Position(), last, EventWaitMs);
        QCOMPARE(f.Ui()->labCurrent->text(), FormatTime(double(last)));
        QTest::mouseClick(f.Ui()->sbtnSelEnd, Qt::LeftButton);
        QCOMPARE(f.Ui()->edtEnd->text(), FormatTime(double(last)));

        QTest::mouseClick(f.Ui()->sbtnStopPreview, Qt::LeftButton);
        QCOMPARE(bar->Position(), 0);
        QCOMPARE(f.Ui()->labCurrent->text(), QStringLiteral("00:00:00"));
        QTest::mouseClick(f.Ui()->sbtnSelStart, Qt::LeftButton);
        QCOMPARE(f.Ui()->edtStart->text(), QStringLiteral("00:00:00"));

        // Stopped while playing, after the thumb has moved.
        QTest::mouseClick(f.Ui()->sbtnPlayPreview, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(bar->Position() >= 1, EventWaitMs);
        QTest::mouseClick(f.Ui()->sbtnStopPreview, Qt::LeftButton);
        QCOMPARE(bar->Position(), 0);
        QCOMPARE(f.Ui()->labCurrent->text(), QStringLiteral("00:00:00"));
        // The player stops after the click has returned, while the bar is back at 0 at once; both
        // are checked again after the player has settled.
        QTRY_VERIFY_WITH_TIMEOUT(!p->IsPlaying() && p->Position() < 0.1, EventWaitMs);
        QCOMPARE(bar->Position(), 0);
        QVERIFY(!bar->TimerActive());
    }

    // While the preview plays, the window's thread stays free: typed keys arrive between new
    // pictures, and its event loop never stalls for seconds. The bound is far above any need,
    // so a loaded machine passes; only a window thread that waits on the player (a frozen
    // window) fails. The longest stall is printed; its targets are bench/preview_bench's.
    void playingLeavesTheWindowFree()
    {
        ProgramFixture f;
        Player* p = f.Main()->PreviewPlayer();
        VideoView* view = f.Ui()->VideoWindow;
        // A larger clip, 640x360, gives the player more work per picture than the 160x120 ones.
        Open(f, Clip(10.0, QStringLiteral("640x360")));
        QTRY_VERIFY_WITH_TIMEOUT(p->IsPlaying() && !view->Frame().isNull(), EventWaitMs);
        QLineEdit* edit = f.Ui()->edtSource;
        edit->setFocus();
        edit->clear();

        QElapsedTimer gap;
        qint64 longest = 0;
        QSet<qint64> frames;
        QTimer tick;
        // A 1 ms timer fires whenever the event loop runs, so the longest gap between its timeouts
        // is the longest stall of the window's thread.
        tick.setInterval(1);
        connect(&tick, &QTimer::timeout, this, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
            // Each new picture has its own cache key, so the set's size counts the pictures shown.
            frames.insert(view->Frame().cacheKey());
        });
        const double from = p->Position();
        gap.start();
        tick.start();
        QString typed;
        for (const char c : QByteArray("preview")) {
            const QString text(QChar::fromLatin1(c));
            // Posting queues the key, so it goes through the event loop like a real key; Qt::Key_A
            // + (c - 'a') gives the key of each letter.
            QCoreApplication::postEvent(
                edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, text));
            typed += text;
            QTRY_COMPARE_WITH_TIMEOUT(edit->text(), typed, EventWaitMs);
            // The next key after the next picture: typing and playing interleave.
            const qsizetype shown = frames.size();
            QTRY_VERIFY_WITH_TIMEOUT(frames.size() > shown || p->AtEnd(), EventWaitMs);
        }
        // The player must also move on by more than two seconds, or reach the end, while the timer
        // runs.
        QTRY_VERIFY_WITH_TIMEOUT(p->Position() > from + 2.0 || p->AtEnd(), EventWaitMs);
        tick.stop();
        qInfo("preview playing: longest stall of the window's thread %.1f ms, %lld frames shown",
              double(longest) / 1e6, qint64(frames.size()));
        // At least 5 different pictures must be shown during the typing.
        QVERIFY2(frames.size() >= 5, qPrintable(QString::number(frames.size())));
        constexpr qint64 StallLimitNs = 5'000'000'000; // 5 s: the window would look frozen
        QVERIFY2(longest < StallLimitNs, qPrintable(QString::number(double(longest) / 1e6)));
    }

    void playPauseStopSeek()
    {
        Loaded f;
        QVERIFY(f.ok);
        Player* p = f.Main()->PreviewPlayer();
        QTest::mouseClick(f.Ui()->sbtnPlayPreview, Qt::LeftButton);
        QTRY_VERIFY(p->IsPlaying());
        QTRY_VERIFY(f.Bar()->TimerActive());
        QTest::mouseClick(f.Ui()->sbtnPausePreview, Qt::LeftButton);
        QTRY_VERIFY(!p->IsPlaying());
        QVERIFY(!f.Bar()->TimerActive());
        // Releasing the thumb seeks to the second under it.
        const int x = f.Bar()->XOf(30);
        // A press at the x of second 30, 7 pixels down, starts a drag of the thumb.
        QTest::mousePress(f.Bar(), Qt::LeftButton, {}, {x, 7});
        QVERIFY(f.Bar()->IsDragging());
        QTest::mouseRelease(f.Bar(), Qt::LeftButton, {}, {x, 7});
        QCOMPARE(f.Bar()->Position(), 30);
        // The player's position follows the bar within 0.1 s.
        QTRY_VERIFY(qAbs(p->Position() - 30.0) < 0.1);
        QTest::mouseClick(f.Ui()->sbtnStopPreview, Qt::LeftButton);
        QTRY_VERIFY(p->Position() < 0.1);
        QVERIFY(!p->IsPlaying());
    }

    void notLoaded()
    {
        // Without a source, Return keeps the typed text as it is, no length line appears, the
        // start button shows no label, and the equal-sections choice stays checked after a click
        // on the quantity edit.
        ProgramFixture f;
        f.Ui()->edtStart->setText("0:0:5");
        f.Ui()->edtStart->setFocus();
        QTest::keyClick(f.Ui()->edtStart, Qt::Key_Return);
        QCOMPARE(f.Ui()->edtStart->text(), QStringLiteral("0:0:5"));
        QVERIFY(!f.Ui()->labLength->isVisible());
        QTest::mouseClick(f.Ui()->sbtnSelStart, Qt::LeftButton);
        QVERIFY(!f.Ui()->labStart->isVisible());
        QTest::mouseClick(f.Ui()->edtSectionQty, Qt::LeftButton);
        QVERIFY(f.Ui()->rdbEqual->isChecked());
    }

    void buttonMarks()
    {
        Loaded f;
        QVERIFY(f.ok);
        f.At(20);
        // With no start set, the length is counted from second 0, so an end at 20 gives 00:00:20.
        QTest::mouseClick(f.Ui()->sbtnSelEnd, Qt::LeftButton); // end before any start
        QCOMPARE(f.Ui()->labLength->text(),
                 QStringLiteral("The length of the marked rang is 00:00:20"));
        QCOMPARE(f.Ui()->edtEnd->text(), QStringLiteral("00:00:20"));
        QCOMPARE(f.Ui()->labEnd->text(), QStringLiteral("00:00:20 ]"));
        // The end label's right edge stands where a start mark at second 20 of 60 would begin.
        QCOMPARE(f.Ui()->labEnd->x() + f.Ui()->labEnd->width(), StartMarkerLeft(20, 60));
        f.At(20);
        QTest::mouseClick(f.Ui()->sbtnSelStart, Qt::LeftButton); // the same second
        QCOMPARE(f.Bar()->SelStart(), 20);
        QCOMPARE(f.Ui()->labStart->text(), QStringLiteral("[ 00:00:20"));
        QCOMPARE(f.Ui()->labLength->text(),
                 QStringLiteral("The End Time should be later than the Start Time."));
        // Start and end labels at the same second overlap, so the end label moves to the lower
        // row, 299.
        QCOMPARE(f.Ui()->labStart->y(), 289);
        QCOMPARE(f.Ui()->labEnd->y(), 299);
        f.At(55);
        QTest::mouseClick(f.Ui()->sbtnSelEnd, Qt::LeftButton);
        // At 55 the labels are apart again, and both stand on row 289.
        QCOMPARE(f.Ui()->labEnd->y(), 289);
        QCOMPARE(f.Ui()->labLength->text(),
                 QStringLiteral("The length of the marked rang is 00:00:35"));
        QVERIFY(f.Ui()->labStart->isVisible() && f.Ui()->labEnd->isVisible());
        VideoView* view = f.Ui()->VideoWindow;
        QVERIFY(QTest::qWaitFor([view] { return !view->Frame().isNull(); }, EventWaitMs));
        ProgramFixture::Screenshot(f.Main(), "main-marked");

        QTest::mouseClick(f.Ui()->sbtnErase, Qt::LeftButton);
        QCOMPARE(f.Bar()->SelStart(), 0);
        QCOMPARE(f.Bar()->SelEnd(), 0);
        QCOMPARE(f.Ui()->edtStart->text(), QStringLiteral("00:00:00"));
        QCOMPARE(f.Ui()->edtEnd->text(), QStringLiteral("00:00:00"));
        QVERIFY(!f.Ui()->labStart->isVisible() && !f.Ui()->labEnd->isVisible());
        // Erasing clears the marks and hides their labels, while the length line keeps its last
        // text.
        QCOMPARE(f.Ui()->labLength->text(),
                 QStringLiteral("The length of the marked rang is 00:00:35"));
    }

    void typedMarks()
    {
        Loaded f;
        QVERIFY(f.ok);
        f.Type(f.Ui()->edtStart, "0:0:5.7");
        // On Return the bar takes 5.7 rounded to 6, while the edit shows the whole seconds,
        // 00:00:05.
        QCOMPARE(f.Bar()->SelStart(), 6);
        QCOMPARE(f.Ui()->edtStart->text(), QStringLiteral("00:00:05"));
        f.Ui()->edtEnd->setFocus(); // leaving applies the normal form: second 5
        QCOMPARE(f.Bar()->SelStart(), 5);

        f.Type(f.Ui()->edtEnd, "00:05:00"); // beyond the 60 s video
        // The bar stops at the video's 60 s while the edit and the label keep the typed five
        // minutes; the label's right edge is at the right end, 335.
        QCOMPARE(f.Bar()->SelEnd(), 60);
        QCOMPARE(f.Ui()->edtEnd->text(), QStringLiteral("00:05:00"));
        QCOMPARE(f.Ui()->labEnd->text(), QStringLiteral("00:05:00 ]"));
        QCOMPARE(f.Ui()->labEnd->x() + f.Ui()->labEnd->width(), 335);

        f.Type(f.Ui()->edtEnd, "0:0:10.6"); // the length follows the typed end
        QCOMPARE(f.Bar()->SelEnd(), 11);
        f.Type(f.Ui()->edtStart, "0:0:3");
        f.Type(f.Ui()->edtEnd, "0:0:10.6");
        // A start of 3 and an end of 10.6 give a length shown in whole seconds, 00:00:07.
        QCOMPARE(f.Ui()->labLength->text(),
                 QStringLiteral("The length of the marked rang is 00:00:07"));

        for (const QString& junk : {QStringLiteral("abc"), QStringLiteral("0:0:-1")}) {
            // Text that is not taken leaves the mark at 3 and the edit's text as typed.
            f.Type(f.Ui()->edtStart, junk);
            QCOMPARE(f.Bar()->SelStart(), 3);
            QCOMPARE(f.Ui()->edtStart->text(), junk);
        }
        f.Type(f.Ui()->edtStart, "0:0:-5");
        QCOMPARE(f.Bar()->SelStart(), -5);
        // A whole negative second is taken as it is, and its label stands left of the left end,
        // 39.
        QCOMPARE(f.Ui()->edtStart->text(), QStringLiteral("00:00:-05"));
        QVERIFY(f.Ui()->labStart->x() < 39);
    }

    void keyboard()
    {
        Loaded f;
        QVERIFY(f.ok);
        f.At(12);
        // The focus is on the profile box, not an edit, so the keys go to the window's shortcuts.
        f.Ui()->cmbProfile->setFocus();
        QTest::keyClick(f.Main(), Qt::Key_BracketLeft);
        QCOMPARE(f.Bar()->SelStart(), 12);
        // Ctrl+Right steps the thumb one second, 12 to 13.
        QTest::keyClick(f.Main(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(f.Bar()->Position(), 13);
        QTest::keyClick(f.Main(), Qt::Key_BracketRight);
        QCOMPARE(f.Bar()->SelEnd(), 13);
        // In an edit the same keys are text.
        f.Ui()->edtSource->setFocus();
        QTest::keyClick(f.Ui()->edtSource, Qt::Key_BracketLeft);
        QVERIFY(f.Ui()->edtSource->text().endsWith('['));
        QCOMPARE(f.Bar()->SelStart(), 12);
    }

    void drops()
    {
        ProgramFixture f;
        QVERIFY(f.Main()->acceptDrops());
        TempAppDir files;
        // The upper-case extension is still accepted.
        const QString first = files.WriteFile("Clip.AVI", "v");
        const QString second = files.WriteFile("b.mp4", "v");
        // Refused: another type, a folder, a file that is gone.
        QDir().mkpath(files.Path("folder.avi"));
        for (const QString& refused :
             {files.WriteFile("clip.mkv", "v"), files.Path("folder.avi"), files.Path("gone.avi")}) {
            QVERIFY2(!Drop(f.Main(), {refused}).entered, qPrintable(refused));
        }
        QVERIFY(!f.Main()->SourceLoaded());
        // The first of several is loaded, and the drop is a copy even when a move is proposed.
        const DropAnswer taken = Drop(f.Main(), {first, second, files.Path("c.avi")},
                                      Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier);
        QVERIFY(taken.entered && taken.dropped);
        QCOMPARE(taken.action, Qt::CopyAction);
        QCOMPARE(f.Ui()->edtSource->text(), first);
        // A source that only allows a move is refused: the original stays where it is.
        QVERIFY(!Drop(f.Main(), {second}, Qt::MoveAction).entered);
        QCOMPARE(f.Ui()->edtSource->text(), first);
        // During a job drops are refused; afterwards they work again.
        f.Main()->BeginSplitUi();
        // Between BeginSplitUi and EndSplitUi drops are refused and the source stays as it was.
        QVERIFY(!Drop(f.Main(), {second}).entered);
        QCOMPARE(f.Ui()->edtSource->text(), first);
        f.Main()->EndSplitUi();
        QCOMPARE(Drop(f.Main(), {second}).action, Qt::CopyAction);
        QCOMPARE(f.Ui()->edtSource->text(), second);
    }

    // A selection is drawn once both marks stand in order; a lone start or reversed marks
    // draw none (the length line reports them).
    void selectionDrawing()
    {
        Loaded f;
        QVERIFY(f.ok);
        QCOMPARE(SelectionPixels(f.Bar()), 0);
        f.At(20);
        QTest::mouseClick(f.Ui()->sbtnSelStart, Qt::LeftButton);
        // The thumb is moved to 0 each time, away from the marks, so the thumb's columns hide no
        // part of the selection.
        f.At(0);
        QCOMPARE(SelectionPixels(f.Bar()), 0);
        f.At(40);
        QTest::mouseClick(f.Ui()->sbtnSelEnd, Qt::LeftButton);
        f.At(0);
        const int drawn = SelectionPixels(f.Bar());
        const int span = f.Bar()->XOf(40) - f.Bar()->XOf(20);
        // The drawn span may differ from the distance between the two marks by 2 pixels at most.
        QVERIFY2(qAbs(drawn - span) <= 2,
                 qPrintable(QStringLiteral("%1 of %2").arg(drawn).arg(span)));
        f.At(50);
        // A start at 50 after the end at 40 reverses the marks, so no selection is drawn.
        QTest::mouseClick(f.Ui()->sbtnSelStart, Qt::LeftButton);
        f.At(0);
        QCOMPARE(SelectionPixels(f.Bar()), 0);
    }

    void reloadResets()
    {
        Loaded f;
        QVERIFY(f.ok);
        f.Type(f.Ui()->edtStart, "0:0:5");
        f.Type(f.Ui()->edtEnd, "0:0:9");
        // Loading again, here the same clip, clears both edits, the bar's marks and the labels.
        f.Main()->LoadSource(Clip(60.0));
        QCOMPARE(f.Ui()->edtStart->text(), QStringLiteral("00:00:00"));
        QCOMPARE(f.Ui()->edtEnd->text(), QStringLiteral("00:00:00"));
        QCOMPARE(f.Bar()->SelStart(), 0);
        QCOMPARE(f.Bar()->SelEnd(), 0);
        QVERIFY(!f.Ui()->labStart->isVisible() && !f.Ui()->labLength->isVisible());
    }
};

BRINDLE_TEST_CLASS(TestMarking)
#include "tst_marking.moc"
