#pragma once

#include "core/model/Session.h"

#include <QGroupBox>

#include <functional>

class NumberField;
class QComboBox;
class SegmentedControl;
class SerialPortPicker;
class SessionEditorModel;

// The "Serial port" section of the General tab, shown for serial sessions: the port picker, then the
// line settings of the working copy (baud rate with its custom field, data bits, parity, stop bits,
// flow control). Nothing here opens a port or checks the values; a speed below 1 is refused as typed.
//
// Main thread; follows the editor model's working copy. The port picker reads the ports only while
// the section is on screen.
class SerialSection : public QGroupBox
{
    Q_OBJECT
public:
    SerialSection(SessionEditorModel& model, QWidget* parent = nullptr);

    // Fills a baud-rate menu with the standard rates and, when `baud` is not one of them, a row of
    // its own after them, and selects `baud`.
    static void showBaudRates(QComboBox* menu, int baud);

    SerialPortPicker* portPicker() const { return m_picker; }

private:
    void change(const std::function<void(SerialSettings&)>& edit);
    void refresh();

    SessionEditorModel& m_model;
    SerialPortPicker* m_picker = nullptr;
    QComboBox* m_baud = nullptr;
    NumberField* m_customBaud = nullptr;
    SegmentedControl* m_dataBits = nullptr;
    SegmentedControl* m_parity = nullptr;
    SegmentedControl* m_stopBits = nullptr;
    QComboBox* m_flow = nullptr;
};
