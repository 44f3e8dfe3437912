#pragma once

#include <QAbstractTableModel>

class QIcon;

// A folder listing as table rows, for either pane: Name, Size, Modified, Permissions and, where the
// listing knows it, Owner. Each side says what a row holds and how it looks; the columns, their
// titles, sort keys (Qt::UserRole), the folder flag (Qt::UserRole + 1) and the path
// (Qt::UserRole + 2) are the same for both. Dragging stays with each side.
class FileTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column {
        nameColumn,
        sizeColumn,
        modifiedColumn,
        permissionsColumn,
        ownerColumn
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

protected:
    // `columns`: how many of the columns above, from the first.
    FileTableModel(int columns, QObject* parent);

    // One row's fields, read in place from the listing that holds it.
    struct Row
    {
        const QString& name;
        const QString& path;
        bool isDirectory;
        quint64 size;
        // Null when unknown.
        const QDateTime* modified;
        // What the Permissions column shows (with the file-type bits) and what it sorts by.
        quint32 shownMode;
        quint32 permissions;
        const QString& owner;
        const QString& group;
    };
    virtual int entryCount() const = 0;
    virtual Row row(int index) const = 0;
    virtual QIcon icon(int index) const = 0;

private:
    int m_columns;
};
