#pragma once

#include "core/compose/ComposeHistoryEntry.h"

#include <QAbstractListModel>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStringMatcher>

#include <array>

#include <memory>

class ComposeState;

// The Compose history as a list, newest first, following the model with precise row changes: a
// send inserts one row at the top (and the oldest may leave the end), a deletion removes only its
// rows, so selections and scroll positions survive. Main thread.
class ComposeHistoryModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        entryIDRole = Qt::UserRole + 1,
    };

    explicit ComposeHistoryModel(ComposeState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const ComposeHistoryEntry& entry(int row) const { return m_rows.at(row); }
    const QList<ComposeHistoryEntry>& entries() const { return m_rows; }
    int rowOf(const QUuid& id) const;

    // "Sent to core-sw1 at Dec 16, 2026 9:14:03 PM", a blank line, then the text, as plain text.
    static QString toolTip(const ComposeHistoryEntry& entry);

private:
    void follow();

    ComposeState& m_state;
    QList<ComposeHistoryEntry> m_rows;
};

// The entries whose text or target holds the search text (trimmed of spaces and tabs, any letter
// case); all of them for an empty search. A search reads the entries in place (no copies of their
// texts) on a pool thread, and its matches arrive in batches, so a keystroke never waits for 50 MB of
// history; rows not yet searched stay hidden until their batch comes. Rows added meanwhile are
// checked at once. Main thread; the search ends with the filter.
// A case-insensitive search for one query over many texts, as QStringMatcher finds it. An ASCII
// query (the usual one) skips through each text and folds only the code units it looks at; only
// KELVIN SIGN and LATIN SMALL LETTER LONG S outside ASCII fold to an ASCII letter.
class HistoryMatcher
{
public:
    explicit HistoryMatcher(const QString& query);
    bool contains(QStringView text) const;

private:
    QStringMatcher m_matcher;
    // The folded ASCII query and its skips, when the query is ASCII and not too long.
    QByteArray m_ascii;
    std::array<int, 129> m_skip {};
};

class ComposeHistoryFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit ComposeHistoryFilter(ComposeHistoryModel& source, QObject* parent = nullptr);
    ~ComposeHistoryFilter() override;

    void setSearch(const QString& search);
    QString query() const { return m_query; }
    // A search is still reading entries.
    bool isSearching() const { return !m_unsearched.isEmpty(); }
    static bool matches(const ComposeHistoryEntry& entry, QStringView query);

Q_SIGNALS:
    // Every entry has been searched.
    void searchFinished();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    struct Search;
    void takeBatch(quint64 generation, const QList<QUuid>& searched, const QList<QUuid>& matched);
    void stopSearch();

    ComposeHistoryModel& m_source;
    QString m_query;
    QSet<QUuid> m_matches;
    QSet<QUuid> m_unsearched;
    // Every entry the running search reads.
    QSet<QUuid> m_searchedIDs;
    quint64 m_generation = 0;
    std::shared_ptr<Search> m_search;
};
