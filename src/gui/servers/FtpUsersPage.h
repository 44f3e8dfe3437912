#pragma once

#include <QUuid>
#include <QWidget>

class FTPUsersEditor;
class QComboBox;
class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ServersModel;
class ServersView;

// The "FTP Users" tab: the accounts on the left with + and −; on the right the chosen account's
// name, switch, password rule and password, and its shared folders. Every control writes through
// the window's FTPUsersEditor; the whole page is locked while the FTP server runs. Main thread.
class FtpUsersPage : public QWidget
{
    Q_OBJECT
public:
    explicit FtpUsersPage(ServersView& window, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followUsers();
    void followSelection();
    void followPassword();
    void rebuildMounts();
    void setPassword();
    void chooseFolder(const QUuid& mountID);

    ServersView& m_window;
    ServersModel& m_model;
    FTPUsersEditor& m_editor;
    bool m_filling = false;

    QListWidget* m_list = nullptr;
    QToolButton* m_remove = nullptr;
    QStackedWidget* m_right = nullptr;
    QLabel* m_placeholder = nullptr;
    QWidget* m_form = nullptr;
    QFormLayout* m_editorRows = nullptr;
    QLineEdit* m_name = nullptr;
    QCheckBox* m_enabled = nullptr;
    QComboBox* m_needsPassword = nullptr;
    QWidget* m_passwordRow = nullptr;
    QLabel* m_passwordTitle = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_set = nullptr;
    QLabel* m_passwordSet = nullptr;
    QLabel* m_passwordMissing = nullptr;
    QLabel* m_openAccount = nullptr;
    QVBoxLayout* m_mountRows = nullptr;
    QGroupBox* m_mountsBox = nullptr;
    QUuid m_shownUser;
    QList<QUuid> m_shownMounts;
};
