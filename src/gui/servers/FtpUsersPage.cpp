/*
 * Shows the FTP accounts as a list beside a form for the chosen one. User input goes to the
 * FTPUsersEditor, and the widgets are refreshed from the model when the model or the editor
 * signals a change. followUsers refills the list and hands on to followSelection, which fills the
 * form, calls followPassword and then either rebuilds the folder rows or updates them in place.
 * Since the same widgets both show and write the data, filling them must not set off the write
 * handlers: signal blockers, m_filling and signals sent for user input alone, such as textEdited
 * and activated, see to that.
 */
#include "gui/servers/FtpUsersPage.h"

#include "core/servers/FTPUsersEditor.h"
#include "core/servers/ServersModel.h"
#include "gui/editor/EditorStyle.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/servers/MiddleElidedLabel.h"
#include "gui/servers/ServersView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor orange(0xff, 0x9f, 0x0a);

// The label's own palette gets orange as WindowText in both cases; what switches is the role the
// label draws with. When off it draws with PlaceholderText, so the orange stays unseen and the old
// palette need not be restored. Calling it repeatedly is harmless.
void setOrange(QLabel* label, bool on)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, orange);
    label->setPalette(palette);
    label->setForegroundRole(on ? QPalette::WindowText : QPalette::PlaceholderText);
}

// One account in the list: the symbol, the name or "(no name)", and "Off" for a disabled one.
QWidget* userRow(const FTPSettings::User& user, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 2, 6, 2);
    auto* symbol = new QLabel(row);
    symbol->setPixmap(symbolIcon(QStringLiteral("person")).pixmap(14, 14));
    auto* name = new QLabel(user.name.isEmpty() ? FtpUsersPage::tr("(no name)") : user.name, row);
    name->setObjectName(QStringLiteral("userName"));
    // Names are typed by the user, and a QLabel left on its default would render something like
    // "<b>x</b>" as markup instead of showing it as typed.
    name->setTextFormat(Qt::PlainText);
    line->addWidget(symbol);
    line->addWidget(name, 1);
    if (!user.enabled) {
        QLabel* off = editorNote(row, FtpUsersPage::tr("Off"));
        off->setObjectName(QStringLiteral("userOff"));
        // followUsers takes the list item's height from this row's size hint, so the note must
        // stay on one line.
        off->setWordWrap(false);
        line->addWidget(off);
    }
    return row;
}

} // namespace

// The window, its model and its editor are held by reference, so they have to outlive the page.
// The widgets are all built before the first followUsers call at the end, because that call
// reaches nearly every one of them.
FtpUsersPage::FtpUsersPage(ServersView& window, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_model(window.model())
    , m_editor(window.users())
{
    auto* page = new QHBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(12);

    // The accounts, in a bordered column of their own.
    auto* column = new QFrame(this);
    column->setObjectName(QStringLiteral("usersColumn"));
    column->setFixedWidth(190);
    column->setFrameShape(QFrame::StyledPanel);
    auto* columnLines = new QVBoxLayout(column);
    columnLines->setContentsMargins(0, 0, 0, 0);
    columnLines->setSpacing(0);
    m_list = new QListWidget(column);
    m_list->setObjectName(QStringLiteral("userList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    columnLines->addWidget(m_list, 1);
    auto* divider = new QFrame(column);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    columnLines->addWidget(divider);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 6, 6, 6);
    buttons->setSpacing(4);
    auto* add = new QToolButton(column);
    add->setObjectName(QStringLiteral("addUser"));
    add->setIcon(symbolIcon(QStringLiteral("plus")));
    add->setAutoRaise(true);
    add->setToolTip(tr("Add a user"));
    m_remove = new QToolButton(column);
    m_remove->setObjectName(QStringLiteral("removeUser"));
    m_remove->setIcon(symbolIcon(QStringLiteral("minus")));
    m_remove->setAutoRaise(true);
    m_remove->setToolTip(tr("Remove the chosen user"));
    buttons->addWidget(add);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    columnLines->addLayout(buttons);
    page->addWidget(column);
    connect(add, &QToolButton::clicked, &m_editor, &FTPUsersEditor::addUser);
    connect(m_remove, &QToolButton::clicked, &m_editor, &FTPUsersEditor::removeSelectedUser);
    // A row number stands for the user at the same index, which holds because followUsers adds one
    // item per user in model order. Row -1, meaning no current item, becomes nullopt and clears
    // the editor's selection. While the page itself fills the list, m_filling stops this handler
    // from taking a passing row for a user's choice.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_filling)
            return;
        const auto users = m_model.ftp().users;
        m_editor.select(row >= 0 && row < users.size() ? std::optional(users.at(row).id) : std::nullopt);
    });

    // followSelection switches by index: 0 is the placeholder and 1 the form, so the order of the
    // two addWidget calls on m_right matters.
    m_right = new QStackedWidget(this);
    m_placeholder = new QLabel(m_right);
    m_placeholder->setObjectName(QStringLiteral("userPlaceholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setForegroundRole(QPalette::PlaceholderText);
    m_right->addWidget(m_placeholder);

    auto* scroll = new QScrollArea(m_right);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent; scroll->setWidget below hands it to the scroll area, which then owns
    // it.
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("userForm"));
    auto* formColumn = new QVBoxLayout(m_form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    QFormLayout* editor = addEditorSection(m_form, {});
    m_editorRows = editor;
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("userNameField"));
    editor->addRow(tr("Username"), m_name);
    // textEdited is sent for typing but not for setText, so followSelection can fill the field
    // without writing the name back. The inner lambda holds text by reference and must therefore
    // run before this handler returns; the same goes for the folder path below.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_editor.editSelectedUser([&text](FTPSettings::User& u) { u.name = text; });
    });
    m_enabled = new QCheckBox(tr("User is enabled"), m_form);
    m_enabled->setObjectName(QStringLiteral("userEnabled"));
    editor->addRow(m_enabled);
    // toggled also fires when code changes the box, unlike textEdited and activated, so
    // followSelection has to block the box's signals around setChecked.
    connect(m_enabled, &QCheckBox::toggled, this,
            [this](bool on) { m_editor.editSelectedUser([on](FTPSettings::User& u) { u.enabled = on; }); });
    m_needsPassword = new QComboBox(m_form);
    m_needsPassword->setObjectName(QStringLiteral("userPasswordRule"));
    // followSelection picks the entry by position, 0 for a required password and 1 for none, while
    // the handler reads the item's data. A change of order has to be made in both places.
    m_needsPassword->addItem(tr("Require a password"), true);
    m_needsPassword->addItem(tr("No password (anyone who knows the username)"), false);
    editor->addRow(tr("Password"), m_needsPassword);
    connect(m_needsPassword, &QComboBox::activated, this, [this](int index) {
        const bool needs = m_needsPassword->itemData(index).toBool();
        m_editor.editSelectedUser([needs](FTPSettings::User& u) { u.needsPassword = needs; });
    });
    // The field and its button share one widget so that the form can show or hide them, with their
    // title, as a single row.
    m_passwordRow = new QWidget(m_form);
    auto* entry = new QHBoxLayout(m_passwordRow);
    entry->setContentsMargins(0, 0, 0, 0);
    m_password = new QLineEdit(m_passwordRow);
    m_password->setObjectName(QStringLiteral("userPasswordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_set = new QPushButton(tr("Set"), m_passwordRow);
    m_set->setObjectName(QStringLiteral("userSetPassword"));
    entry->addWidget(m_password, 1);
    entry->addWidget(m_set);
    m_passwordTitle = new QLabel(m_form);
    editor->addRow(m_passwordTitle, m_passwordRow);
    // Each edit goes straight to the editor, so Set and Return only ask it to act and carry no
    // text of their own.
    connect(m_password, &QLineEdit::textEdited, &m_editor, &FTPUsersEditor::setNewPassword);
    connect(m_password, &QLineEdit::returnPressed, this, &FtpUsersPage::setPassword);
    connect(m_set, &QPushButton::clicked, this, &FtpUsersPage::setPassword);
    m_passwordSet = editorNote(m_form, tr("Password is set."));
    m_passwordSet->setObjectName(QStringLiteral("userPasswordSet"));
    editor->addRow(m_passwordSet);
    m_passwordMissing = editorWarning(m_form, tr("No password set yet."));
    m_passwordMissing->setObjectName(QStringLiteral("userPasswordMissing"));
    editor->addRow(m_passwordMissing);
    m_openAccount = editorWarning(m_form, tr("Anyone on the network who knows this username can log in."));
    m_openAccount->setObjectName(QStringLiteral("userOpenAccount"));
    editor->addRow(m_openAccount);

    m_mountsBox = new QGroupBox(tr("Shared folders"), m_form);
    m_mountsBox->setObjectName(QStringLiteral("sharedFolders"));
    auto* mounts = new QVBoxLayout(m_mountsBox);
    // This inner layout holds nothing but folder rows, with the add button in a layout of its own.
    // That keeps item i the row of mount i, which followSelection relies on.
    m_mountRows = new QVBoxLayout;
    mounts->addLayout(m_mountRows);
    auto* addMount = new QPushButton(tr("+ Add Shared Folder"), m_mountsBox);
    addMount->setObjectName(QStringLiteral("addSharedFolder"));
    connect(addMount, &QPushButton::clicked, &m_editor, &FTPUsersEditor::addSharedFolder);
    auto* addLine = new QHBoxLayout;
    addLine->addWidget(addMount);
    addLine->addStretch();
    mounts->addLayout(addLine);
    mounts->addWidget(editorNote(m_mountsBox,
                                 tr("The FTP path is what the device sees, for example / or /configs. "
                                    "Read + Write lets the device upload, rename and delete there.")));
    formColumn->addWidget(m_mountsBox);
    formColumn->addStretch();
    scroll->setWidget(m_form);
    m_right->addWidget(scroll);
    page->addWidget(m_right, 1);

    connect(&m_model, &ServersModel::ftpChanged, this, &FtpUsersPage::followUsers);
    connect(&m_model, &ServersModel::ftpRunningChanged, this, [this](bool running) { setEnabled(!running); });
    connect(&m_editor, &FTPUsersEditor::selectionChanged, this, &FtpUsersPage::followSelection);
    connect(&m_editor, &FTPUsersEditor::newPasswordChanged, this, &FtpUsersPage::followPassword);
    // ftpRunningChanged reports only later changes, so the lock and the contents are both brought
    // up to date once by hand here.
    setEnabled(!m_model.ftpRunning());
    followUsers();
}

// The first account is chosen when the page is shown rather than when it is built; the constructor
// only reads the editor's selection and never changes it.
void FtpUsersPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_editor.selectFirstUserIfNone();
}

// Clearing the list loses its current row, so followSelection must run afterwards to put the
// highlight back from the editor, which holds the real selection. It also refreshes the form,
// since the change may concern the chosen user's own data.
void FtpUsersPage::followUsers()
{
    const auto users = m_model.ftp().users;
    {
        // Rebuilt whole: a few rows; the selection is put back without choosing anew.
        m_filling = true;
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (const FTPSettings::User& user : users) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, user.id);
            QWidget* row = userRow(user, m_list);
            // A list item does not take its size from the widget placed on it; without this the
            // row would get the height of an empty text item.
            item->setSizeHint(row->sizeHint());
            m_list->setItemWidget(item, row);
        }
        m_filling = false;
    }
    followSelection();
}

// Runs after a change of selection and after each change of the model, so it must cope with the
// same user being shown again while someone is typing. Fields are therefore written with care for
// focus and cursor, and folder rows are replaced only when their set or order differs.
void FtpUsersPage::followSelection()
{
    const auto users = m_model.ftp().users;
    const auto user = m_editor.selectedUser();
    {
        m_filling = true;
        const QSignalBlocker quiet(m_list);
        // The row stays -1 when no user is chosen or the chosen one is not in the list; with equal
        // ids the first match wins.
        int row = -1;
        for (int i = 0; user && i < users.size(); ++i)
            if (users.at(i).id == user->id && row < 0)
                row = i;
        m_list->setCurrentRow(row);
        if (row < 0)
            m_list->clearSelection();
        m_filling = false;
    }
    m_remove->setEnabled(m_editor.userID().has_value());
    if (!user) {
        m_placeholder->setText(users.isEmpty() ? tr("Add a user with + to let devices log in.")
                                               : tr("Choose a user."));
        m_right->setCurrentIndex(0);
        // Forgetting the user makes the next selection count as a new one, so its folder rows are
        // rebuilt even if the same user is chosen again.
        m_shownUser = {};
        return;
    }
    m_right->setCurrentIndex(1);
    // A focused field is left alone only while it still belongs to the same user; after a switch
    // it has to take the new name. This needs the old m_shownUser, which is updated further down.
    // Equal text is not set again because setText would move the cursor to the end.
    if (!m_name->hasFocus() || m_shownUser != user->id) {
        if (m_name->text() != user->name)
            m_name->setText(user->name);
    }
    {
        const QSignalBlocker quiet(m_enabled);
        m_enabled->setChecked(user->enabled);
    }
    // activated does not fire for changes made by code, so no blocker is needed here, nor for the
    // access pickers below.
    m_needsPassword->setCurrentIndex(user->needsPassword ? 0 : 1);
    const bool hasHash = !user->passwordHash.isEmpty();
    m_passwordTitle->setText(hasHash ? tr("New password") : tr("Set password"));
    m_password->setPlaceholderText(hasHash ? tr("Leave empty to keep the current one") : tr("Password"));
    // Three states result. With a password required and a hash present, the entry row and
    // "Password is set." show; required without a hash, the entry row and the missing-password
    // warning; not required, just the open-account warning, even if a hash is still stored.
    m_editorRows->setRowVisible(m_passwordRow, user->needsPassword);
    m_editorRows->setRowVisible(m_passwordSet, user->needsPassword && hasHash);
    m_editorRows->setRowVisible(m_passwordMissing, user->needsPassword && !hasHash);
    m_editorRows->setRowVisible(m_openAccount, !user->needsPassword);
    followPassword();
    QList<QUuid> mounts;
    for (const auto& mount : user->mounts)
        mounts << mount.id;
    // Ids are compared in order, so an added, removed or moved folder leads to a rebuild, while a
    // changed path, folder or access does not. With rows A, B shown, a list of A, B, C rebuilds,
    // but a new path on B falls through to the loop below.
    if (m_shownUser != user->id || mounts != m_shownMounts) {
        m_shownUser = user->id;
        rebuildMounts();
        return;
    }
    // The same rows: their values follow without taking the field being typed in away.
    for (int i = 0; i < user->mounts.size(); ++i) {
        const FTPSettings::Mount& mount = user->mounts.at(i);
        // The index is valid because the ids just matched, and rebuildMounts adds one row per id
        // in the same order. The children are found by the object names given there, so those
        // names must stay in step.
        QWidget* row = m_mountRows->itemAt(i)->widget();
        auto* path = row->findChild<QLineEdit*>(QStringLiteral("mountPath"));
        if (!path->hasFocus() && path->text() != mount.virtual_)
            path->setText(mount.virtual_);
        auto* folder = row->findChild<MiddleElidedLabel*>(QStringLiteral("mountFolder"));
        folder->setFullText(mount.folder.isEmpty() ? tr("No folder chosen") : mount.folder);
        setOrange(folder, mount.folder.isEmpty());
        row->findChild<QComboBox*>(QStringLiteral("mountAccess"))->setCurrentIndex(mount.writable ? 1 : 0);
    }
}

// Typing comes back here through the editor with the same text, and skipping setText then keeps
// the cursor where it is. When the editor's password differs, for instance after being emptied,
// the field follows it.
void FtpUsersPage::followPassword()
{
    if (m_password->text() != m_editor.newPassword())
        m_password->setText(m_editor.newPassword());
    m_set->setEnabled(!m_editor.newPassword().isEmpty());
}

void FtpUsersPage::rebuildMounts()
{
    // Later, not now: the click that removed a row may still be running in that row's button.
    while (QLayoutItem* item = m_mountRows->takeAt(0)) {
        // deleteLater leaves the widget alive until control returns to the event loop, so it is
        // hidden to keep old and new rows from showing together. takeAt has already removed it
        // from the layout, so the new rows count from index 0.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    m_shownMounts.clear();
    const auto user = m_editor.selectedUser();
    if (!user)
        return;
    for (const FTPSettings::Mount& mount : user->mounts) {
        // The handlers capture the id by value rather than the index or the mount: the loop
        // variable is gone when they run, and an index could point to another folder by then.
        const QUuid id = mount.id;
        m_shownMounts << id;
        auto* row = new QWidget(m_mountsBox);
        row->setObjectName(QStringLiteral("sharedFolderRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* path = new QLineEdit(mount.virtual_, row);
        path->setObjectName(QStringLiteral("mountPath"));
        path->setPlaceholderText(QStringLiteral("/"));
        path->setAccessibleName(tr("FTP path"));
        path->setFixedWidth(110);
        path->setFont(monospacedFont(font(), font().pointSizeF()));
        connect(path, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            m_editor.editSharedFolder(id, [&text](FTPSettings::Mount& m) { m.virtual_ = text; });
        });
        auto* folder = new MiddleElidedLabel(row);
        folder->setObjectName(QStringLiteral("mountFolder"));
        folder->setFullText(mount.folder.isEmpty() ? tr("No folder chosen") : mount.folder);
        setOrange(folder, mount.folder.isEmpty());
        auto* choose = new QPushButton(tr("Choose…"), row);
        choose->setObjectName(QStringLiteral("mountChoose"));
        connect(choose, &QPushButton::clicked, this, [this, id] { chooseFolder(id); });
        auto* access = new QComboBox(row);
        access->setObjectName(QStringLiteral("mountAccess"));
        // The position matters here too: index 0 is read only and 1 is writable, as
        // setCurrentIndex assumes both here and in followSelection.
        access->addItem(tr("Read only"), false);
        access->addItem(tr("Read + Write"), true);
        access->setFixedWidth(120);
        access->setCurrentIndex(mount.writable ? 1 : 0);
        connect(access, &QComboBox::activated, this, [this, id, access](int index) {
            const bool writable = access->itemData(index).toBool();
            m_editor.editSharedFolder(id, [writable](FTPSettings::Mount& m) { m.writable = writable; });
        });
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("mountRemove"));
        remove->setIcon(symbolIcon(QStringLiteral("trash")));
        remove->setAutoRaise(true);
        remove->setToolTip(tr("Stop sharing this folder"));
        connect(remove, &QToolButton::clicked, this, [this, id] { m_editor.removeSharedFolder(id); });
        line->addWidget(path);
        line->addWidget(folder, 1);
        line->addWidget(choose);
        line->addWidget(access);
        line->addWidget(remove);
        m_mountRows->addWidget(row);
    }
}

// Reached from both the button and the Return key, and Return is not held back when the button is
// disabled. Only a failure is reported here; the field changes through followPassword alone.
void FtpUsersPage::setPassword()
{
    if (const auto set = m_editor.setPassword(); !set)
        m_window.reportError(set.error().message);
}

void FtpUsersPage::chooseFolder(const QUuid& mountID)
{
    const QString folder = m_window.services().chooseFolder(this, tr("Share"));
    // An empty result means no folder was picked, and the mount keeps the one it had.
    if (folder.isEmpty())
        return;
    m_editor.editSharedFolder(mountID, [&folder](FTPSettings::Mount& m) { m.folder = folder; });
}
