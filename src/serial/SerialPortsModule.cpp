// Qt Serial Port's side of listing the serial devices (SerialTransport::availablePorts), built as a
// module of its own and loaded by the first listing, so that Qt Serial Port and libudev are not
// loaded at every start. Only Qt types and a plain record of the program's cross the boundary.
#include "core/session/SerialTransport.h"

#include <QSerialPortInfo>

extern "C" Q_DECL_EXPORT void vornhelmSerialDevices(QList<SerialTransport::DeviceDetails>* devices)
{
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // Linux names its Bluetooth serial links rfcomm*.
        devices->append({info.systemLocation(), info.manufacturer(), info.description(), info.serialNumber(),
                         info.portName().startsWith(QStringLiteral("rfcomm"))});
    }
}
