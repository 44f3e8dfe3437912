/*
 * Shows the FTP server's state and lets the user edit its listeners and passive port range while
 * it is stopped. The settings live in the model: an edit copies them, changes the copy and writes
 * it back with setFtp. The model's ftpChanged signal then leads to followSettings, which updates
 * the listener rows in place or rebuilds them when the list of ids differs. m_shownListeners
 * records the ids on screen in row order and must match the rows for that comparison to work.
 */
#include "gui/servers/FtpServerPage.h"

#include "core/servers/ServersModel.h"
#include "gui/editor/EditorStyle.h"
#include "gui/editor/NumberField.h"
#include "gui/platform/Symbols.h"
#include "gui/servers/ServerStatusSection.h"
#include "gui/servers/ServersView.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Gives the order of the entries in a row's security box. A mode missing here would not be found
// by findData, and the box would show no choice for it.
constexpr FTPSettings::Security securities[] = {
    FTPSettings::Security::explicitOptional,
    FTPSettings::Security::explicitRequired,
    FTPSettings::Security::implicit,
    FTPSettings::Security::plain,
};

} // namespace

QString FtpServerPage::securityTitle(FTPSettings::Security security)
{
    switch (security) {
    case FTPSettings::Security::explicitOptional:
        return tr("Plain FTP and explicit FTP over TLS");
    case FTPSettings::Security::explicitRequired:
        return tr("Require explicit FTP over TLS");
    case FTPSettings::Security::implicit:
        return tr("Implicit FTP over TLS (usually port 990)");
    case FTPSettings::Security::plain:
        return tr("Plain FTP only (not encrypted)");
    }
    // Reached only by a value outside the listed modes. With no default branch in the switch, a
    // compiler can warn when a new mode has no title.
    return {};
}

FTPSettings::Listener FtpServerPage::newListener()
{
    FTPSettings::Listener listener;
    // The fresh id is what rows and edits go by, so two listeners with the same address and port
    // can still be told apart.
    listener.id = QUuid::createUuid();
    listener.address = QStringLiteral("0.0.0.0");
    listener.port = 21;
    listener.proto = FTPSettings::Security::explicitOptional;
    return listener;
}

// Moves a port only when it is the usual one of the other kind: 21 becomes 990 on a switch to
// implicit, and 990 becomes 21 on a switch away from it. A port chosen by the user, such as 2121,
// stays.
qint64 FtpServerPage::adjustPortForSecurity(FTPSettings::Security security, qint64 port)
{
    if (security == FTPSettings::Security::implicit)
        return port == 21 ? 990 : port;
    return port == 990 ? 21 : port;
}

// Keeps references to the window and its model, so both must outlive the page.
FtpServerPage::FtpServerPage(ServersView& window, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_model(window.model())
{
    auto* column = new QVBoxLayout(this);

    // The state and Start or Stop, with the hints while the server runs.
    m_status = new ServerStatusSection(window,
                                       {QStringLiteral("ftp"), tr("FTP server"), tr("Start FTP Server"),
                                        QStringLiteral("ftp://user:password@"), true,
                                        [this] { return m_model.ftpRunning(); },
                                        [this] { return m_model.startFTP(); }, [this] { m_model.stopFTP(); }},
                                       this);
    column->addWidget(m_status);

    m_listenersBox = new QGroupBox(tr("Listeners"), this);
    m_listenersBox->setObjectName(QStringLiteral("listenersSection"));
    auto* listenerLines = new QVBoxLayout(m_listenersBox);
    // A layout of its own for the rows: item i is listener i, and a rebuild can empty it without
    // touching the add button or the note.
    m_listenerRows = new QVBoxLayout;
    listenerLines->addLayout(m_listenerRows);
    auto* add = new QPushButton(tr("+ Add Listener"), m_listenersBox);
    add->setObjectName(QStringLiteral("addListener"));
    connect(add, &QPushButton::clicked, this, &FtpServerPage::addListener);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(add);
    addRow->addStretch();
    listenerLines->addLayout(addRow);
    listenerLines->addWidget(
        editorNote(m_listenersBox, tr("Address 0.0.0.0 = every network on this computer.")));
    column->addWidget(m_listenersBox);

    // Fills m_passiveBox besides returning the form, so it has to run before the fields that take
    // the box as their parent.
    QFormLayout* passive = addEditorSection(this, tr("Passive mode"), &m_passiveBox);
    m_passiveBox->setObjectName(QStringLiteral("passiveModeSection"));
    auto* range = new QHBoxLayout;
    m_passiveMin = new NumberField(m_passiveBox);
    m_passiveMin->setObjectName(QStringLiteral("passiveMin"));
    m_passiveMax = new NumberField(m_passiveBox);
    m_passiveMax->setObjectName(QStringLiteral("passiveMax"));
    for (NumberField* field : {m_passiveMin, m_passiveMax})
        field->setFixedWidth(80);
    range->addWidget(m_passiveMin);
    range->addWidget(new QLabel(QStringLiteral("–"), m_passiveBox));
    range->addWidget(m_passiveMax);
    range->addStretch();
    passive->addRow(tr("Passive port range"), range);
    passive->addRow(editorNote(m_passiveBox,
                               tr("Data connections use these ports. Allow them in any firewall between the "
                                  "device and this computer.")));
    connect(m_passiveMin, &NumberField::valueEdited, this, [this](double value) {
        // Starts from the model's present settings and changes one number, so edits made elsewhere
        // on the page are kept. The cast drops any fraction.
        FTPSettings settings = m_model.ftp();
        settings.passiveMin = qint64(value);
        m_model.setFtp(settings);
    });
    connect(m_passiveMax, &NumberField::valueEdited, this, [this](double value) {
        FTPSettings settings = m_model.ftp();
        settings.passiveMax = qint64(value);
        m_model.setFtp(settings);
    });

    column->addWidget(editorNote(this,
                                 tr("FTPS uses a certificate Vornhelm creates for this computer, so devices "
                                    "may ask you to trust it the first time. If a firewall runs on this "
                                    "computer, allow these ports in it.")));
    column->addStretch();

    connect(&m_model, &ServersModel::ftpRunningChanged, this, &FtpServerPage::followRunning);
    connect(&m_model, &ServersModel::ftpChanged, this, &FtpServerPage::followSettings);
    // Fills the page for the first time, as the signals report only later changes. No rows are
    // recorded yet, so a model with listeners takes the rebuild path.
    followSettings();
    followRunning();
}

void FtpServerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The addresses may have changed since the hint was written.
    followRunning();
}

void FtpServerPage::followRunning()
{
    const bool running = m_model.ftpRunning();
    m_status->follow();
    // Locks both sections while the server runs, so its settings cannot be edited here under a
    // running server.
    m_listenersBox->setEnabled(!running);
    m_passiveBox->setEnabled(!running);
}

void FtpServerPage::followSettings()
{
    const FTPSettings settings = m_model.ftp();
    m_passiveMin->setValue(double(settings.passiveMin));
    m_passiveMax->setValue(double(settings.passiveMax));
    // Order counts in this comparison: adding, removing or moving a listener leads to a rebuild,
    // while a new address, port or mode does not.
    QList<QUuid> ids;
    for (const auto& listener : settings.listeners)
        ids << listener.id;
    if (ids != m_shownListeners)
        return rebuildListeners();
    // The same rows: their values follow without taking the field being typed in away.
    for (int i = 0; i < settings.listeners.size(); ++i) {
        const FTPSettings::Listener& listener = settings.listeners.at(i);
        // Index i is valid for both lists because the ids were just found equal, in the same
        // order.
        QWidget* row = m_listenerRows->itemAt(i)->widget();
        // The fields are looked up by the object names given in rebuildListeners, and the results
        // are used without a null check, so the names must change in both places together.
        auto* address = row->findChild<QLineEdit*>(QStringLiteral("listenerAddress"));
        // Setting the text would move the cursor to the end, so a field with the focus is left
        // alone. Elsewhere setText does not emit textEdited, so this update is not written back as
        // an edit.
        if (!address->hasFocus() && address->text() != listener.address)
            address->setText(listener.address);
        row->findChild<NumberField*>(QStringLiteral("listenerPort"))->setValue(double(listener.port));
        auto* proto = row->findChild<QComboBox*>(QStringLiteral("listenerSecurity"));
        const QSignalBlocker quiet(proto);
        // Finds the entry by the mode stored with it, not by its position, so the order of the
        // entries is free to change.
        proto->setCurrentIndex(proto->findData(int(listener.proto)));
        row->findChild<QToolButton*>(QStringLiteral("removeListener"))
            ->setEnabled(settings.listeners.size() >= 2);
    }
}

void FtpServerPage::rebuildListeners()
{
    // Later, not now: the click that removed a row may still be running in that row's button.
    while (QLayoutItem* item = m_listenerRows->takeAt(0)) {
        // Hidden at once because the deletion waits for the event loop; otherwise the old row
        // could show for a moment beside the new ones.
        item->widget()->hide();
        item->widget()->deleteLater();
        // takeAt hands over the layout item, which is separate from the widget and can be deleted
        // right away.
        delete item;
    }
    const FTPSettings settings = m_model.ftp();
    // Refilled in step with the rows below, so the next followSettings compares against what is
    // really on screen.
    m_shownListeners.clear();
    for (const FTPSettings::Listener& listener : settings.listeners) {
        // The handlers capture a copy of the id. The listener reference ends with this method's
        // settings, and a row number could belong to another listener later.
        const QUuid id = listener.id;
        m_shownListeners << id;
        auto* row = new QWidget(m_listenersBox);
        row->setObjectName(QStringLiteral("listenerRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* address = new QLineEdit(listener.address, row);
        address->setObjectName(QStringLiteral("listenerAddress"));
        address->setPlaceholderText(QStringLiteral("0.0.0.0"));
        address->setAccessibleName(tr("Address"));
        address->setFixedWidth(140);
        // textEdited comes from typing and not from setText, which keeps updates from the model
        // from coming back as edits.
        connect(address, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            editListener(id, [&text](FTPSettings::Listener& l) { l.address = text; });
        });
        auto* port = new NumberField(row);
        port->setObjectName(QStringLiteral("listenerPort"));
        port->setAccessibleName(tr("Port"));
        port->setFixedWidth(90);
        // Set before the signal is connected, so the starting value cannot arrive as an edit.
        port->setValue(double(listener.port));
        connect(port, &NumberField::valueEdited, this, [this, id](double value) {
            editListener(id, [value](FTPSettings::Listener& l) { l.port = qint64(value); });
        });
        auto* proto = new QComboBox(row);
        proto->setObjectName(QStringLiteral("listenerSecurity"));
        for (FTPSettings::Security security : securities)
            proto->addItem(securityTitle(security), int(security));
        proto->setCurrentIndex(proto->findData(int(listener.proto)));
        connect(proto, &QComboBox::activated, this, [this, id, proto](int index) {
            const auto security = FTPSettings::Security(proto->itemData(index).toInt());
            editListener(id, [security](FTPSettings::Listener& l) {
                // activated also fires when the current entry is picked again. Without this check,
                // an implicit listener deliberately set to port 21 would jump to 990 on such a
                // pick.
                if (l.proto == security)
                    return;
                l.proto = security;
                // Mode and port change in the same edit, so the model gets both in one write; the
                // port field then follows through followSettings.
                l.port = adjustPortForSecurity(security, l.port);
            });
        });
        auto* remove = new QToolButton(row);
        remove->setObjectName(QStringLiteral("removeListener"));
        remove->setIcon(symbolIcon(QStringLiteral("trash")));
        remove->setAutoRaise(true);
        remove->setToolTip(tr("Remove this listener"));
        // With one listener left its button is off; from two upwards all can be removed.
        remove->setEnabled(settings.listeners.size() >= 2);
        connect(remove, &QToolButton::clicked, this, [this, id] { removeListener(id); });
        line->addWidget(address);
        line->addWidget(port);
        line->addWidget(proto, 1);
        line->addWidget(remove);
        m_listenerRows->addWidget(row);
    }
}

void FtpServerPage::editListener(const QUuid& id, const std::function<void(FTPSettings::Listener&)>& change)
{
    // Works on a copy and writes it back once. The change runs during this call, so callers may
    // capture local values by reference. An id that is no longer there changes nothing, and the
    // settings go back as they were.
    FTPSettings settings = m_model.ftp();
    for (FTPSettings::Listener& listener : settings.listeners)
        if (listener.id == id)
            change(listener);
    m_model.setFtp(settings);
}

void FtpServerPage::addListener()
{
    FTPSettings settings = m_model.ftp();
    // The new id makes the list differ from m_shownListeners, so the row appears through
    // followSettings and is not built here.
    settings.listeners.append(newListener());
    m_model.setFtp(settings);
}

void FtpServerPage::removeListener(const QUuid& id)
{
    FTPSettings settings = m_model.ftp();
    // The last listener stays: its button is disabled, and a stray click keeps it too.
    if (settings.listeners.size() < 2)
        return;
    // Removes by id, so a click from an outdated row cannot hit a different listener. The write
    // may rebuild the rows while the clicked button is still handling its click, which is why old
    // rows are deleted later.
    settings.listeners.removeIf([&id](const FTPSettings::Listener& l) { return l.id == id; });
    m_model.setFtp(settings);
}
