#pragma once

#include <QWidget>

class MiddleElidedLabel;
class NumberField;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ServerStatusSection;
class ServersModel;
class ServersView;

// The "TFTP Server" tab: the server's state with Start or Stop, the hint for devices while it runs,
// the settings (locked while it runs) and the warning that TFTP has no passwords. Main thread.
class TftpServerPage : public QWidget
{
    Q_OBJECT
public:
    explicit TftpServerPage(ServersView& window, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void followRunning();
    void followSettings();
    void chooseFolder();
    void openFolder();

    ServersView& m_window;
    ServersModel& m_model;
    ServerStatusSection* m_status = nullptr;
    QGroupBox* m_settingsBox = nullptr;
    MiddleElidedLabel* m_folder = nullptr;
    QLineEdit* m_address = nullptr;
    NumberField* m_port = nullptr;
    QCheckBox* m_allowUpload = nullptr;
    QCheckBox* m_allowOverwrite = nullptr;
};
