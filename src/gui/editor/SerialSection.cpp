/*
 * Builds the form rows for a serial line and ties them to the session being edited. A choice by
 * the user goes from its widget through `change` into the model's `edit`, and the model's
 * `sessionChanged` runs `refresh`, which writes the widgets again from the session. The baud menu
 * and the custom field are two views of one stored rate, so they agree because `refresh` fills
 * both. The section hides itself, and rests its port picker, when the protocol is not serial.
 */
#include "gui/editor/SerialSection.h"

#include "core/editor/SessionEditorModel.h"
#include "core/model/SerialBaudRates.h"
#include "gui/editor/NumberField.h"
#include "gui/editor/SegmentedControl.h"
#include "gui/editor/SerialPortPicker.h"

#include <QComboBox>
#include <QFormLayout>
#include <QSignalBlocker>

SerialSection::SerialSection(SessionEditorModel& model, QWidget* parent)
    : QGroupBox(QStringLiteral("Serial port"), parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("serialSection"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // The picker adds its rows to `form` while it is being built, so creating it before the other
    // controls puts the port rows at the top. It asks the model for the ports instead of using its
    // own default source.
    m_picker = new SerialPortPicker(
        form, m_model.clock(), [this] { return m_model.serialPorts(); }, this);
    connect(m_picker, &SerialPortPicker::deviceEdited, this,
            [this](const QString& device) { change([&](SerialSettings& s) { s.device = device; }); });

    m_baud = new QComboBox(this);
    m_baud->setObjectName(QStringLiteral("baudPicker"));
    // `activated` fires only when the user picks a row, so filling the menu from `refresh` does
    // not come back here as an edit.
    connect(m_baud, &QComboBox::activated, this, [this](int index) {
        const int baud = m_baud->itemData(index).toInt();
        change([&](SerialSettings& s) { s.baud = baud; });
    });
    form->addRow(QStringLiteral("Baud rate"), m_baud);

    m_customBaud = new NumberField(this);
    m_customBaud->setObjectName(QStringLiteral("customBaudField"));
    // A tty set to speed 0 hangs up the line, and no line runs at a negative speed.
    m_customBaud->setMinimum(1);
    // The field reports a double, and the cast drops any fraction before the rate is stored.
    connect(m_customBaud, &NumberField::valueEdited, this,
            [this](double baud) { change([&](SerialSettings& s) { s.baud = int(baud); }); });
    form->addRow(QStringLiteral("Custom baud"), m_customBaud);

    m_dataBits = new SegmentedControl(this);
    m_dataBits->setObjectName(QStringLiteral("dataBitsPicker"));
    for (int bits : {5, 6, 7, 8})
        m_dataBits->addSegment(QString::number(bits), bits);
    connect(m_dataBits, &SegmentedControl::activated, this,
            [this](const QVariant& bits) { change([&](SerialSettings& s) { s.dataBits = bits.toInt(); }); });
    form->addRow(QStringLiteral("Data bits"), m_dataBits);

    m_parity = new SegmentedControl(this);
    m_parity->setObjectName(QStringLiteral("parityPicker"));
    m_parity->addSegment(QStringLiteral("None"), int(Parity::none));
    m_parity->addSegment(QStringLiteral("Odd"), int(Parity::odd));
    m_parity->addSegment(QStringLiteral("Even"), int(Parity::even));
    connect(m_parity, &SegmentedControl::activated, this, [this](const QVariant& parity) {
        change([&](SerialSettings& s) { s.parity = Parity(parity.toInt()); });
    });
    form->addRow(QStringLiteral("Parity"), m_parity);

    m_stopBits = new SegmentedControl(this);
    m_stopBits->setObjectName(QStringLiteral("stopBitsPicker"));
    m_stopBits->addSegment(QStringLiteral("1"), 1);
    m_stopBits->addSegment(QStringLiteral("2"), 2);
    connect(m_stopBits, &SegmentedControl::activated, this,
            [this](const QVariant& bits) { change([&](SerialSettings& s) { s.stopBits = bits.toInt(); }); });
    form->addRow(QStringLiteral("Stop bits"), m_stopBits);

    m_flow = new QComboBox(this);
    m_flow->setObjectName(QStringLiteral("flowControlPicker"));
    m_flow->addItem(QStringLiteral("None"), int(FlowControl::none));
    m_flow->addItem(QStringLiteral("RTS/CTS (hardware)"), int(FlowControl::rtsCts));
    m_flow->addItem(QStringLiteral("XON/XOFF (software)"), int(FlowControl::xonXoff));
    connect(m_flow, &QComboBox::activated, this, [this](int index) {
        const auto flow = FlowControl(m_flow->itemData(index).toInt());
        change([&](SerialSettings& s) { s.flow = flow; });
    });
    form->addRow(QStringLiteral("Flow control"), m_flow);

    // `refresh` uses the controls through their pointers, so it may run only after all of them are
    // built.
    connect(&m_model, &SessionEditorModel::sessionChanged, this, &SerialSection::refresh);
    refresh();
}

void SerialSection::showBaudRates(QComboBox* menu, int baud)
{
    const QSignalBlocker block(menu);
    // A rate outside the standard list gets one extra row, which makes the expected row count one
    // larger.
    const bool custom
        = std::find(serialBaudRates.begin(), serialBaudRates.end(), baud) == serialBaudRates.end();
    const int wanted = int(serialBaudRates.size()) + (custom ? 1 : 0);
    // Rows are rebuilt only when they no longer fit. Going from one standard rate to another keeps
    // them. Going from a custom 12345 to a custom 12346 keeps the count but not the last row's
    // value, so the second test catches it.
    if (menu->count() != wanted || (custom && menu->itemData(wanted - 1).toInt() != baud)) {
        menu->clear();
        for (int rate : serialBaudRates)
            menu->addItem(QString::number(rate), rate);
        if (custom)
            menu->addItem(QString::number(baud), baud);
    }
    menu->setCurrentIndex(menu->findData(baud));
}

// `edit` and what its callers capture are held by reference, so this relies on the model running
// the lambda before its own `edit` returns.
void SerialSection::change(const std::function<void(SerialSettings&)>& edit)
{
    m_model.edit([&](Session& s) { edit(s.serial); });
}

void SerialSection::refresh()
{
    const Session& session = m_model.session();
    const SerialSettings& serial = session.serial;
    const bool shown = session.proto == ConnProtocol::serial;
    setVisible(shown);
    m_picker->setActive(shown);
    m_picker->setDevice(serial.device);
    showBaudRates(m_baud, serial.baud);
    m_customBaud->setValue(serial.baud);
    m_dataBits->setCurrentValue(serial.dataBits);
    m_parity->setCurrentValue(int(serial.parity));
    m_stopBits->setCurrentValue(serial.stopBits);
    // Keeps the menu quiet until the function ends. A flow value without a row makes `findData`
    // return -1, which leaves nothing selected.
    const QSignalBlocker block(m_flow);
    m_flow->setCurrentIndex(m_flow->findData(int(serial.flow)));
}
