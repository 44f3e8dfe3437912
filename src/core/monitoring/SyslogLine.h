#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

// One received syslog message as the monitoring model lists it. Never changes after creation.
struct SyslogLine
{
    QUuid id = QUuid::createUuid();
    // When the message was handled.
    QDateTime time;
    // The sender's address.
    QString from;
    // A matching session's name, else the message's host.
    QString device;
    // 0 (emergency) to 7 (debug); 5 when the message gave none.
    int severity = 5;
    QString message;
    QString raw;

    bool operator==(const SyslogLine&) const = default;
};
