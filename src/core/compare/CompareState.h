#pragma once

#include "core/compare/ConfigDiff.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTime>

#include <optional>
#include <utility>

class ScriptSource;

// What the Compare Configs window shows, without widgets: the Before and After sides, the options,
// the window's alert, the "Next Change" presses and whether a comparison was asked for; from them the
// placeholder, the result, the rows shown and the changes to step through.
//
// Main thread. The comparison runs through the diff script only when the two texts or the noise
// option change; toggling "Only changes" or pressing "Next Change" reuse the result on screen, so the
// rows and the report saved from them always belong together. A failed comparison is no result.
class CompareState : public QObject
{
    Q_OBJECT
public:
    struct Side
    {
        QString name;
        QString text;
        bool operator==(const Side&) const = default;
    };
    enum class Which {
        before,
        after
    };
    // Runs one comparison; runConfigDiff with the scripts when empty (tests count their calls).
    using Runner = std::function<std::optional<ConfigDiffResult>(const QString& before, const QString& after,
                                                                 bool ignoreNoise)>;

    explicit CompareState(const ScriptSource& scripts, Runner runner = {}, QObject* parent = nullptr);

    // A pair of texts (before, after) that every Compare Configs window shows compared when it
    // opens (`showDemo`); it stays for later windows. Process-wide; only the screenshot harness sets it.
    static inline std::optional<std::pair<QString, QString>> pendingComparison;

    const Side& before() const { return m_before; }
    const Side& after() const { return m_after; }
    const Side& side(Which which) const { return which == Which::before ? m_before : m_after; }
    // A side's new content; a changed text asks for Compare again, a changed name alone does not.
    void setSide(Which which, const Side& side);

    bool ignoreNoise() const { return m_ignoreNoise; }
    void setIgnoreNoise(bool on);
    bool onlyChanges() const { return m_onlyChanges; }
    void setOnlyChanges(bool on);
    // The alert's text while it shows.
    std::optional<QString> message() const { return m_message; }
    void dismissMessage();
    qint64 jump() const { return m_jump; }
    bool ran() const { return m_ran; }

    bool canCompare() const { return !m_before.text.isEmpty() && !m_after.text.isEmpty(); }
    // The body's text while no result shows.
    QString placeholder() const;
    // Pieces of the text split at "\n": "a\nb\n" counts 3.
    static qsizetype lineCount(const QString& text);

    // The buttons.
    void compare();
    void nextChange();
    void clear();

    // A file's text for a side (nullopt: it could not be read, nothing happens); an empty one is
    // refused with the alert.
    void takeFile(Which which, const QString& fileName, const std::optional<QString>& text);
    // A terminal tab's last running-config for a side, named with the tab's title and the time.
    void takeTab(Which which, const QString& title, const QString& terminalText, const QTime& now);
    // The harness's demo pair: both sides filled, then the comparison shown on the next turn of the
    // event loop.
    void showDemo(const QString& before, const QString& after);

    // The comparison on screen: present while `ran`, both sides are filled and the script answered.
    const std::optional<ConfigDiffResult>& result();
    QList<DiffRow> shownRows();
    // The ids of the shown rows that are not "same", in order.
    QList<qint64> changeList();
    // The row "Next Change" last went to; nullopt before a press or without changes.
    std::optional<qint64> jumpTarget();

Q_SIGNALS:
    void changed();
    // "Next Change" went to this row: the list centres it.
    void jumped(qint64 rowID);

private:
    const ScriptSource& m_scripts;
    Runner m_runner;
    Side m_before;
    Side m_after;
    bool m_ignoreNoise = true;
    bool m_onlyChanges = false;
    std::optional<QString> m_message;
    qint64 m_jump = 0;
    bool m_ran = false;

    // The last comparison and what it compared.
    struct Cached
    {
        QString before;
        QString after;
        bool ignoreNoise = true;
        std::optional<ConfigDiffResult> result;
    };
    std::optional<Cached> m_cache;
    std::optional<ConfigDiffResult> m_none;
};
