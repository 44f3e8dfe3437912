#pragma once

#include <QSortFilterProxyModel>
#include <QWidget>

#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

// The two rows above a file pane's table: icon, title and the pane's own controls; then Back, Up,
// Home, Refresh, the path field and New Folder. The pane owns the path text and the actions.
class PaneHeader : public QWidget
{
    Q_OBJECT
public:
    PaneHeader(const QString& icon, const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setCanGoBack(bool can);
    QLineEdit* pathField() const { return m_path; }
    // Where the pane puts its own controls, at the right end of the title row.
    QHBoxLayout* extra() const { return m_extra; }
    QToolButton* backButton() const { return m_back; }

Q_SIGNALS:
    void submitted();
    void back();
    void up();
    void home();
    void refresh();
    void newFolder();

private:
    QLabel* m_title = nullptr;
    QLineEdit* m_path = nullptr;
    QHBoxLayout* m_extra = nullptr;
    QToolButton* m_back = nullptr;
};

// The status line under a pane's table: one line, cut at its end.
class PaneFooter : public QWidget
{
    Q_OBJECT
public:
    explicit PaneFooter(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

// The frame over a table while a drag hovers: clicks and the drop pass through to the table.
class DropHighlight : public QWidget
{
    Q_OBJECT
public:
    DropHighlight(const QString& text, QWidget* table);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_text;
};

// Sorts a pane's rows: folders before everything else whatever the column and direction; names
// compare as people read them ("f2" before "f10", case ignored), in every locale. Column 0 is the name; the
// source model gives sort keys in Qt::UserRole and the folder flag in Qt::UserRole + 1.
//
// A sort reads each row's key once and keeps it until the source changes: a listing of 100,000
// names is not asked for two values per side of every comparison.
class FileSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit FileSortProxy(QObject* parent = nullptr);
    // "f2" before "F10"; case ignored.
    static bool naturalLess(const QString& a, const QString& b);
    // The order of naturalLess as plain text, compared code unit by code unit (equal keys leave the
    // order to the names themselves). Nothing for names with digits outside ASCII or a number too
    // long to encode: those compare with naturalLess.
    static std::optional<QString> naturalKey(const QString& name);

    void setSourceModel(QAbstractItemModel* source) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    struct Key
    {
        enum class Kind {
            text,
            signedNumber,
            unsignedNumber,
            date,
            other
        };
        bool folder = false;
        Kind kind = Kind::other;
        bool hasNatural = false;
        QString natural;
        qint64 number = 0;
        quint64 unsignedNumber = 0;
        QVariant value;
    };
    static Key keyOf(const QModelIndex& index);
    bool lessThan(const Key& a, const Key& b) const;
    void forgetKeys() const;
    const Key* keyAt(const QModelIndex& index) const;

    mutable std::vector<Key> m_keys;
    mutable int m_keysColumn = -1;
    QList<QMetaObject::Connection> m_watch;
};

class QMimeData;
class QTableView;

// What both panes' tables share. Rows give their path in Qt::UserRole + 2.
namespace filetable {
// A sortable table of whole rows, several selectable, dragging out, taking drops on its viewport.
QTableView* make(const QString& name, QAbstractItemModel* sorted, const QList<int>& widths, QWidget* parent);
QSet<QString> selectedPaths(const QTableView* table);
// Selects exactly these paths (no change when the table shows them already).
void select(QTableView* table, const QSet<QString>& paths);
// The rows a right-click applies to: the selection when the clicked row is in it, else that row.
QStringList pathsAt(const QTableView* table, const QPoint& position, const QSet<QString>& selection);
// A drag over or onto a table: shows the frame while `accepts` takes the data, hands a drop to `drop`.
// True when the event was handled.
bool dragEvent(QEvent* event, DropHighlight* frame, const std::function<bool(const QMimeData&)>& accepts,
               const std::function<void(const QMimeData&)>& drop);
} // namespace filetable

// Asks for a name ("New Folder", "Rename"); `done` gets the text when the user chose OK.
void askForName(QWidget* parent, const QString& title, const QString& text,
                std::function<void(const QString&)> done);

// Remote rows in drags: one "vornhelm-remote:" line per path.
namespace remotedrag {
inline constexpr auto prefix = "vornhelm-remote:";
QString text(const QStringList& paths);
QStringList paths(const QString& text);
} // namespace remotedrag
