#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class SessionEditorModel;
class Stepper;
struct FileChoosers;

// The SSH tab of the session editor (ssh and sftp sessions): login method and key file, host-key
// check, keep-alive, connect timeout, compression and jump host of the working copy.
//
// Main thread; no state of its own. The key file panel comes from the editor's choosers.
class SshTab : public QWidget
{
    Q_OBJECT
public:
    SshTab(SessionEditorModel& model, const FileChoosers& choosers, QWidget* parent = nullptr);

private:
    void refresh();

    SessionEditorModel& m_model;
    const FileChoosers& m_choosers;
    QComboBox* m_method = nullptr;
    QLineEdit* m_keyFile = nullptr;
    QComboBox* m_verification = nullptr;
    Stepper* m_keepAlive = nullptr;
    Stepper* m_timeout = nullptr;
    QCheckBox* m_compression = nullptr;
    QLineEdit* m_jumpHost = nullptr;
};
