/*
 * Lets the user describe one connection and opens it, optionally saving it first. m_session holds
 * the truth: each control writes its own edit into it, and refresh() copies the session back into
 * the controls, shows the rows of its protocol and enables the buttons. The protocol's rules, the
 * check whether a connection is possible and the final preparation come from QuickConnectRules.
 * Programmatic updates must not look like user edits, or the two directions would feed each other.
 */
#include "gui/app/QuickConnectDialog.h"

#include "core/app/SessionLibrary.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/QuickConnectRules.h"
#include "gui/editor/AddressInputModifier.h"
#include "gui/editor/NumberField.h"
#include "gui/editor/SerialSection.h"
#include "gui/window/SheetContents.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// setText moves the cursor to the end and clears the undo history, so it is skipped when the text
// is already right. Otherwise a refresh in the middle of typing would disturb the field.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() != text)
        field->setText(text);
}

// Selects by item data, not by position. A value that is not in the list gives index -1, which
// shows no selection.
void selectData(QComboBox* box, const QVariant& value)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(value));
}

} // namespace

QuickConnectDialog::QuickConnectDialog(const Defaults& defaults, SessionLibrary& sessions,
                                       TabsAndWindows& tabs, SerialPortPicker::PortSource ports,
                                       std::shared_ptr<WaitScheduler> clock, QWidget* parent)
    : QDialog(parent)
    , m_session(defaults)
    , m_sessions(sessions)
    , m_tabs(tabs)
{
    setWindowTitle(QStringLiteral("Quick Connect"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The sheet grows and shrinks with the rows of the protocol, always 440 wide.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(QStringLiteral("Quick Connect"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title->setContentsMargins(16, 16, 16, 0);
    column->addWidget(title);

    auto* formArea = new QWidget(this);
    formArea->setFixedWidth(sheetWidth);
    m_form = new QFormLayout(formArea);
    m_form->setContentsMargins(16, 12, 16, 4);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The picker gets a clock in either case; a null argument is replaced by a system clock made
    // for this dialog.
    buildForm(m_form, std::move(ports), clock ? std::move(clock) : std::make_shared<SystemWaitScheduler>());
    column->addWidget(formArea);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 12, 16, 16);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise. Turning it off here and on
    // Save & Connect keeps Return on Connect, even while one of these has the focus.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_saveAndConnect = new QPushButton(QStringLiteral("Save && Connect"), this);
    m_saveAndConnect->setObjectName(QStringLiteral("saveAndConnectButton"));
    m_saveAndConnect->setAutoDefault(false);
    m_saveAndConnect->setToolTip(QStringLiteral("Add this connection to the session list, then connect"));
    connect(m_saveAndConnect, &QPushButton::clicked, this, [this] { connectSession(true); });
    buttons->addWidget(m_saveAndConnect);
    m_connect = new QPushButton(QStringLiteral("Connect"), this);
    m_connect->setObjectName(QStringLiteral("connectButton"));
    m_connect->setDefault(true);
    m_connect->setToolTip(
        QStringLiteral("Connect without saving — you can still save it later from the tab"));
    connect(m_connect, &QPushButton::clicked, this, [this] { connectSession(false); });
    buttons->addWidget(m_connect);
    column->addLayout(buttons);

    // Has to wait until the form and both connect buttons exist, since it touches all of them. It
    // leaves the host field alone, which is why that text is set separately, once.
    refresh();
    m_hostField->setText(m_session.host);
    // The host is what everyone types first.
    m_host->setFocus();
}

void QuickConnectDialog::buildForm(QFormLayout* form, SerialPortPicker::PortSource ports,
                                   std::shared_ptr<WaitScheduler> clock)
{
    QWidget* owner = form->parentWidget();

    m_protocol = new QComboBox(owner);
    m_protocol->setObjectName(QStringLiteral("protocolPicker"));
    for (ConnProtocol protocol : QuickConnectRules::protocols())
        m_protocol->addItem(displayName(protocol), int(protocol));
    // activated fires for the user's choice and not for setCurrentIndex, so refresh() can select
    // an entry without starting another protocol change.
    connect(m_protocol, &QComboBox::activated, this,
            [this](int index) { pickProtocol(ConnProtocol(m_protocol->itemData(index).toInt())); });
    form->addRow(QStringLiteral("Protocol"), m_protocol);

    m_serialPort = new SerialPortPicker(form, std::move(clock), std::move(ports), this);
    // The device and the host decide with the protocol whether connecting is possible, so their
    // edits refresh the buttons.
    connect(m_serialPort, &SerialPortPicker::deviceEdited, this, [this](const QString& device) {
        m_session.serial.device = device;
        refresh();
    });

    // Starts without entries; refresh() fills it through SerialSection, which is given the
    // session's current speed.
    m_baud = new QComboBox(owner);
    m_baud->setObjectName(QStringLiteral("baudPicker"));
    connect(m_baud, &QComboBox::activated, this,
            [this](int index) { m_session.serial.baud = m_baud->itemData(index).toInt(); });
    form->addRow(QStringLiteral("Baud rate"), m_baud);

    m_host = new QLineEdit(owner);
    m_host->setObjectName(QStringLiteral("hostField"));
    m_hostField = new AddressInputModifier(m_host, false, owner);
    connect(m_hostField, &AddressInputModifier::edited, this, [this](const QString& text) {
        m_session.host = text;
        refresh();
    });
    form->addRow(QStringLiteral("Hostname or IP"), m_hostField);

    m_port = new NumberField(owner);
    m_port->setObjectName(QStringLiteral("portField"));
    // The field reports a double; the cast stores whole numbers, so 2222.0 becomes 2222.
    connect(m_port, &NumberField::valueEdited, this, [this](double port) { m_session.port = int(port); });
    form->addRow(QStringLiteral("Port"), m_port);

    m_username = new QLineEdit(owner);
    m_username->setObjectName(QStringLiteral("usernameField"));
    connect(m_username, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_session.username = text; });
    form->addRow(QStringLiteral("Username"), m_username);

    m_algorithms = new QComboBox(owner);
    m_algorithms->setObjectName(QStringLiteral("algorithmsPicker"));
    m_algorithms->addItem(QStringLiteral("OpenSSH defaults (secure)"), int(AlgorithmMode::openSSHDefault));
    m_algorithms->addItem(QStringLiteral("All supported, including legacy"),
                          int(AlgorithmMode::allSupported));
    connect(m_algorithms, &QComboBox::activated, this, [this](int index) {
        m_session.algorithms.mode = AlgorithmMode(m_algorithms->itemData(index).toInt());
    });
    form->addRow(QStringLiteral("Algorithms"), m_algorithms);
}

// Picking the current protocol again also arrives here, and the early return then leaves the
// values entered so far untouched. After a real change the rules adjust the session and refresh()
// shows the result.
void QuickConnectDialog::pickProtocol(ConnProtocol protocol)
{
    const ConnProtocol old = m_session.proto;
    if (old == protocol)
        return;
    m_session.proto = protocol;
    // The port list goes in as a function, so the ports are read again only if the rules ask for
    // them. The old protocol is passed along because m_session already holds the new one.
    QuickConnectRules::protocolChanged(m_session, old, protocol, [this] {
        m_serialPort->refreshPorts();
        QStringList paths;
        for (const SerialPortPicker::PortInfo& port : m_serialPort->ports())
            paths.append(port.path);
        return paths;
    });
    refresh();
}

void QuickConnectDialog::connectSession(bool saveIt)
{
    // Checked here as well as through the disabled buttons, so no path into this method opens an
    // incomplete session.
    if (!QuickConnectRules::canConnect(m_session))
        return;
    // The prepared copy is stored back, so session() reports exactly what was saved and opened.
    const Session session = QuickConnectRules::prepared(m_session);
    m_session = session;
    // The libraries outlive the sheet, which may go as soon as it is dismissed.
    TabsAndWindows& tabs = m_tabs;
    // Saving comes first, so the session is in the library by the time its tab opens.
    if (saveIt)
        m_sessions.saveSession(session);
    // From here on only the two locals are used. Touching a member after accept() could reach a
    // dialog that is already gone.
    accept();
    tabs.openSession(session);
}

void QuickConnectDialog::refresh()
{
    const bool serial = m_session.proto == ConnProtocol::serial;
    selectData(m_protocol, int(m_session.proto));
    m_serialPort->setDevice(m_session.serial.device);
    // Switches the picker only on a real change, because refresh() also runs on every edit of the
    // host or device.
    if (m_serialPort->isActive() != serial)
        m_serialPort->setActive(serial);
    SerialSection::showBaudRates(m_baud, m_session.serial.baud);
    m_port->setValue(m_session.port);
    showText(m_username, m_session.username);
    selectData(m_algorithms, int(m_session.algorithms.mode));

    // Hiding a form row takes its label along. A serial session shows device and speed and hides
    // host, port and username; for the others it is the reverse, and the algorithms row follows
    // its own rule.
    m_form->setRowVisible(m_baud, serial);
    m_form->setRowVisible(m_hostField, !serial);
    m_form->setRowVisible(m_port, !serial);
    m_form->setRowVisible(m_username, !serial);
    m_form->setRowVisible(m_algorithms, QuickConnectRules::showsAlgorithms(m_session.proto));

    const bool ok = QuickConnectRules::canConnect(m_session);
    m_saveAndConnect->setEnabled(ok);
    m_connect->setEnabled(ok);
}

void QuickConnectDialog::registerSheet(SheetRequests& requests, const Defaults& defaults,
                                       SessionLibrary& sessions, TabsAndWindows& tabs,
                                       std::shared_ptr<WaitScheduler> clock)
{
    // The factory outlives this call: it holds the defaults and libraries by reference, so they
    // must last as long as the registration, and shares ownership of the clock. A null clock stays
    // null here, and each dialog then makes its own.
    SheetContents::of(requests).add(
        SheetKind::quickConnect, [&defaults, &sessions, &tabs, clock](QWidget* window) {
            return new QuickConnectDialog(defaults, sessions, tabs, {}, clock, window);
        });
}
