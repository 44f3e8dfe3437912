// The SFTP packet decoder: a byte stream from the server cut into frames, and every frame read as
// the client reads replies (status, handle, names with attributes, data).
#include "core/files/clients/SFTPPacket.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    sftp::FrameSplitter splitter;
    while (input.remaining_bytes() > 0) {
        const std::string chunk = input.ConsumeRandomLengthString(1024);
        const auto result = splitter.feed(QByteArray(chunk.data(), qsizetype(chunk.size())));
        for (const sftp::FrameSplitter::Frame& frame : result.frames) {
            sftp::Packet packet {frame.type, sftp::Reader {frame.payload}};
            (void)packet.reader.readUInt32(); // the request id
            const sftp::Packet copy = packet;
            (void)sftp::statusError(copy);
            (void)sftp::expectHandle(copy);
            (void)sftp::expectStatusOK(copy);
            // A NAME reply: a count, then name, long name and attributes per entry.
            const auto count = packet.reader.readUInt32();
            for (quint32 i = 0; count && i < std::min<quint32>(*count, 64); ++i) {
                (void)packet.reader.readString();
                (void)packet.reader.readData();
                (void)packet.reader.readAttributes();
            }
        }
        if (result.error)
            break;
    }
    return 0;
}
