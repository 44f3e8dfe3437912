#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;

// The editable list of a session's web addresses: one field per entry with a remove button, a note,
// and "Add". Entries are plain texts as typed (the list checks nothing) and rows are positions, so
// two equal entries are two rows. The caller chooses the texts: what a new entry holds when the first
// entry gives no origin, the note while the list is empty, the note while it has two entries or more.
//
// Main thread. It holds no list of its own beyond what it shows: every change is emitted as the
// whole new list (`addressesChanged`), and the owner sets the list back with setAddresses.
class WebAddressList : public QWidget
{
    Q_OBJECT
public:
    explicit WebAddressList(QWidget* parent = nullptr);

    const QStringList& addresses() const { return m_addresses; }
    void setAddresses(const QStringList& addresses);
    void setFill(const QString& fill) { m_fill = fill; }
    void setEmptyNote(const std::optional<QString>& note);
    void setFirstNote(const std::optional<QString>& note);

    // Row i (guarded: a row past the end changes nothing).
    void edit(int row, const QString& text);
    void remove(int row);
    void add();

Q_SIGNALS:
    void addressesChanged(const QStringList& addresses);

private:
    struct Row
    {
        QLabel* label = nullptr;
        QLineEdit* field = nullptr;
        QToolButton* remove = nullptr;
    };
    void change(QStringList addresses);
    void showRows();
    void showNote();

    QStringList m_addresses;
    QString m_fill;
    std::optional<QString> m_emptyNote;
    std::optional<QString> m_firstNote;
    QGridLayout* m_rows = nullptr;
    QList<Row> m_rowWidgets;
    QLabel* m_note = nullptr;
    QToolButton* m_add = nullptr;
};
