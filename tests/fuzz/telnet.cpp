// Telnet negotiation: bytes from a Telnet server in chunks, with the commands taken out and
// answered. Nothing is connected, so the answers go nowhere.
#include "core/session/TCPTransport.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    TCPTransport transport(QStringLiteral("router1"), 23, true);
    while (input.remaining_bytes() > 0) {
        const std::string chunk = input.ConsumeRandomLengthString(512);
        const QByteArray text = transport.filterTelnet(QByteArray(chunk.data(), qsizetype(chunk.size())));
        if (transport.subBufferSize() > TCPTransport::subBufferLimit)
            __builtin_trap();
    }
    (void)TCPTransport::encodeTelnet(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)),
                                     size % 2);
    return 0;
}
