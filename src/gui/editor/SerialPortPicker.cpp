/*
 * Adds three rows to a form it is given: a menu of ports, a field for a typed path and a note for
 * when no ports are found. The state is the device, the list of ports, whether the user is typing
 * a path and whether the picker is active; showState() draws all of it anew after a change. The
 * list is read again at intervals while the port row is on screen. deviceEdited reports only the
 * user's choices, not a device put in by setDevice().
 */
#include "gui/editor/SerialPortPicker.h"

#include "gui/editor/EditorStyle.h"
#include "gui/platform/Symbols.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

SerialPortPicker::SerialPortPicker(QFormLayout* form, std::shared_ptr<WaitScheduler> clock, PortSource ports,
                                   QObject* parent)
    : QObject(parent)
    , m_form(form)
    , m_source(std::move(ports))
    , m_clock(std::move(clock))
    , m_tick(*m_clock, [this] { refreshPorts(); })
{
    QWidget* owner = form->parentWidget();

    m_portRow = new QWidget(owner);
    auto* row = new QHBoxLayout(m_portRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_menu = new QComboBox(m_portRow);
    m_menu->setObjectName(QStringLiteral("serialPortMenu"));
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_menu, 1);
    m_rescan = new QToolButton(m_portRow);
    m_rescan->setObjectName(QStringLiteral("serialPortRescan"));
    m_rescan->setIcon(symbolIcon(QStringLiteral("arrow.clockwise")));
    m_rescan->setToolTip(QStringLiteral("Rescan for serial ports (USB adapters)"));
    row->addWidget(m_rescan);
    form->addRow(QStringLiteral("Port"), m_portRow);

    m_path = new QLineEdit(owner);
    m_path->setObjectName(QStringLiteral("serialPortPath"));
    m_path->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    m_path->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    form->addRow(QStringLiteral("Port path"), m_path);

    m_note = editorNote(owner,
                        QStringLiteral("No serial ports found. Plug in a USB-serial adapter — it shows "
                                       "up here by itself."));
    m_note->setObjectName(QStringLiteral("serialPortNote"));
    form->addRow(m_note);

    connect(m_menu, &QComboBox::activated, this,
            [this](int index) { setPickerSelection(m_menu->itemData(index).toString()); });
    connect(m_rescan, &QToolButton::clicked, this, &SerialPortPicker::refreshPorts);
    connect(m_path, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_device = text;
        Q_EMIT deviceEdited(text);
    });
    m_tick.setInterval(refreshIntervalMs);
    // Show and hide events of this row start and stop the timer. Making the picker inactive hides
    // the row, so that stops it as well.
    m_portRow->installEventFilter(this);
    showState();
}

bool SerialPortPicker::eventFilter(QObject* watched, QEvent* event)
{
    // The port row is on screen exactly while the picker is shown: its own tab, its sheet open.
    if (watched == m_portRow && event->type() == QEvent::Show) {
        // Read at once, so the list is fresh on opening and does not wait for the first tick.
        refreshPorts();
        m_tick.start();
    } else if (watched == m_portRow && event->type() == QEvent::Hide) {
        m_tick.stop();
    }
    return QObject::eventFilter(watched, event);
}

void SerialPortPicker::setDevice(const QString& device)
{
    if (m_device == device)
        return;
    m_device = device;
    showState();
}

void SerialPortPicker::setActive(bool active)
{
    m_active = active;
    showState();
}

// Called by the timer, the rescan button and the show event. An unchanged list ends here, which
// spares the menu from being cleared and refilled at every tick, perhaps while it is open.
void SerialPortPicker::refreshPorts()
{
    QList<PortInfo> ports = m_source ? m_source() : SerialTransport::availablePorts();
    if (ports == m_ports)
        return;
    m_ports = std::move(ports);
    showState();
    Q_EMIT portsChanged();
}

QString SerialPortPicker::pickerSelection() const
{
    return m_typing ? otherPortTag : m_device;
}

// Choosing Other keeps the device, so the path field starts with the last one: after /dev/ttyUSB0
// the user can edit that text. Nothing is reported until the device really changes.
void SerialPortPicker::setPickerSelection(const QString& value)
{
    if (value == otherPortTag) {
        m_typing = true;
    } else {
        m_typing = false;
        if (m_device != value) {
            m_device = value;
            Q_EMIT deviceEdited(value);
        }
    }
    showState();
}

void SerialPortPicker::showState()
{
    {
        const QSignalBlocker block(m_menu);
        m_menu->clear();
        if (m_device.isEmpty() && !m_typing)
            m_menu->addItem(QStringLiteral("Choose a port"), QString());
        const bool present = std::any_of(m_ports.begin(), m_ports.end(),
                                         [this](const PortInfo& port) { return port.path == m_device; });
        // A device that is not among the ports, such as an unplugged adapter, gets its own entry.
        // Otherwise the menu could not show the session's device.
        if (!m_typing && !m_device.isEmpty() && !present)
            m_menu->addItem(m_device + QStringLiteral(" (not connected)"), m_device);
        for (const PortInfo& port : m_ports)
            m_menu->addItem(port.label, port.path);
        m_menu->insertSeparator(m_menu->count());
        m_menu->addItem(QStringLiteral("Other…"), otherPortTag);
        // Every state has an entry with matching data: the empty text for no device, the path for
        // a device, otherPortTag while typing.
        m_menu->setCurrentIndex(m_menu->findData(pickerSelection()));
    }
    if (m_path->text() != m_device)
        m_path->setText(m_device);
    m_form->setRowVisible(m_portRow, m_active);
    m_form->setRowVisible(m_path, m_active && m_typing);
    // While a path is being typed, the note is left out even if there are no ports.
    m_form->setRowVisible(m_note, m_active && m_ports.isEmpty() && !m_typing);
}
