#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class SessionEditorModel;
struct FileChoosers;

// The Folders tab of the session editor (sftp and ftp sessions): the server folder and the local
// folder the file browser starts in, and a note per protocol.
//
// Main thread; no state of its own. The folder panel comes from the editor's choosers.
class FoldersTab : public QWidget
{
    Q_OBJECT
public:
    FoldersTab(SessionEditorModel& model, const FileChoosers& choosers, QWidget* parent = nullptr);

private:
    void refresh();

    SessionEditorModel& m_model;
    const FileChoosers& m_choosers;
    QLineEdit* m_remote = nullptr;
    QLineEdit* m_local = nullptr;
    QLabel* m_note = nullptr;
};
