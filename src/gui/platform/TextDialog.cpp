/*
 * Builds a dialog that asks for one line of text and returns it unshown. The caller opens it,
 * listens for accepted or rejected, and finds the field and buttons by their object names. The
 * dialog owns all its widgets, so they go when it does.
 */
#include "gui/platform/TextDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

QDialog* makeTextDialog(QWidget* window, const QString& objectName, const QString& title,
                        const QString& message, const QString& placeholder, const QString& text,
                        const QString& acceptText)
{
    auto* dialog = new QDialog(window);
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading = new QLabel(title, dialog);
    // Stops Qt from reading markup in a title; the message gets the same treatment.
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    // An empty message adds no label, so no gap is left above the field.
    if (!message.isEmpty()) {
        auto* info = new QLabel(message, dialog);
        info->setObjectName(QStringLiteral("message"));
        info->setTextFormat(Qt::PlainText);
        info->setWordWrap(true);
        layout->addWidget(info);
    }
    auto* field = new QLineEdit(text, dialog);
    field->setObjectName(QStringLiteral("nameField"));
    field->setPlaceholderText(placeholder);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* accept = buttons->addButton(acceptText, QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("acceptButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The box only reports which role was pressed; these connections make the dialog finish with
    // that result.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}
