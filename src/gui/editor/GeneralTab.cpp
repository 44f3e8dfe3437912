/*
 * Each builder makes one group of widgets and wires it so that a user's edit goes through change()
 * into the model. The model's sessionChanged signal then calls refresh(), which writes the whole
 * working copy back into the widgets and decides which groups show. Since refresh() also writes to
 * the widget being edited, it must neither move the cursor nor set off a new edit: texts are set
 * only when they differ, and check boxes and notes are written with their signals blocked. The
 * password takes its own route, through setPassword and passwordChanged, and is not part of
 * refresh().
 */
#include "gui/editor/GeneralTab.h"

#include "core/editor/SessionEditorModel.h"
#include "gui/editor/AddressInputModifier.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/NumberField.h"
#include "gui/editor/SerialSection.h"
#include "gui/editor/WebAddressList.h"
#include "gui/platform/Symbols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order here is the order of the protocol picker's entries. A protocol left out could not be
// picked, and a session that has it would show an empty picker, because refresh() would find no
// entry for it.
constexpr ConnProtocol allProtocols[]
    = {ConnProtocol::ssh,    ConnProtocol::sftp,  ConnProtocol::ftp, ConnProtocol::telnet, ConnProtocol::raw,
       ConnProtocol::serial, ConnProtocol::local, ConnProtocol::rdp, ConnProtocol::vnc,    ConnProtocol::web};

const QString webSessionNote = QStringLiteral(
    "Opens the device's web page in a Vornhelm tab. Self-signed certificates are trusted after you confirm "
    "them; Java console links open in OpenWebStart or Java 8. If a page doesn't work in the tab, use Open in "
    "Browser.");

// QLineEdit::setText puts the cursor at the end. While the user types in the middle of a text, the
// model's answer brings back the same text, and skipping the write leaves the cursor where it is.
void setTextKeepingCursor(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

} // namespace

GeneralTab::GeneralTab(SessionEditorModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    buildMain();
    buildWeb();
    buildAddress();
    column->addWidget(new SerialSection(m_model, this));
    buildWebPages();
    buildNetworkProfile();
    buildNotes();
    column->addStretch(1);
    connect(&m_model, &SessionEditorModel::sessionChanged, this, &GeneralTab::refresh);
    connect(&m_model, &SessionEditorModel::passwordChanged, this,
            [this] { setTextKeepingCursor(m_password, m_model.password()); });
    // The signals only report later changes, so the first values are put in by hand. This must
    // come after all the builders: refresh() uses their widgets without checking them, apart from
    // the network group, which may be missing.
    refresh();
    // refresh() leaves the password field's text alone, so it needs its own first value.
    m_password->setText(m_model.password());
}

// Gives back two things: the group as the result, for naming and hiding, and its form layout
// through `form`, for adding rows. An empty title is used for groups without a heading.
QGroupBox* GeneralTab::addGroup(const QString& title, QFormLayout*& form)
{
    QGroupBox* group = nullptr;
    form = addEditorSection(this, title, &group);
    return group;
}

// The way every Session field edited on this tab reaches the model. Callers pass lambdas that
// capture their arguments by reference, so the edit has to run before this returns and must not be
// stored for later.
void GeneralTab::change(const std::function<void(Session&)>& edit)
{
    m_model.edit(edit);
}

// This group applies to every protocol, so refresh() never hides it and no pointer to it is kept.
void GeneralTab::buildMain()
{
    QFormLayout* form = nullptr;
    addGroup(QString(), form)->setObjectName(QStringLiteral("mainGroup"));

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("nameField"));
    // textEdited fires for the user's typing but not for setText, so refresh() can fill the field
    // without causing another edit. The other plain line edits of the tab rely on the same thing.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString& text) { change([&](Session& s) { s.name = text; }); });
    form->addRow(QStringLiteral("Name"), m_name);

    auto* folderRow = new QWidget(this);
    auto* row = new QHBoxLayout(folderRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_folder = new QLineEdit(folderRow);
    m_folder->setObjectName(QStringLiteral("folderField"));
    m_folder->setPlaceholderText(QStringLiteral("Customers/Acme"));
    m_folder->setToolTip(QStringLiteral(
        "Folder in the session list. Use / for subfolders; new folders are created automatically."));
    connect(m_folder, &QLineEdit::textEdited, this,
            [this](const QString& text) { change([&](Session& s) { s.folder = text; }); });
    m_folderMenuButton = new QToolButton(folderRow);
    m_folderMenuButton->setObjectName(QStringLiteral("folderMenuButton"));
    m_folderMenuButton->setAutoRaise(true);
    m_folderMenuButton->setFixedWidth(24);
    m_folderMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_folderMenuButton->setToolTip(QStringLiteral("Choose an existing folder"));
    m_folderMenu = new QMenu(m_folderMenuButton);
    m_folderMenuButton->setMenu(m_folderMenu);
    // Filled again at each opening, so the menu lists the folders the model knows at that moment.
    connect(m_folderMenu, &QMenu::aboutToShow, this, &GeneralTab::fillFolderMenu);
    fillFolderMenu();
    row->addWidget(m_folder, 1);
    row->addWidget(m_folderMenuButton);
    form->addRow(QStringLiteral("Folder"), folderRow);

    m_protocol = new QComboBox(this);
    m_protocol->setObjectName(QStringLiteral("protocolPicker"));
    // Each entry carries its protocol as an int. The handler below and refresh() both go by that
    // number, not by the row, so the entries can be reordered without changing what a choice
    // means.
    for (ConnProtocol protocol : allProtocols)
        m_protocol->addItem(symbolIcon(symbolName(protocol)), displayName(protocol), int(protocol));
    // activated fires only when the user picks an entry, unlike currentIndexChanged, which would
    // also fire when refresh() sets the index.
    connect(m_protocol, &QComboBox::activated, this, [this](int index) {
        const auto protocol = ConnProtocol(m_protocol->itemData(index).toInt());
        change([&](Session& s) { s.proto = protocol; });
    });
    form->addRow(QStringLiteral("Protocol"), m_protocol);
}

// clear() also deletes the old actions, as the menu owns them. Each new action holds its own copy
// of the path, so it does not depend on the model's list staying the same.
void GeneralTab::fillFolderMenu()
{
    m_folderMenu->clear();
    for (const QString& path : m_model.allSessionFolders()) {
        m_folderMenu->addAction(SessionEditorModel::folderMenuTitle(path), this, [this, path] {
            // setText does not fire textEdited, so the choice has to be passed to the model
            // separately on the next line.
            m_folder->setText(path);
            change([&](Session& s) { s.folder = path; });
        });
    }
}

// Shown for web sessions only. It edits the same two fields, webAddresses and webInBrowser, as the
// group from buildWebPages(), so refresh() fills both groups from the same values and a change to
// one handler usually belongs in the other too.
void GeneralTab::buildWeb()
{
    QFormLayout* form = nullptr;
    m_webGroup = addGroup(QString(), form);
    m_webGroup->setObjectName(QStringLiteral("webSessionGroup"));
    m_webAddresses = new WebAddressList(m_webGroup);
    m_webAddresses->setObjectName(QStringLiteral("webSessionAddresses"));
    m_webAddresses->setFill(QStringLiteral("https://"));
    m_webAddresses->setFirstNote(
        QStringLiteral("Connect opens the first one; the others are in the right-click menu."));
    connect(m_webAddresses, &WebAddressList::addressesChanged, this, [this](const QStringList& addresses) {
        change([&](Session& s) { s.webAddresses = addresses; });
    });
    form->addRow(m_webAddresses);
    m_webInBrowser = new QCheckBox(QStringLiteral("Always open in my browser"), m_webGroup);
    // toggled also fires when code calls setChecked, so refresh() must block this box's signals
    // while it sets it. The other check boxes on this tab are wired the same way.
    connect(m_webInBrowser, &QCheckBox::toggled, this,
            [this](bool on) { change([&](Session& s) { s.webInBrowser = on; }); });
    form->addRow(m_webInBrowser);
    form->addRow(editorNote(m_webGroup, webSessionNote));
}

// Its form is kept in a member, unlike those of the other groups, because refresh() later hides
// single rows of it and changes the password row's label.
void GeneralTab::buildAddress()
{
    m_addressGroup = addGroup(QString(), m_addressForm);
    m_addressGroup->setObjectName(QStringLiteral("addressGroup"));

    m_host = new QLineEdit(this);
    m_host->setObjectName(QStringLiteral("hostField"));
    m_hostField = new AddressInputModifier(m_host, false, m_addressGroup);
    connect(m_hostField, &AddressInputModifier::edited, this,
            [this](const QString& text) { change([&](Session& s) { s.host = text; }); });
    m_addressForm->addRow(QStringLiteral("Hostname or IP"), m_hostField);

    m_port = new NumberField(m_addressGroup);
    m_port->setObjectName(QStringLiteral("portField"));
    // The field is of the whole-number kind, so the double it reports is always an int value and
    // the cast loses nothing: typing 22 reports 22.0 and stores 22. Emptying the field reports
    // nothing, and the session keeps its last port.
    connect(m_port, &NumberField::valueEdited, this,
            [this](double port) { change([&](Session& s) { s.port = int(port); }); });
    m_addressForm->addRow(QStringLiteral("Port"), m_port);

    m_username = new QLineEdit(m_addressGroup);
    m_username->setObjectName(QStringLiteral("usernameField"));
    connect(m_username, &QLineEdit::textEdited, this,
            [this](const QString& text) { change([&](Session& s) { s.username = text; }); });
    m_addressForm->addRow(QStringLiteral("Username"), m_username);

    m_savePassword = new QCheckBox(QStringLiteral("Save password in keyring"), m_addressGroup);
    m_savePassword->setObjectName(QStringLiteral("savePasswordToggle"));
    connect(m_savePassword, &QCheckBox::toggled, this,
            [this](bool on) { change([&](Session& s) { s.savePassword = on; }); });
    m_addressForm->addRow(m_savePassword);

    m_password = new QLineEdit(m_addressGroup);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    // Goes straight to the model instead of through change(). The answer comes by passwordChanged,
    // and the handler in the constructor leaves the field alone if the text is already the same.
    connect(m_password, &QLineEdit::textEdited, &m_model, &SessionEditorModel::setPassword);
    m_addressForm->addRow(QStringLiteral("Password"), m_password);

    m_externalNote = editorNote(m_addressGroup);
    m_externalNote->setObjectName(QStringLiteral("externalAppNote"));
    m_addressForm->addRow(m_externalNote);
}

void GeneralTab::buildWebPages()
{
    QFormLayout* form = nullptr;
    m_webPagesGroup = addGroup(QStringLiteral("Web pages"), form);
    m_webPagesGroup->setObjectName(QStringLiteral("webPagesGroup"));
    m_webPages = new WebAddressList(m_webPagesGroup);
    m_webPages->setObjectName(QStringLiteral("webPagesAddresses"));
    connect(m_webPages, &WebAddressList::addressesChanged, this, [this](const QStringList& addresses) {
        change([&](Session& s) { s.webAddresses = addresses; });
    });
    form->addRow(m_webPages);
    m_webPagesInBrowser = new QCheckBox(QStringLiteral("Always open in my browser"), m_webPagesGroup);
    connect(m_webPagesInBrowser, &QCheckBox::toggled, this,
            [this](bool on) { change([&](Session& s) { s.webInBrowser = on; }); });
    form->addRow(m_webPagesInBrowser);
    m_webPagesHint = editorNote(m_webPagesGroup);
    m_webPagesHint->setObjectName(QStringLiteral("webPagesHint"));
    form->addRow(m_webPagesHint);
}

// Without saved profiles there is nothing to choose, so the group is not built and m_networkGroup
// and m_networkProfile stay null. Code that uses them has to check first, as refresh() does.
void GeneralTab::buildNetworkProfile()
{
    const QList<NetProfile> profiles = m_model.networkProfiles();
    if (profiles.isEmpty())
        return;
    QFormLayout* form = nullptr;
    m_networkGroup = addGroup(QString(), form);
    m_networkGroup->setObjectName(QStringLiteral("networkProfileGroup"));
    m_networkProfile = new QComboBox(m_networkGroup);
    m_networkProfile->setObjectName(QStringLiteral("networkProfilePicker"));
    m_networkProfile->setToolTip(QStringLiteral("Apply a Network Adapters profile (for example a static IP "
                                                "on your Ethernet) each time this session connects"));
    // The null id stands for no profile. The handler below turns it into an empty optional for the
    // session, and refresh() turns an empty optional back into the null id to find this entry.
    m_networkProfile->addItem(QStringLiteral("Don\u2019t change"), QUuid());
    for (const NetProfile& profile : profiles)
        m_networkProfile->addItem(profile.name + QStringLiteral(" \u2014 ") + profile.service, profile.id);
    connect(m_networkProfile, &QComboBox::activated, this, [this](int index) {
        const QUuid id = m_networkProfile->itemData(index).toUuid();
        change([&](Session& s) { s.networkProfile = id.isNull() ? std::nullopt : std::optional<QUuid>(id); });
    });
    form->addRow(QStringLiteral("Network before connecting"), m_networkProfile);
}

void GeneralTab::buildNotes()
{
    QFormLayout* form = nullptr;
    addGroup(QStringLiteral("Notes"), form)->setObjectName(QStringLiteral("notesGroup"));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("notesEditor"));
    m_notes->setMinimumHeight(60);
    // Tab moves on to the next control instead of putting a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    // textChanged fires for every change, including setPlainText, so refresh() has to block it
    // when it writes the notes.
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_notes->toPlainText();
        change([&](Session& s) { s.notes = text; });
    });
    form->addRow(m_notes);
}

// Runs after every change to the working copy, including those made from this tab, so it must be
// cheap to repeat and must not edit the session itself. Hidden groups are filled too, and are
// therefore up to date when a change of protocol shows them.
void GeneralTab::refresh()
{
    const Session& s = m_model.session();
    setTextKeepingCursor(m_name, s.name);
    setTextKeepingCursor(m_folder, s.folder);
    {
        const QSignalBlocker blocker(m_protocol);
        m_protocol->setCurrentIndex(m_protocol->findData(int(s.proto)));
    }

    m_webGroup->setVisible(s.proto == ConnProtocol::web);
    m_webAddresses->setAddresses(s.webAddresses);
    {
        // Without the blocker, setChecked would fire toggled and send the value back to the model
        // as a new edit from within a refresh.
        const QSignalBlocker blocker(m_webInBrowser);
        m_webInBrowser->setChecked(s.webInBrowser);
    }

    const bool hostProtocol = needsHost(s.proto);
    m_addressGroup->setVisible(hostProtocol);
    m_hostField->setText(s.host);
    m_port->setValue(s.port);
    setTextKeepingCursor(m_username, s.username);
    {
        const QSignalBlocker blocker(m_savePassword);
        m_savePassword->setChecked(s.savePassword);
    }
    // Hides the label together with the field. Only the display changes here: the text in the
    // field stays when the row is hidden.
    m_addressForm->setRowVisible(m_password, s.savePassword);
    // The label's text depends on the session, so it is set at each refresh. The cast gives null
    // if the row has no QLabel, and the text is then left out.
    if (auto* label = qobject_cast<QLabel*>(m_addressForm->labelForField(m_password)))
        label->setText(m_model.passwordLabel());
    const std::optional<QString> external = m_model.externalAppNote();
    m_externalNote->setText(external.value_or(QString()));
    m_addressForm->setRowVisible(m_externalNote, external.has_value());

    m_webPagesGroup->setVisible(hostProtocol);
    m_webPages->setFill(m_model.webPagesFill());
    m_webPages->setEmptyNote(m_model.webPagesEmptyNote());
    m_webPages->setAddresses(s.webAddresses);
    {
        const QSignalBlocker blocker(m_webPagesInBrowser);
        m_webPagesInBrowser->setChecked(s.webInBrowser);
    }
    m_webPagesHint->setText(m_model.webPagesHint());

    // Null when there were no saved profiles at the time the tab was built.
    if (m_networkGroup) {
        m_networkGroup->setVisible(hostProtocol);
        const QSignalBlocker blocker(m_networkProfile);
        // If the session names a profile that is not in the list, findData gives -1 and the box
        // shows no choice. The session keeps its id until the user picks an entry.
        m_networkProfile->setCurrentIndex(
            m_networkProfile->findData(s.networkProfile ? *s.networkProfile : QUuid()));
    }

    // setPlainText resets the cursor and the undo history, so it runs only when the text really
    // differs, which it does not while the user is typing here.
    if (m_notes->toPlainText() != s.notes) {
        const QSignalBlocker blocker(m_notes);
        m_notes->setPlainText(s.notes);
    }
}
