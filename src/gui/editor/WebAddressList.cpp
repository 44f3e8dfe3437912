#include "gui/editor/WebAddressList.h"

#include "core/model/SessionPaths.h"
#include "gui/editor/EditorStyle.h"
#include "gui/platform/Symbols.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

WebAddressList::WebAddressList(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QWidget(this);
    m_rows = new QGridLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setColumnStretch(1, 1);
    column->addWidget(rows);

    m_note = editorNote(this);
    m_note->setObjectName(QStringLiteral("webAddressNote"));
    m_note->hide();
    column->addWidget(m_note);

    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addWebAddressButton"));
    m_add->setText(QStringLiteral("Add"));
    m_add->setIcon(symbolIcon(QStringLiteral("plus")));
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_add->setAutoRaise(true);
    connect(m_add, &QToolButton::clicked, this, &WebAddressList::add);
    column->addWidget(m_add, 0, Qt::AlignLeft);
}

void WebAddressList::setAddresses(const QStringList& addresses)
{
    if (addresses == m_addresses && m_rowWidgets.size() == addresses.size())
        return;
    m_addresses = addresses;
    showRows();
    showNote();
}

void WebAddressList::setEmptyNote(const std::optional<QString>& note)
{
    m_emptyNote = note;
    showNote();
}

void WebAddressList::setFirstNote(const std::optional<QString>& note)
{
    m_firstNote = note;
    showNote();
}

void WebAddressList::edit(int row, const QString& text)
{
    if (row < 0 || row >= m_addresses.size())
        return;
    QStringList addresses = m_addresses;
    addresses[row] = text;
    change(std::move(addresses));
}

void WebAddressList::remove(int row)
{
    if (row < 0 || row >= m_addresses.size())
        return;
    QStringList addresses = m_addresses;
    addresses.removeAt(row);
    change(std::move(addresses));
}

void WebAddressList::add()
{
    QStringList addresses = m_addresses;
    addresses.append(newWebAddressEntry(m_addresses, m_fill));
    change(std::move(addresses));
}

void WebAddressList::change(QStringList addresses)
{
    setAddresses(addresses);
    Q_EMIT addressesChanged(m_addresses);
}

void WebAddressList::showRows()
{
    // Rows are reused by position, so the field being typed in keeps its focus.
    while (m_rowWidgets.size() > m_addresses.size()) {
        const Row row = m_rowWidgets.takeLast();
        delete row.label;
        delete row.field;
        delete row.remove;
    }
    while (m_rowWidgets.size() < m_addresses.size()) {
        const int index = int(m_rowWidgets.size());
        Row row;
        row.label = new QLabel(this);
        row.field = new QLineEdit(this);
        row.field->setObjectName(QStringLiteral("webAddressField%1").arg(index));
        row.label->setBuddy(row.field);
        row.remove = new QToolButton(this);
        row.remove->setObjectName(QStringLiteral("removeWebAddressButton%1").arg(index));
        row.remove->setIcon(symbolIcon(QStringLiteral("minus.circle")));
        row.remove->setAutoRaise(true);
        row.remove->setToolTip(QStringLiteral("Remove this address"));
        connect(row.field, &QLineEdit::textEdited, this,
                [this, index](const QString& text) { edit(index, text); });
        connect(row.remove, &QToolButton::clicked, this, [this, index] { remove(index); });
        m_rows->addWidget(row.label, index, 0);
        m_rows->addWidget(row.field, index, 1);
        m_rows->addWidget(row.remove, index, 2);
        m_rowWidgets.append(row);
    }
    for (int i = 0; i < m_rowWidgets.size(); ++i) {
        const Row& row = m_rowWidgets[i];
        row.label->setText(i == 0 ? QStringLiteral("Web address") : QString());
        if (row.field->text() != m_addresses[i])
            row.field->setText(m_addresses[i]);
    }
}

void WebAddressList::showNote()
{
    std::optional<QString> note;
    if (m_addresses.isEmpty())
        note = m_emptyNote;
    else if (m_addresses.size() >= 2)
        note = m_firstNote;
    m_note->setText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
}
