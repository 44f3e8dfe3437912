#include "gui/files/FileTableModel.h"

#include "core/files/clients/RemoteEntry.h"
#include "gui/files/FileTexts.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>

FileTableModel::FileTableModel(int columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_columns(columns)
{ }

int FileTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : entryCount();
}

int FileTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= m_columns)
        return {};
    switch (section) {
    case nameColumn:
        return tr("Name");
    case sizeColumn:
        return tr("Size");
    case modifiedColumn:
        return tr("Modified");
    case permissionsColumn:
        return tr("Permissions");
    case ownerColumn:
        return tr("Owner");
    }
    return {};
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row entry = row(index.row());
    if (role == Qt::UserRole + 1)
        return entry.isDirectory;
    if (role == Qt::UserRole + 2)
        return entry.path;
    switch (index.column()) {
    case nameColumn:
        if (role == Qt::DisplayRole || role == Qt::UserRole)
            return entry.name;
        if (role == Qt::DecorationRole)
            return icon(index.row());
        break;
    case sizeColumn:
        if (role == Qt::DisplayRole)
            return filetext::size(entry.size, entry.isDirectory);
        if (role == Qt::UserRole)
            return entry.size;
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case modifiedColumn:
        if (role == Qt::DisplayRole)
            return entry.modified ? filetext::date(*entry.modified) : QString();
        if (role == Qt::UserRole)
            return entry.modified ? *entry.modified : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
        break;
    case permissionsColumn:
        if (role == Qt::DisplayRole)
            return unixModeString(entry.shownMode);
        if (role == Qt::UserRole)
            return entry.permissions;
        break;
    case ownerColumn:
        if (role == Qt::DisplayRole || role == Qt::UserRole)
            return entry.group.isEmpty() ? entry.owner : entry.owner + QLatin1Char(':') + entry.group;
        break;
    }
    if (role == Qt::ForegroundRole && index.column() != nameColumn)
        return QApplication::palette().color(QPalette::PlaceholderText);
    return {};
}
