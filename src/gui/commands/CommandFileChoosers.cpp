#include "gui/commands/CommandFileChoosers.h"

#include <QDir>
#include <QFileDialog>

namespace {

// Names match without regard to letter case, so that "LIST.CSV" is offered too.
void ignoreCase(QFileDialog& dialog)
{
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
}

QString chosen(QFileDialog& dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

} // namespace

QString CommandFileChoosers::chooseImportFile(QWidget* parent)
{
    QFileDialog dialog(parent, QString::fromUtf8(importMessage));
    dialog.setObjectName(QStringLiteral("importCommandsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("JSON or CSV files (*.json *.csv)")});
    ignoreCase(dialog);
    return chosen(dialog);
}

QString CommandFileChoosers::chooseExportFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Export Commands"));
    dialog.setObjectName(QStringLiteral("exportCommandsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("JSON files (*.json)")});
    dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.selectFile(QString::fromUtf8(proposedExportName));
    ignoreCase(dialog);
    return chosen(dialog);
}
