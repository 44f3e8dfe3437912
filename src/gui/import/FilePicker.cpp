#include "gui/import/FilePicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Open takes what is selected, a folder too, instead of going into the folder.
class FilesOrFoldersDialog : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;

    QStringList chosen;

protected:
    void accept() override
    {
        const QStringList selected = selectedFiles();
        if (!selected.isEmpty() && std::all_of(selected.begin(), selected.end(), [](const QString& p) {
                return QFileInfo::exists(p);
            })) {
            chosen = selected;
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

class StandardPicker : public FilePicker
{
public:
    QStringList openFilesOrFolders(QWidget* parent, const QString& title) override
    {
        FilesOrFoldersDialog dialog(parent, title, QDir::homePath());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        dialog.setObjectName(QStringLiteral("importFilePicker"));
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.chosen.isEmpty() ? dialog.selectedFiles() : dialog.chosen;
    }

    QString saveFile(QWidget* parent, const QString& title, const QString& proposedName,
                     const QString& filter) override
    {
        return QFileDialog::getSaveFileName(parent, title, QDir(QDir::homePath()).filePath(proposedName),
                                            filter);
    }
};

} // namespace

FilePicker& FilePicker::standard()
{
    static StandardPicker picker;
    return picker;
}
