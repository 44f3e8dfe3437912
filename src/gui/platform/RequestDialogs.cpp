/*
 * Shows or closes a dialog to match a `requested` flag, so the functions can be called again
 * whenever the state changes. The caller's `shown` pointer remembers the open dialog: while it is
 * set, a further request changes nothing and the texts are not asked for. When the dialog
 * finishes, exactly one of the two callbacks runs, provided `context` still exists.
 */
#include "gui/platform/RequestDialogs.h"

#include "gui/platform/TextDialog.h"

#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// True when a dialog has to be made: requested and none open. Not requested: the open one closes.
template<class Dialog>
bool needsDialog(QPointer<Dialog>& shown, bool requested)
{
    // Closing an open dialog also ends in its finished signal, so `dismissed` runs and must cope
    // with a request that is already withdrawn.
    if (!requested) {
        if (shown)
            shown->close();
        return false;
    }
    return !shown;
}

} // namespace

void presentTextDialog(QPointer<QDialog>& shown, bool requested,
                       const std::function<TextDialogTexts()>& texts, QWidget* window, QObject* context,
                       std::function<void(const QString&)> accepted, std::function<void()> dismissed)
{
    if (!needsDialog(shown, requested))
        return;
    const TextDialogTexts t = texts();
    QDialog* dialog
        = makeTextDialog(window, t.objectName, t.title, t.message, t.placeholder, t.text, t.acceptText);
    // The dialog must contain a line edit with this object name, because the accepted text is read
    // through the pointer.
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    QObject::connect(dialog, &QDialog::finished, context,
                     [field, accepted = std::move(accepted), dismissed = std::move(dismissed)](int result) {
                         if (result == QDialog::Accepted)
                             accepted(field->text());
                         else
                             dismissed();
                     });
    // Set before opening, so that a call made meanwhile finds the dialog and makes no second one.
    // open() returns at once; the outcome comes through the signal.
    shown = dialog;
    dialog->open();
}

void presentConfirmAlert(QPointer<QMessageBox>& shown, bool requested,
                         const std::function<ConfirmTexts()>& texts, QWidget* window, QObject* context,
                         std::function<void()> accepted, std::function<void()> dismissed)
{
    if (!needsDialog(shown, requested))
        return;
    const ConfirmTexts t = texts();
    auto* alert = new QMessageBox(QMessageBox::Warning, t.title, t.title, QMessageBox::NoButton, window);
    alert->setObjectName(t.objectName);
    // A title with angle brackets in it is shown as typed, not read as rich text.
    alert->setTextFormat(Qt::PlainText);
    alert->setInformativeText(t.message);
    alert->setWindowModality(Qt::WindowModal);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* remove = alert->addButton(t.acceptText, QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("acceptButton"));
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Enter falls on Cancel unless the user moves the focus, and Escape cancels through the reject
    // role.
    alert->setDefaultButton(cancel);
    QObject::connect(alert, &QMessageBox::finished, context,
                     [alert, remove, accepted = std::move(accepted), dismissed = std::move(dismissed)] {
                         // Asks for the button itself, as the result code of a message box with
                         // custom buttons does not tell accepted from rejected. Closing the window
                         // counts as dismissed.
                         if (alert->clickedButton() == remove)
                             accepted();
                         else
                             dismissed();
                     });
    shown = alert;
    alert->open();
}
