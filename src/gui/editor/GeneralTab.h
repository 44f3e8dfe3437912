#pragma once

#include "core/model/Session.h"

#include <QWidget>

#include <functional>

class AddressInputModifier;
class NumberField;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class SessionEditorModel;
class WebAddressList;

// The General tab of the session editor: name, folder, protocol and notes of every session; the
// address and credentials, the web pages and the network profile of sessions with a host; the web
// addresses of a web session. Every control edits the editor's working copy at once; the groups
// that depend on the protocol, the password toggle and the authentication follow every change.
//
// Main thread; holds no state of its own beyond its widgets. The saved network profiles are read
// once, when the tab is built.
class GeneralTab : public QWidget
{
    Q_OBJECT
public:
    explicit GeneralTab(SessionEditorModel& model, QWidget* parent = nullptr);

private:
    void buildMain();
    void buildWeb();
    void buildAddress();
    void buildWebPages();
    void buildNetworkProfile();
    void buildNotes();
    QGroupBox* addGroup(const QString& title, QFormLayout*& form);
    void fillFolderMenu();
    void change(const std::function<void(Session&)>& edit);
    // Shows the working copy: values, visible groups and the texts that follow it.
    void refresh();

    SessionEditorModel& m_model;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_folder = nullptr;
    QToolButton* m_folderMenuButton = nullptr;
    QMenu* m_folderMenu = nullptr;
    QComboBox* m_protocol = nullptr;
    QGroupBox* m_webGroup = nullptr;
    WebAddressList* m_webAddresses = nullptr;
    QCheckBox* m_webInBrowser = nullptr;
    QGroupBox* m_addressGroup = nullptr;
    QFormLayout* m_addressForm = nullptr;
    QLineEdit* m_host = nullptr;
    AddressInputModifier* m_hostField = nullptr;
    NumberField* m_port = nullptr;
    QLineEdit* m_username = nullptr;
    QCheckBox* m_savePassword = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_externalNote = nullptr;
    QGroupBox* m_webPagesGroup = nullptr;
    WebAddressList* m_webPages = nullptr;
    QCheckBox* m_webPagesInBrowser = nullptr;
    QLabel* m_webPagesHint = nullptr;
    QGroupBox* m_networkGroup = nullptr;
    QComboBox* m_networkProfile = nullptr;
    QPlainTextEdit* m_notes = nullptr;
};
