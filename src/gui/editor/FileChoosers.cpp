#include "gui/editor/FileChoosers.h"

#include <QDir>
#include <QFileDialog>

QString FileChoosers::chooseKeyFile(QWidget* parent)
{
    // The platform's own panel may hide dot folders; this one shows ~/.ssh and its files.
    QFileDialog panel(parent, QString(), QDir::homePath() + QStringLiteral("/.ssh"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return {};
    return panel.selectedFiles().first();
}

QString FileChoosers::chooseFolder(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent);
}
