/*
 * Runs a modal folder dialog and returns the chosen path in absolute form.
 */
#include "gui/platform/FolderChooser.h"

#include <QDir>
#include <QFileDialog>

QString chooseFolder(QWidget* parent, const QString& confirmLabel)
{
    QFileDialog panel(parent);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setFileMode(QFileDialog::Directory);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    if (!confirmLabel.isEmpty())
        panel.setLabelText(QFileDialog::Accept, confirmLabel);
    // exec() blocks in its own event loop until the dialog closes; an accepted dialog without a
    // selection counts as cancelled.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return {};
    return QDir(panel.selectedFiles().constFirst()).absolutePath();
}
