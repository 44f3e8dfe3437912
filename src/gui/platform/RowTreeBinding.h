#pragma once

#include <QModelIndex>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

class QTreeView;
class RowTreeModel;

// Keeps a tree view and a RowTreeModel in step: the view shows the model's stored expansion (also
// for rows that arrive later) and writes the user's expanding and collapsing back; the view's
// selection follows the owner's selection of row identifiers and changes it when the user selects.
// Rows the model inserts, moves or removes are never taken for a change of the user's selection, and
// identifiers of rows not listed at the moment (the other list's rows) stay selected.
//
// Main thread. Sets the model on the view; the view and model must outlive the binding (make it a
// child of the view's owner).
class RowTreeBinding : public QObject
{
    Q_OBJECT
public:
    using Selection = std::function<const QSet<QString>&()>;
    using SetSelection = std::function<void(const QSet<QString>&)>;

    RowTreeBinding(QTreeView* view, RowTreeModel* rows, Selection selection, SetSelection setSelection,
                   QObject* parent = nullptr);

    // The owner's selection changed: the view selects those rows.
    void applySelection();
    void applyExpansion(const QModelIndex& parent = {});

private:
    void rowsArrived(const QModelIndex& parent, int first, int last);
    void viewSelectionChanged();

    QTreeView* m_view;
    RowTreeModel* m_rows;
    Selection m_selection;
    SetSelection m_setSelection;
    int m_modelChanging = 0;
    bool m_applying = false;
};
