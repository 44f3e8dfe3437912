/*
 * Runs a child program to its end and collects its exit status and output. runProcessBlocking
 * starts the child, reads in a loop until it exits or the deadline passes, then gathers what is
 * left. runProcess does the same on a pool thread and hands the result over through
 * postToMainThread.
 */
#include "core/platform/Process.h"

#include "core/platform/MainThread.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>

ProcessResult runProcessBlocking(const QString& program, const QStringList& arguments,
                                 std::chrono::milliseconds limit)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return {-1, process.errorString()};

    // The clock starts once the child runs, so its start-up does not count towards the limit.
    const QDeadlineTimer deadline(limit);
    QByteArray output;
    // Read while it writes, so that a child with more to say than a pipe holds never stalls.
    while (process.state() == QProcess::Running && !deadline.hasExpired()) {
        if (process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            output += process.readAll();
    }
    // Both tests matter: a child that finished just as time ran out keeps its real exit status.
    if (process.state() != QProcess::NotRunning && deadline.hasExpired()) {
        process.kill();
        // After the kill this wait ends soon, and the last output can then be read.
        process.waitForFinished(-1);
        output += process.readAll();
        QString text = QString::fromUtf8(output);
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char('\n');
        text += QStringLiteral("Stopped after %1 seconds without finishing.\n")
                    .arg(double(limit.count()) / 1000.0);
        return {-1, text};
    }
    process.waitForFinished(-1);
    output += process.readAll();
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {status, QString::fromUtf8(output)};
}

void runProcess(const QString& program, const QStringList& arguments, QObject* context,
                std::function<void(const ProcessResult&)> done, std::chrono::milliseconds limit)
{
    // The QPointer is made here, before the work starts, as postToMainThread requires.
    QThreadPool::globalInstance()->start([receiver = QPointer<QObject>(context), done = std::move(done),
                                          program, arguments, limit]() mutable {
        ProcessResult result = runProcessBlocking(program, arguments, limit);
        postToMainThread(receiver, [done = std::move(done), result = std::move(result)] { done(result); });
    });
}
