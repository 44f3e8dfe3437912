#pragma once

#include "core/monitoring/MonitorConfig.h"

#include <QByteArray>
#include <QString>

#include <optional>

class Defaults;

// Reads and writes MonitorConfig under "monitorConfig" in a Defaults store.
//
// Main thread. A stored value that cannot be decoded gives the defaults; its bytes are kept and
// copied to a file of their own in the aside folder just before the first save replaces them, so
// that a configuration written by a newer or broken version is never lost silently. Failures to
// write that copy are ignored, as are failures to save (the store reports them itself).
class MonitorConfigStore
{
public:
    MonitorConfigStore(Defaults& defaults, QString asideFolder);

    MonitorConfig load();
    void save(const MonitorConfig& config);

    // Path of the copy made of an unreadable value; empty until one was made.
    QString asidePath() const { return m_asidePath; }

private:
    Defaults& m_defaults;
    QString m_asideFolder;
    std::optional<QByteArray> m_unreadable;
    QString m_asidePath;
};
