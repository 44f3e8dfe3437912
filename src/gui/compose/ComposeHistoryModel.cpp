#include "gui/compose/ComposeHistoryModel.h"

#include "core/compose/ComposeState.h"
#include "core/platform/MainThread.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QStringMatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>

ComposeHistoryModel::ComposeHistoryModel(ComposeState& state, QObject* parent)
    : QAbstractListModel(parent)
    , m_state(state)
    , m_rows(state.history())
{
    connect(&m_state, &ComposeState::historyChanged, this, &ComposeHistoryModel::follow);
}

int ComposeHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ComposeHistoryModel::rowOf(const QUuid& id) const
{
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].id == id)
            return int(row);
    return -1;
}

QVariant ComposeHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ComposeHistoryEntry& entry = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.text.section(u'\n', 0, 0);
    case Qt::ToolTipRole:
        return toolTip(entry);
    case entryIDRole:
        return entry.id;
    default:
        return {};
    }
}

QString ComposeHistoryModel::toolTip(const ComposeHistoryEntry& entry)
{
    const QLocale locale;
    const QString when = locale.toString(entry.date.toLocalTime().date(), QLocale::ShortFormat) + u' '
        + locale.toString(entry.date.toLocalTime().time(), QLocale::LongFormat);
    const QString text = tr("Sent to %1 at %2").arg(entry.target, when) + QStringLiteral("\n\n") + entry.text;
    // Escaped inside a preformatted block: a text that looks like markup shows as typed.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

void ComposeHistoryModel::follow()
{
    const QList<ComposeHistoryEntry>& next = m_state.history();
    QHash<QUuid, qsizetype> nextRows;
    nextRows.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        nextRows.insert(next[i].id, i);

    // Rows that went, from the end so that row numbers stay right, in contiguous runs.
    for (qsizetype row = m_rows.size() - 1; row >= 0;) {
        if (nextRows.contains(m_rows[row].id)) {
            --row;
            continue;
        }
        qsizetype first = row;
        while (first > 0 && !nextRows.contains(m_rows[first - 1].id))
            --first;
        beginRemoveRows({}, int(first), int(row));
        m_rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }

    // What stays must keep its order; a reordered history is shown anew.
    qsizetype last = -1;
    for (const ComposeHistoryEntry& kept : std::as_const(m_rows)) {
        const qsizetype at = nextRows.value(kept.id);
        if (at < last) {
            beginResetModel();
            m_rows = next;
            endResetModel();
            return;
        }
        last = at;
    }

    // New rows, in contiguous runs, at their places: what the list holds is now, in order, a part
    // of the new history, so the list's first `row` entries are always the history's first.
    for (qsizetype row = 0; row < next.size();) {
        if (row < m_rows.size() && m_rows[row].id == next[row].id) {
            if (!(m_rows[row] == next[row])) {
                m_rows[row] = next[row];
                Q_EMIT dataChanged(index(int(row)), index(int(row)));
            }
            ++row;
            continue;
        }
        qsizetype end = row + 1;
        while (end < next.size() && (row >= m_rows.size() || next[end].id != m_rows[row].id))
            ++end;
        beginInsertRows({}, int(row), int(end - 1));
        m_rows.insert(row, end - row, ComposeHistoryEntry());
        for (qsizetype i = row; i < end; ++i)
            m_rows[i] = next[i];
        endInsertRows();
        row = end;
    }
}

// One search on a pool thread: the entries as they were when it started (shared, not copied),
// stopped when a newer search starts or the filter goes.
struct ComposeHistoryFilter::Search
{
    std::atomic<bool> stop = false;
    QFuture<void> done;
};

ComposeHistoryFilter::ComposeHistoryFilter(ComposeHistoryModel& source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_source(source)
{
    setSourceModel(&source);
}

ComposeHistoryFilter::~ComposeHistoryFilter()
{
    stopSearch();
}

void ComposeHistoryFilter::stopSearch()
{
    if (!m_search)
        return;
    m_search->stop = true;
    m_search->done.waitForFinished();
    m_search.reset();
}

HistoryMatcher::HistoryMatcher(const QString& query)
    : m_matcher(query, Qt::CaseInsensitive)
{
    if (query.isEmpty() || query.size() > 255)
        return;
    QByteArray folded;
    for (const QChar c : query) {
        if (c.unicode() >= 0x80)
            return;
        folded.append(char(c.toLower().unicode()));
    }
    m_ascii = folded;
    const int length = int(m_ascii.size());
    m_skip.fill(length);
    for (int i = 0; i + 1 < length; ++i)
        m_skip[size_t(uchar(m_ascii[i]))] = length - 1 - i;
}

namespace {

// A code unit as the folded ASCII it matches, or 0x80 for one that matches no ASCII character.
inline uint foldedAscii(char16_t unit)
{
    if (unit < 0x80)
        return unit >= u'A' && unit <= u'Z' ? uint(unit) + 32 : uint(unit);
    if (unit == 0x212A) // KELVIN SIGN
        return 'k';
    if (unit == 0x017F) // LATIN SMALL LETTER LONG S
        return 's';
    return 0x80;
}

} // namespace

bool HistoryMatcher::contains(QStringView text) const
{
    if (m_ascii.isEmpty())
        return m_matcher.indexIn(text) >= 0;
    // Boyer-Moore-Horspool on folded code units.
    const qsizetype length = m_ascii.size();
    const char16_t* units = text.utf16();
    const uint last = uchar(m_ascii[length - 1]);
    for (qsizetype at = 0; at + length <= text.size();) {
        const uint end = foldedAscii(units[at + length - 1]);
        if (end == last) {
            qsizetype i = length - 2;
            while (i >= 0 && foldedAscii(units[at + i]) == uchar(m_ascii[i]))
                --i;
            if (i < 0)
                return true;
        }
        at += m_skip[end];
    }
    return false;
}

void ComposeHistoryFilter::setSearch(const QString& search)
{
    // Spaces and tabs around the search count for nothing.
    qsizetype from = 0;
    qsizetype to = search.size();
    while (from < to && (search[from] == u' ' || search[from] == u'\t'))
        ++from;
    while (to > from && (search[to - 1] == u' ' || search[to - 1] == u'\t'))
        --to;
    const QString query = search.mid(from, to - from);
    if (query == m_query)
        return;
    stopSearch();
    m_query = query;
    ++m_generation;
    m_matches.clear();
    m_unsearched.clear();
    m_searchedIDs.clear();
    if (!query.isEmpty()) {
        const QList<ComposeHistoryEntry> entries = m_source.entries();
        for (const ComposeHistoryEntry& entry : entries)
            m_unsearched.insert(entry.id);
        m_searchedIDs = m_unsearched;
        auto job = std::make_shared<Search>();
        m_search = job;
        const quint64 generation = m_generation;
        QPointer<ComposeHistoryFilter> self(this);
        job->done = QtConcurrent::run([job, entries, query, generation, self] {
            // One case-insensitive matcher for the whole search.
            const HistoryMatcher matcher(query);
            using Clock = std::chrono::steady_clock;
            QList<QUuid> searched;
            QList<QUuid> matched;
            auto batchStart = Clock::now();
            for (qsizetype i = 0; i < entries.size() && !job->stop; ++i) {
                searched.append(entries[i].id);
                if (matcher.contains(entries[i].text) || matcher.contains(entries[i].target))
                    matched.append(entries[i].id);
                // A batch every few milliseconds of reading, and the rest at the end.
                if (i + 1 == entries.size() || Clock::now() - batchStart > std::chrono::milliseconds(8)) {
                    postToMainThread(self, [generation, searched, matched](ComposeHistoryFilter* filter) {
                        filter->takeBatch(generation, searched, matched);
                    });
                    searched.clear();
                    matched.clear();
                    batchStart = Clock::now();
                }
            }
        });
    }
    invalidateRowsFilter();
    if (m_unsearched.isEmpty())
        Q_EMIT searchFinished();
}

void ComposeHistoryFilter::takeBatch(quint64 generation, const QList<QUuid>& searched,
                                     const QList<QUuid>& matched)
{
    if (generation != m_generation)
        return;
    for (const QUuid& id : searched)
        m_unsearched.remove(id);
    for (const QUuid& id : matched)
        m_matches.insert(id);
    invalidateRowsFilter();
    if (m_unsearched.isEmpty()) {
        m_search.reset();
        Q_EMIT searchFinished();
    }
}

bool ComposeHistoryFilter::matches(const ComposeHistoryEntry& entry, QStringView query)
{
    return query.isEmpty() || QStringView(entry.text).contains(query, Qt::CaseInsensitive)
        || QStringView(entry.target).contains(query, Qt::CaseInsensitive);
}

bool ComposeHistoryFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (m_query.isEmpty())
        return true;
    const ComposeHistoryEntry& entry = m_source.entry(sourceRow);
    if (m_matches.contains(entry.id))
        return true;
    // The search's own entries wait for their batch; an entry recorded since is checked here.
    if (m_searchedIDs.contains(entry.id))
        return false;
    return matches(entry, m_query);
}
