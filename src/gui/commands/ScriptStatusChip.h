#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class ScriptRunner;
class TabSteps;

// The state of one steps run in the status bar: a spinner, "Running “NAME” · step N of M" and
// Stop while it runs; once it has ended, its symbol, the outcome's text and Dismiss.
//
// Main thread. The chip holds the runner it shows (the tab owns it too) and redraws when the
// runner's step or outcome changes. Made for a tab, it follows the tab's latest run, so a new run
// in the same tab takes the chip over.
class ScriptStatusChip : public QWidget
{
    Q_OBJECT
public:
    ScriptStatusChip(std::shared_ptr<ScriptRunner> runner, std::function<void()> dismiss,
                     QWidget* parent = nullptr);
    // The chip of a tab's steps: Dismiss clears the tab's run.
    ScriptStatusChip(TabSteps& steps, QWidget* parent = nullptr);
    ~ScriptStatusChip() override;

    ScriptRunner* runner() const { return m_runner.get(); }
    void setRunner(std::shared_ptr<ScriptRunner> runner);
    // The text beside the symbol, as shown.
    QString text() const;
    QToolButton* stopButton() const { return m_stop; }
    QToolButton* dismissButton() const { return m_dismissButton; }
    QWidget* spinner() const { return m_spinner; }
    QLabel* symbol() const { return m_symbol; }

    // The running text: N is capped at M.
    static QString runningText(const QString& name, int index, int count);

private:
    void build();
    void follow();

    std::shared_ptr<ScriptRunner> m_runner;
    std::function<void()> m_dismiss;
    QList<QMetaObject::Connection> m_watch;
    QWidget* m_spinner = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_dismissButton = nullptr;
};
