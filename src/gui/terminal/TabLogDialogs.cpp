/*
 * Asks where a terminal session's log or output should go and hands the chosen path to the
 * session's logs. Both entry points share one dialog builder, connect to fileSelected and return
 * while the dialog is still open, so the work happens later in the handler.
 */
#include "gui/terminal/TabLogDialogs.h"

#include "core/session/TerminalSession.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

namespace {

// `proposed` is a full path: its folder part sets where the dialog starts, its last part the name
// filled in.
QFileDialog* saveDialog(QWidget* parent, const QString& title, const QString& proposed,
                        const QStringList& filters)
{
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Any other extension the user types stands as typed.
    dialog->setNameFilters(filters + QStringList {QFileDialog::tr("All files (*)")});
    const QFileInfo file(proposed);
    // A session's own log folder may not exist yet (it is made when a log starts): show the
    // nearest folder that does.
    QDir folder(file.path());
    // Climbs one level per step, so /a/b/c with only /a present ends at /a; the root test ends the
    // loop when nothing exists.
    while (!folder.exists() && !folder.isRoot() && folder.cdUp()) { }
    dialog->setDirectory(folder.path());
    dialog->selectFile(file.fileName());
    return dialog;
}

} // namespace

QFileDialog* logSessionAs(TerminalSession& tab, QWidget* parent)
{
    QFileDialog* dialog
        = saveDialog(parent, QStringLiteral("Log Session As"), tab.logs().proposedLogFile(),
                     {QFileDialog::tr("Log files (*.log)"), QFileDialog::tr("Plain text (*.txt)")});
    QPointer<TerminalSession> target(&tab);
    // The tab is the connection's context, so the connection goes when the tab does.
    QObject::connect(dialog, &QFileDialog::fileSelected, &tab, [target](const QString& path) {
        if (target && !path.isEmpty())
            target->logs().startLoggingTo(path, true);
    });
    dialog->open();
    return dialog;
}

QFileDialog* saveOutputAs(TerminalSession& tab, QWidget* parent)
{
    QFileDialog* dialog
        = saveDialog(parent, QStringLiteral("Save Session Output"), tab.logs().proposedOutputFile(),
                     {QFileDialog::tr("Plain text (*.txt)")});
    QPointer<TerminalSession> target(&tab);
    QPointer<QWidget> owner(parent);
    QObject::connect(dialog, &QFileDialog::fileSelected, &tab, [target, owner](const QString& path) {
        if (!target || path.isEmpty())
            return;
        const auto saved = target->logs().saveOutputTo(path);
        if (saved)
            return;
        // The save dialog may be gone by now, so the alert hangs on the parent widget; if that is
        // gone too, it has no owner and blocks the whole application instead.
        auto* alert
            = new QMessageBox(QMessageBox::Warning, QStringLiteral("Save Session Output"),
                              QStringLiteral("The output could not be saved."), QMessageBox::Ok, owner);
        alert->setInformativeText(saved.error());
        alert->setTextFormat(Qt::PlainText);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
        alert->open();
    });
    dialog->open();
    return dialog;
}
