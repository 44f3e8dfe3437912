/*
 * Keeps the typed name in the pending request rather than in the dialog. Each edit copies the
 * request, changes its name and stores it back, and commit() later reads that request, not the
 * field. The dialog closes by way of the request too, so commit() has no accept() call.
 */
#include "gui/bars/BarNamingDialog.h"

#include "core/app/ButtonBars.h"
#include "core/app/SheetRequests.h"
#include "gui/window/SheetContents.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

BarNamingDialog::BarNamingDialog(SheetRequests& sheets, ButtonBars& bars, QWidget* parent)
    : QDialog(parent)
    , m_sheets(sheets)
    , m_bars(bars)
{
    setObjectName(QStringLiteral("barNamingDialog"));
    // A request that carries a bar id is a rename; without an id, or without a request, the texts
    // are those for a new bar. This is settled once, while the dialog is built.
    const bool renaming = m_sheets.namingBar() && m_sheets.namingBar()->barID;
    const QString title = renaming ? tr("Rename Button Bar") : tr("New Button Bar");
    setWindowTitle(title);

    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    auto* message = new QLabel(
        tr("For example: Cisco, Linux, Daily checks. Show or hide bars from Commands ▸ Button Bars."), this);
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(tr("Bar name"));
    m_name->setText(m_sheets.namingBar() ? m_sheets.namingBar()->name : QString());
    // textEdited reports the user's typing but not setText(), so filling the field above writes
    // nothing back to the request.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Without a pending request typing is dropped.
        if (auto naming = m_sheets.namingBar()) {
            naming->name = text;
            m_sheets.setNamingBar(std::move(naming));
        }
    });

    auto* buttons = new QDialogButtonBox(this);
    m_commit = buttons->addButton(renaming ? tr("Rename") : tr("Create"), QDialogButtonBox::AcceptRole);
    m_commit->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &BarNamingDialog::commit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(heading);
    layout->addWidget(message);
    layout->addWidget(m_name);
    layout->addWidget(buttons);
    setMinimumWidth(320);
}

void BarNamingDialog::commit()
{
    // This is a copy, so it stays valid when the request is cleared below.
    const auto naming = m_sheets.namingBar();
    if (!naming)
        return;
    m_bars.commitNaming(*naming);
    // Clearing the request closes the alert.
    m_sheets.setNamingBar(std::nullopt);
}

void BarNamingDialog::registerSheet(SheetRequests& sheets, ButtonBars& bars)
{
    // Both models are captured by reference and must live as long as the registration.
    SheetContents::of(sheets).add(SheetKind::barNaming, [&sheets, &bars](QWidget* window) {
        return new BarNamingDialog(sheets, bars, window);
    });
}
