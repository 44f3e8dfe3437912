#pragma once

#include <QWidget>

class QAbstractButton;

// A server's state at a glance: a dot and "<name> running" or "<name> stopped" on a capsule, green
// while it runs, grey while it is stopped. Main thread.
class ServerStatusPill : public QWidget
{
    Q_OBJECT
public:
    explicit ServerStatusPill(const QString& name, QWidget* parent = nullptr);

    void setRunning(bool running);
    bool running() const { return m_running; }
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont textFont() const;

    QString m_name;
    bool m_running = false;
};

// The label of a running server's Stop button: "Stop" with the stop symbol.
void stopButtonLabel(QAbstractButton* button);
// The label of a stopped server's Start button: the title with the play symbol, on green.
void startButtonLabel(QAbstractButton* button, const QString& title);
