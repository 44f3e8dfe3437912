#include "core/compare/CompareState.h"

#include "core/platform/ScriptSource.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>

CompareState::CompareState(const ScriptSource& scripts, Runner runner, QObject* parent)
    : QObject(parent)
    , m_scripts(scripts)
    , m_runner(std::move(runner))
{ }

void CompareState::setSide(Which which, const Side& side)
{
    Side& target = which == Which::before ? m_before : m_after;
    if (target == side)
        return;
    const bool textChanged = target.text != side.text;
    target = side;
    if (textChanged)
        m_ran = false;
    Q_EMIT changed();
}

void CompareState::setIgnoreNoise(bool on)
{
    if (m_ignoreNoise == on)
        return;
    m_ignoreNoise = on;
    Q_EMIT changed();
}

void CompareState::setOnlyChanges(bool on)
{
    if (m_onlyChanges == on)
        return;
    m_onlyChanges = on;
    Q_EMIT changed();
}

void CompareState::dismissMessage()
{
    if (!m_message)
        return;
    m_message.reset();
    Q_EMIT changed();
}

QString CompareState::placeholder() const
{
    const bool hasBefore = !m_before.text.isEmpty();
    const bool hasAfter = !m_after.text.isEmpty();
    if (!hasBefore && !hasAfter)
        return QStringLiteral("Pick a Before and an After: a saved config or log file, or the last show "
                              "running-config in an open tab.");
    if (!hasAfter)
        return QStringLiteral("Now pick the After.");
    if (!hasBefore)
        return QStringLiteral("Now pick the Before.");
    return QStringLiteral("Press Compare to see what changed.");
}

qsizetype CompareState::lineCount(const QString& text)
{
    return text.count(QLatin1Char('\n')) + 1;
}

void CompareState::compare()
{
    m_ran = true;
    m_jump = 0;
    Q_EMIT changed();
}

void CompareState::nextChange()
{
    ++m_jump;
    Q_EMIT changed();
    if (const std::optional<qint64> row = jumpTarget())
        Q_EMIT jumped(*row);
}

void CompareState::clear()
{
    m_before = {};
    m_after = {};
    m_jump = 0;
    m_message.reset();
    m_ran = false;
    Q_EMIT changed();
}

void CompareState::takeFile(Which which, const QString& fileName, const std::optional<QString>& text)
{
    if (!text)
        return;
    if (text->trimmed().isEmpty()) {
        m_message = QStringLiteral("“%1” is empty, so there's nothing to compare. Pick another file.")
                        .arg(fileName);
        Q_EMIT changed();
        return;
    }
    setSide(which, {fileName, *text});
}

void CompareState::takeTab(Which which, const QString& title, const QString& terminalText, const QTime& now)
{
    const QString block = lastConfigBlock(terminalText, m_scripts);
    if (block.isEmpty()) {
        m_message = QStringLiteral("No show running-config output was found in “%1”. Run it there (terminal "
                                   "length 0 first, so it isn't paged), then try again.")
                        .arg(title);
        Q_EMIT changed();
        return;
    }
    setSide(which, {title + QStringLiteral(" — ") + QLocale().toString(now, QLocale::ShortFormat), block});
}

void CompareState::showDemo(const QString& before, const QString& after)
{
    setSide(Which::before, {QStringLiteral("core-sw1 — before.txt"), before});
    setSide(Which::after, {QStringLiteral("core-sw1 — after.txt"), after});
    QPointer<CompareState> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->m_ran = true;
            Q_EMIT self->changed();
        }
    });
}

const std::optional<ConfigDiffResult>& CompareState::result()
{
    if (!m_ran || !canCompare())
        return m_none;
    if (!m_cache || m_cache->before != m_before.text || m_cache->after != m_after.text
        || m_cache->ignoreNoise != m_ignoreNoise) {
        Cached cached {m_before.text, m_after.text, m_ignoreNoise, std::nullopt};
        cached.result = m_runner ? m_runner(m_before.text, m_after.text, m_ignoreNoise)
                                 : runConfigDiff(m_before.text, m_after.text, m_ignoreNoise, m_scripts);
        m_cache = std::move(cached);
    }
    return m_cache->result;
}

QList<DiffRow> CompareState::shownRows()
{
    const std::optional<ConfigDiffResult>& shown = result();
    if (!shown)
        return {};
    if (!m_onlyChanges)
        return shown->rows;
    QList<DiffRow> rows;
    for (const DiffRow& row : shown->rows)
        if (row.type != QLatin1String("same"))
            rows.append(row);
    return rows;
}

QList<qint64> CompareState::changeList()
{
    QList<qint64> ids;
    for (const DiffRow& row : shownRows())
        if (row.type != QLatin1String("same"))
            ids.append(row.id);
    return ids;
}

std::optional<qint64> CompareState::jumpTarget()
{
    if (m_jump < 1)
        return std::nullopt;
    const QList<qint64> changes = changeList();
    if (changes.isEmpty())
        return std::nullopt;
    return changes.at(qsizetype((m_jump - 1) % changes.size()));
}
