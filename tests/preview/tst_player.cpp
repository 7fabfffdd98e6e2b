// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"
#include "preview/Player.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

// Each slot builds its own Player, so no playback state carries from one test to the next. Only
// the temporary directory and the clip made once in initTestCase are shared between them.
class TestPlayer : public QObject
{
    Q_OBJECT
    TempAppDir m_dir;
    // Path of the 2.5-second clip made by initTestCase. An empty path means making it failed, and
    // that setup step then fails.
    QString m_clip;

private slots:
    void initTestCase()
    {
        // MakeClip takes the target path, the length in seconds and the encoder arguments. The
        // ultrafast preset keeps the one-time encode short.
        m_clip = MakeClip(
            m_dir.Path("clip.mp4"), 2.5,
            {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
        QVERIFY(!m_clip.isEmpty());
    }

    void duration()
    {
        Player player;
        QVERIFY(player.IsValid());
        // The spy is attached before Load, so a loaded signal emitted at once is still recorded.
        QSignalSpy loaded(&player, &Player::loaded);
        // This test passes false. playPauseSeekStop passes true and then sees the position advance
        // and IsPlaying hold without ever calling Play.
        player.Load(m_clip, false);
        QVERIFY(loaded.wait(EventWaitMs));
        // The first argument of the first loaded emission is the success flag.
        QCOMPARE(loaded.first().first().toBool(), true);
        // 2.5 s of video at 30 fps: mpv reports the container's duration.
        QVERIFY2(qAbs(player.DurationMs() - 2500) <= 40,
                 qPrintable(QString::number(player.DurationMs())));
        // Both values come from one duration: 100 ns units divided by 10000 give milliseconds. For
        // example, 25,000,000 units for 2.5 s give 2500 ms.
        QCOMPARE(player.DurationMs(), player.Duration100ns() / 10000);
    }

    void unplayable()
    {
        Player player;
        // 5000 bytes of the letter j under a video extension, so the extension alone must not make
        // the file load.
        const QString junk = m_dir.WriteFile("junk.avi", QByteArray(5000, 'j'));
        QSignalSpy loaded(&player, &Player::loaded);
        player.Load(junk);
        QVERIFY(loaded.wait(EventWaitMs));
        // A failed load still emits loaded, with false, so the wait above ends instead of timing
        // out.
        QCOMPARE(loaded.first().first().toBool(), false);
        QCOMPARE(player.DurationMs(), 0);
        player.Play(); // harmless
        QCOMPARE(player.DurationMs(), 0);
    }

    void playPauseSeekStop()
    {
        Player player;
        QSignalSpy loaded(&player, &Player::loaded);
        player.Load(m_clip, true);
        QVERIFY(loaded.wait(EventWaitMs));
        // QTRY polls while the event loop runs, so position updates delivered as events can
        // arrive. A position above 0.3 s shows playback has moved past the start.
        QTRY_VERIFY_WITH_TIMEOUT(player.Position() > 0.3, EventWaitMs);
        QVERIFY(player.IsPlaying());
        player.Pause();
        QTRY_VERIFY(!player.IsPlaying());
        // Nothing to await here: the check is that nothing changes. A position reported just
        // before the pause may still arrive; then the position holds over a stretch of time.
        QTest::qWait(200);
        const double paused = player.Position();
        QTest::qWait(300);
        // Compared exactly, with no tolerance: a paused position must not move at all over the 300
        // ms.
        QCOMPARE(player.Position(), paused);
        player.Seek(2.0);
        // A seek to 2.0 s of the 2.5 s clip. The 0.05 s tolerance is wider than one frame at 30
        // fps, which is about 0.033 s.
        QTRY_VERIFY(qAbs(player.Position() - 2.0) < 0.05);
        player.Stop();
        // Stop takes the position back to the start rather than leaving it at 2.0.
        QTRY_VERIFY(player.Position() < 0.05);
        QVERIFY(!player.IsPlaying());
        QVERIFY(player.DurationMs() > 0); // still known after a stop
    }

    // Files whose content names other addresses, saved under a video's name. The player must
    // open the file itself and nothing it refers to.
    void localOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("preview");
        // localOnly replaces %PORT% with the server's real port, which is only known after listen
        // succeeds.
        const QByteArray url = "http://127.0.0.1:%PORT%/clip.mp4";
        QTest::newRow("m3u playlist") << "list.mp4"
                                      << "#EXTM3U\n#EXTINF:10,clip\n" + url + "\n"
                                      << false;
        QTest::newRow("pls playlist") << "list.avi"
                                      << "[playlist]\nFile1=" + url + "\nNumberOfEntries=1\n"
                                      << false;
        QTest::newRow("HLS list") << "live.mpg"
                                  << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                                     "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10.0,\n" +
                                         url + "\n#EXT-X-ENDLIST\n"
                                  << false;
        QTest::newRow("FFmpeg concat list") << "cat.mov"
                                            << "ffconcat version 1.0\nfile '" + url + "'\n"
                                            << false;
        QTest::newRow("mpv edit list") << "edl.wmv"
                                       << "# mpv EDL v0\n" + url + ",0,5\n"
                                       << false;
        // The only row that uses the Preview output, checking that a player with a preview also
        // opens only the named file.
        QTest::newRow("through the preview") << "list.vob"
                                             << "#EXTM3U\n" + url + "\n"
                                             << true;
    }
    void localOnly()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, preview);
        // The server listens on a free local port. Any connection counted here means the player
        // followed the address inside the file.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        int connections = 0;
        // Each pending connection is counted and parented to the server, so it is freed along with
        // the server.
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                ++connections;
                s->setParent(&server);
            }
        });
        content.replace("%PORT%", QByteArray::number(server.serverPort()));
        const QString path = m_dir.WriteFile(name, content);

        Player player(preview ? Player::Output::Preview : Player::Output::None);
        QSignalSpy loaded(&player, &Player::loaded);
        player.Load(path, true);
        // Following the reference would reach the server before the load could end.
        QTRY_VERIFY_WITH_TIMEOUT(connections > 0 || !loaded.isEmpty(), EventWaitMs);
        // A reference that was followed would have connected before the load ended, so zero here
        // shows none was followed.
        QCOMPARE(connections, 0);
        QCOMPARE(loaded.first().first().toBool(), false);
    }
};

BRINDLE_TEST_CLASS(TestPlayer)
#include "tst_player.moc"
