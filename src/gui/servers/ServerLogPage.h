#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class ServersModel;

// The "Log" tab: the transfers under way on the servers, then the servers log on a dark,
// monospaced, read-only text that can be selected and copied. New lines are appended (never the
// whole log redrawn) and scrolled into view. Lines are plain text. Main thread.
class ServerLogPage : public QWidget
{
    Q_OBJECT
public:
    explicit ServerLogPage(ServersModel& model, QWidget* parent = nullptr);

    QPlainTextEdit* lines() const { return m_lines; }
    // One text per transfer under way: client, direction, path, bytes of size.
    QStringList transferTexts() const;

private:
    void followLog();
    void followTransfers();

    ServersModel& m_model;
    QWidget* m_transfers = nullptr;
    QVBoxLayout* m_transferRows = nullptr;
    QPlainTextEdit* m_lines = nullptr;
    // The lines shown, so that a change appends only what is new.
    QStringList m_shown;
};
