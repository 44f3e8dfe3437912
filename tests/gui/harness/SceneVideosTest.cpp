/*
 * Checks the recording of scene clips and the loopback TFTP server used with them. The clip test
 * replaces the recorder and the media clock with fakes, and drives the frame waits through a
 * manual scheduler, so the frame count follows from arithmetic and not from the speed of the
 * machine. The fakes share one object, where ticks, captured frames and capture cost are noted as
 * they happen. The server test uses real sockets and the system's tftp client.
 */
#include "gui/harness/SceneVideos.h"
#include "core/platform/Defaults.h"
#include "core/servers/ServersModel.h"
#include "gui/harness/HarnessClock.h"

#include "ManualWaitScheduler.h"
#include "StandardErrorCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Runs `inner` and notes when it has returned.
HarnessTask markEnd(HarnessTask inner, bool& ended)
{
    // The flag is held by reference in the coroutine, so the caller's variable must outlive the
    // task. It stays false while the inner task is still waiting.
    co_await inner;
    ended = true;
}

// A recorder that keeps what it was given; each capture costs `captureMs` of media-clock time.
struct FakeClips
{
    struct Clip
    {
        QString path;
        // For each frame, the number of ticks that had run when it was captured; this is what
        // shows the order of tick and capture.
        QList<int> ticksAtFrames;
        bool finished = false;
    };
    QList<Clip> clips;
    QList<int> ticks;
    qint64 captureMs = 0;
    // Milliseconds that captures have used up. The scheduler does not know of them, so the test's
    // media clock adds them.
    qint64 spent = 0;

    class Recorder final : public SceneClipRecorder
    {
    public:
        Recorder(FakeClips& owner, qsizetype index)
            : m_owner(owner)
            , m_index(index)
        { }
        void appendFrame(QWidget*) override
        {
            m_owner.clips[m_index].ticksAtFrames << int(m_owner.ticks.size());
            m_owner.spent += m_owner.captureMs;
        }
        void finish() override { m_owner.clips[m_index].finished = true; }
        int count() const override { return int(m_owner.clips[m_index].ticksAtFrames.size()); }

    private:
        FakeClips& m_owner;
        qsizetype m_index;
    };
};

TEST(HarnessSceneClip, TicksBeforeEachFrameForTheClipsLengthOnTheMediaClock)
{
    auto scheduler = std::make_shared<ManualWaitScheduler>();
    HarnessClock clock(scheduler);
    QTemporaryDir out;
    const QDateTime zero = scheduler->now();
    QWidget window;

    struct Case
    {
        qint64 captureMs;
        int frames;
    };
    // Frames are 25 ms apart plus the capture: 1 s holds 40 quick ones, or 10 that take 75 ms each.
    for (const Case c : {Case {0, 40}, Case {75, 10}}) {
        FakeClips fakes;
        fakes.captureMs = c.captureMs;
        SceneClipServices services;
        const QDateTime began = scheduler->now();
        // Media time in seconds: scheduler time since the test began plus the cost of captures.
        // The second case starts with the scheduler already at 1000 ms, so a clip has to measure
        // from its own beginning and not from zero.
        services.now = [&] { return (zero.msecsTo(scheduler->now()) + fakes.spent) / 1000.0; };
        services.makeRecorder = [&](const QString& path, std::function<double()> now) {
            EXPECT_TRUE(now);
            fakes.clips.append({path, {}, false});
            return std::unique_ptr<SceneClipRecorder>(
                std::make_unique<FakeClips::Recorder>(fakes, fakes.clips.size() - 1));
        };
        // The name comes from the scene number 3 passed below. A file already there shows that the
        // old clip is removed before the first wait.
        const QString older = QDir(out.path()).filePath("mac-3.mp4");
        QFile file(older);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();

        StandardErrorCapture captured;
        bool ended = false;
        markEnd(recordSceneClip(
                    3, &window, [&](int frame) { fakes.ticks << frame; }, out.path(), 1.0, clock, services),
                ended)
            .start();
        EXPECT_FALSE(QFileInfo::exists(older)) << "an older clip goes first";
        // One step is one frame's wait. Captures add their cost to the media clock inside the
        // step.
        while (!ended)
            scheduler->advance(25);
        captured.restore();

        ASSERT_EQ(fakes.clips.size(), 1);
        EXPECT_EQ(fakes.clips[0].path, older);
        EXPECT_TRUE(fakes.clips[0].finished);
        QList<int> expectedTicks;
        QList<int> ticksSeen;
        for (int i = 0; i < c.frames; ++i) {
            expectedTicks << i;
            // Frame i must see i + 1 ticks: the first frame is captured after one tick, the tenth
            // after ten.
            ticksSeen << i + 1;
        }
        EXPECT_EQ(fakes.ticks, expectedTicks) << "from index 0, once a frame";
        EXPECT_EQ(fakes.clips[0].ticksAtFrames, ticksSeen) << "each frame after its tick";
        EXPECT_EQ(captured.text(), QStringLiteral("[shots] scene mac-3: %1 frames\n").arg(c.frames));
        // In the slow case 10 waits of 25 ms give 250 and 10 captures of 75 ms give 750, together
        // 1000.
        EXPECT_EQ(began.msecsTo(scheduler->now()) + fakes.spent, 1000)
            << "the clip lasts its length, whatever the captures cost";
    }
}

TEST(HarnessSceneClip, TheTftpServerOfTheClipAnswersOnLoopbackOnly)
{
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("settings.json"));
    ServersModel servers(defaults);
    // A free high port, as a user might have set.
    quint16 port = 0;
    {
        QUdpSocket probe;
        // Port 0 lets the system pick a free one. The probe is closed at the end of the block, so
        // that the server can bind the same number.
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    ServersModel::TFTPSettings settings = servers.tftp();
    settings.folder = dir.filePath("tftp");
    settings.address = "0.0.0.0";
    settings.port = port;
    servers.setTftp(settings);
    QDir().mkpath(settings.folder);
    QFile served(settings.folder + "/core-sw1.cfg");
    ASSERT_TRUE(served.open(QIODevice::WriteOnly));
    served.write("hostname core-sw1\n");
    served.close();

    ASSERT_TRUE(startLoopbackTFTP(servers));
    EXPECT_TRUE(servers.tftpRunning());
    EXPECT_EQ(servers.tftpBoundPort(), port);
    const QString started
        = QStringLiteral("TFTP server listening on 127.0.0.1:%1, folder %2").arg(port).arg(settings.folder);
    EXPECT_TRUE(std::any_of(servers.log().cbegin(), servers.log().cend(), [&](const QString& line) {
        return line.endsWith(started);
    })) << servers.log().join('\n').toStdString();

    QTemporaryDir fetched;
    QProcess client;
    client.setWorkingDirectory(fetched.path());
    // The system's tftp client fetches one file and writes it to its working directory, so the
    // copy cannot be confused with the served file.
    client.start("tftp", {"127.0.0.1", QString::number(port), "-c", "get", "core-sw1.cfg"});
    ASSERT_TRUE(client.waitForFinished(30000));
    QFile got(fetched.filePath("core-sw1.cfg"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly)) << client.readAll().toStdString();
    EXPECT_EQ(got.readAll(), "hostname core-sw1\n");

    // The port is free on every other address of this computer.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        QUdpSocket other;
        // Binding without address sharing fails if another socket holds this port on all
        // addresses, so success shows that the server is bound to loopback alone.
        EXPECT_TRUE(other.bind(address, port, QAbstractSocket::DontShareAddress))
            << address.toString().toStdString();
    }
    servers.stopTFTP();
}

} // namespace
