#pragma once

#include "SetTimeWaitScheduler.h"
#include "core/monitoring/MonitoringModel.h"
#include "core/platform/Defaults.h"
#include "core/waitclock/WaitScheduler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// A monitoring model of its own: settings, log folder and clock in a temporary folder, the
// syslog receiver on loopback, notifications and sounds recorded instead of played.
struct MonitoringFixture
{
    QTemporaryDir dir;
    Defaults defaults {dir.filePath(QStringLiteral("settings.json"))};
    // The model's clock: a time of day the test sets, over the system's timers or `timers`.
    std::shared_ptr<SetTimeWaitScheduler> clock
        = std::make_shared<SetTimeWaitScheduler>(QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0), Qt::UTC));
    QList<Session> sessions;
    QList<std::pair<QString, QString>> notifications;
    QStringList sounds;
    // The timers of the model's clock; the system's when null.
    std::shared_ptr<WaitScheduler> timers;

    std::unique_ptr<MonitoringModel> make(QString script = QString::fromLatin1(MonitorScript::resourcePath))
    {
        MonitoringModel::Environment env;
        env.defaults = &defaults;
        env.sessions = [this] { return sessions; };
        env.logFolder = [this] { return logFolder(); };
        env.asideFolder = dir.filePath(QStringLiteral("data"));
        if (timers)
            clock->setTimers(timers);
        env.clock = clock;
        env.scriptResource = script;
        // Script calls take milliseconds; on a heavily loaded machine the default limit can cut
        // one short, and its message would be dropped.
        env.scriptTimeLimit = std::chrono::seconds(30);
        env.syslogAddress = QHostAddress::LocalHost;
        env.probeTimeout = std::chrono::milliseconds(400);
        env.notify = [this](const QString& title, const QString& body) {
            notifications.append({title, body});
        };
        env.playSound = [this](const QString& name) { sounds.append(name); };
        return std::make_unique<MonitoringModel>(env);
    }

    QString logFolder() const { return dir.filePath(QStringLiteral("logs")); }

    QStringList fileLines(const QString& kind) const
    {
        QFile file(QDir(logFolder())
                       .filePath(kind + "/" + kind.toLower() + "-"
                                 + clock->now().toLocalTime().date().toString("yyyy-MM-dd") + ".log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QString text = QString::fromUtf8(file.readAll());
        if (text.endsWith('\n'))
            text.chop(1);
        return text.split('\n');
    }

    Session session(const QString& name, const QString& host, int port = 22,
                    ConnProtocol proto = ConnProtocol::ssh)
    {
        Session s;
        s.name = name;
        s.host = host;
        s.port = port;
        s.proto = proto;
        return s;
    }
};
