#pragma once

#include "core/session/SerialTransport.h"
#include "core/waitclock/WaitScheduler.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QToolButton;

// The serial port rows of a form: a "Port" menu of the ports present (with "Choose a port", a saved
// device that is unplugged as "… (not connected)", and "Other…" for a typed path), a rescan button,
// the "Port path" field while a path is typed by hand, and a note while no port is found. While
// active and on screen it reads the ports again every 2 seconds, so an adapter shows up by itself.
// The session editor and Quick Connect use it.
//
// Main thread. Its widgets belong to the form's widget; the picker puts its rows into the form when
// built and shows them only while active. Views follow `deviceEdited` and write the model's device
// back with setDevice.
class SerialPortPicker : public QObject
{
    Q_OBJECT
public:
    using PortInfo = SerialTransport::PortInfo;
    // The ports present now; SerialTransport::availablePorts when empty.
    using PortSource = std::function<QList<PortInfo>()>;

    static constexpr int refreshIntervalMs = 2000;
    // The menu value of "Other…"; no device path can be equal to it.
    static inline const QString otherPortTag = QStringLiteral("\x01other");

    // The list is read again on `clock`.
    SerialPortPicker(QFormLayout* form, std::shared_ptr<WaitScheduler> clock, PortSource ports = {},
                     QObject* parent = nullptr);

    const QString& device() const { return m_device; }
    void setDevice(const QString& device);
    bool typing() const { return m_typing; }
    const QList<PortInfo>& ports() const { return m_ports; }

    // Shows the rows; inactive, they hide. The ports are read when the rows come on screen and
    // every 2 seconds while they stay there.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    bool isReading() const { return m_tick.isActive(); }

    // Reads the ports; the same list as before changes nothing.
    void refreshPorts();
    // What the "Port" menu selects, as if the user chose it.
    QString pickerSelection() const;
    void setPickerSelection(const QString& value);

    QComboBox* portMenu() const { return m_menu; }
    QLineEdit* pathField() const { return m_path; }

Q_SIGNALS:
    // The user chose or typed another device.
    void deviceEdited(const QString& device);
    // A refresh found another list of ports.
    void portsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showState();

    QFormLayout* m_form = nullptr;
    PortSource m_source;
    QString m_device;
    QList<PortInfo> m_ports;
    bool m_typing = false;
    bool m_active = false;
    std::shared_ptr<WaitScheduler> m_clock;
    ClockTimer m_tick;
    QWidget* m_portRow = nullptr;
    QComboBox* m_menu = nullptr;
    QToolButton* m_rescan = nullptr;
    QLineEdit* m_path = nullptr;
    QLabel* m_note = nullptr;
};
