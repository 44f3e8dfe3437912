#pragma once

#include <QObject>
#include <QString>

class Defaults;

// The wait clock's settings as the settings window edits them: each property reads and writes
// its user-defaults key, and an absent value (or one of another type) reads as its default.
//
// Main thread only. `changed` follows every change of the seven keys, whoever made it.
class WaitClockSettingsSection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY changed)
    Q_PROPERTY(double minSeconds READ minSeconds WRITE setMinSeconds NOTIFY changed)
    Q_PROPERTY(bool notify READ notify WRITE setNotify NOTIFY changed)
    Q_PROPERTY(bool sound READ sound WRITE setSound NOTIFY changed)
    Q_PROPERTY(QString pattern READ pattern WRITE setPattern NOTIFY changed)
    Q_PROPERTY(QString bigSize READ bigSize WRITE setBigSize NOTIFY changed)
    Q_PROPERTY(QString bigPosition READ bigPosition WRITE setBigPosition NOTIFY changed)
public:
    explicit WaitClockSettingsSection(Defaults& defaults, QObject* parent = nullptr);

    bool on() const;
    void setOn(bool on);
    double minSeconds() const;
    void setMinSeconds(double seconds);
    bool notify() const;
    void setNotify(bool notify);
    bool sound() const;
    void setSound(bool sound);
    QString pattern() const;
    void setPattern(const QString& pattern);
    // "small", "medium" or "large" as the overlay reads it.
    QString bigSize() const;
    void setBigSize(const QString& size);
    QString bigPosition() const;
    void setBigPosition(const QString& position);

Q_SIGNALS:
    void changed();

private:
    bool boolean(const QString& key, bool fallback) const;
    QString text(const QString& key, const QString& fallback) const;

    Defaults& m_defaults;
};
