#pragma once

#include "core/model/Session.h"
#include "gui/editor/SerialPortPicker.h"

#include <QDialog>

class AddressInputModifier;
class Defaults;
class NumberField;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class SessionLibrary;
class SheetRequests;
class TabsAndWindows;

// The Quick Connect sheet: a window-modal dialog, 440 wide, that connects to a host that is not in
// the session list, with or without adding it first. It edits a new session (protocol, host, port,
// username, the ssh algorithm mode, serial device and speed) and hands it to the libraries: Connect
// opens it, Save & Connect saves it into "Sessions" and then opens it. Cancel and Escape close it.
// The main windows' sheet presenter shows it while Quick Connect is requested and clears the request
// when it finishes.
//
// Main thread. Each dialog starts from a fresh session; the libraries outlive it.
class QuickConnectDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int sheetWidth = 440;

    // The serial port list is read again on `clock` (a system clock of the dialog's own when null).
    QuickConnectDialog(const Defaults& defaults, SessionLibrary& sessions, TabsAndWindows& tabs,
                       SerialPortPicker::PortSource ports = {},
                       std::shared_ptr<WaitScheduler> clock = nullptr, QWidget* parent = nullptr);

    const Session& session() const { return m_session; }

    // Makes the dialog the content of the Quick Connect sheet; every showing starts afresh.
    static void registerSheet(SheetRequests& requests, const Defaults& defaults, SessionLibrary& sessions,
                              TabsAndWindows& tabs, std::shared_ptr<WaitScheduler> clock = nullptr);

private:
    void buildForm(QFormLayout* form, SerialPortPicker::PortSource ports,
                   std::shared_ptr<WaitScheduler> clock);
    void pickProtocol(ConnProtocol protocol);
    void connectSession(bool saveIt);
    // Shows the session: values, the rows of its protocol and the buttons' state.
    void refresh();

    Session m_session;
    SessionLibrary& m_sessions;
    TabsAndWindows& m_tabs;
    QFormLayout* m_form = nullptr;
    QComboBox* m_protocol = nullptr;
    SerialPortPicker* m_serialPort = nullptr;
    QComboBox* m_baud = nullptr;
    QLineEdit* m_host = nullptr;
    AddressInputModifier* m_hostField = nullptr;
    NumberField* m_port = nullptr;
    QLineEdit* m_username = nullptr;
    QComboBox* m_algorithms = nullptr;
    QPushButton* m_saveAndConnect = nullptr;
    QPushButton* m_connect = nullptr;
};
