/*
 * Redirects the process's standard error descriptor itself, so Qt messages and direct writes are
 * caught alike.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

// Standard error goes into a file while it lives; `text` reads what arrived.
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        m_saved = ::dup(STDERR_FILENO);
        m_file = ::open(m_dir.filePath("stderr").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ::dup2(m_file, STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    void restore()
    {
        // m_saved also marks an active capture: it is -1 after the first restore, so the
        // destructor's call closes nothing twice.
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        ::close(m_file);
        m_saved = -1;
    }
    QByteArray bytes() const
    {
        QFile file(m_dir.filePath("stderr"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString text() const { return QString::fromUtf8(bytes()); }

private:
    QTemporaryDir m_dir;
    int m_saved = -1;
    int m_file = -1;
};
