#include "core/app/AppModel.h"
#include "core/platform/Defaults.h"
#include "gui/harness/HarnessClock.h"
#include "gui/harness/HarnessRun.h"
#include "gui/harness/HolidayClip.h"
#include "gui/harness/TourVideo.h"

#include "ManualWaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard error into a file while it lives.
class CapturedStandardError
{
public:
    CapturedStandardError()
    {
        m_saved = ::dup(STDERR_FILENO);
        m_file = ::open(m_dir.filePath("stderr").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ::dup2(m_file, STDERR_FILENO);
    }
    ~CapturedStandardError() { restore(); }
    void restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_file);
        m_saved = -1;
    }
    QString text() const
    {
        QFile file(m_dir.filePath("stderr"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    int m_saved = -1;
    int m_file = -1;
};

TEST(HarnessVideoRuns, WithoutTheCoreSwitchTheyQuitAtOnceAndMakeNoMovie)
{
    using RunFunction = HarnessTask (*)(HarnessRun&, QWidget*, QString);
    const std::pair<RunFunction, const char*> runs[]
        = {{&runTourRecording, tourMovieName}, {&runHolidayClip, holidayClipMovieName}};
    for (const auto& [function, movie] : runs) {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath("settings.json"));
        QDir().mkpath(dir.filePath("data"));
        AppModel model(defaults, dir.filePath("data"), dir.filePath("former.json"));
        auto scheduler = std::make_shared<ManualWaitScheduler>();
        QList<int> quits;
        HarnessRun run {
            model, std::make_shared<HarnessClock>(scheduler), {}, dir.path(), [&quits](int status) {
                quits << status;
            }};
        // An old movie stays: nothing was recorded to replace it.
        QFile old(dir.filePath(movie));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QWidget window;
        window.resize(1440, 900);
        window.show();

        CapturedStandardError captured;
        function(run, &window, dir.path()).start();
        captured.restore();
        EXPECT_EQ(quits, QList<int> {1}) << movie;
        EXPECT_EQ(scheduler->pending(), 0u) << "no wait began";
        EXPECT_FALSE(captured.text().contains("[shots]")) << "no progress line";
        EXPECT_EQ(QFileInfo(dir.filePath(movie)).size(), 3) << movie;
        EXPECT_TRUE(model.tabsAndWindows().tabs().isEmpty());
    }
}

} // namespace
