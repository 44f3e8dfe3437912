// The decoders of stored and imported records: sessions, commands and button bars as JSON, and
// command files (JSON export, JSON list, CSV). The first byte chooses the decoder.
#include "core/model/CommandBar.h"
#include "core/model/CommandExport.h"
#include "core/model/CommandItem.h"
#include "core/model/Session.h"
#include "core/platform/Defaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

// Runs the bytes after the first through one decoder, chosen by the first byte modulo 5. For
// sessions, commands and button bars, each value that decodes is written back to JSON and decoded
// again, so the writers' own output is read too. Results are dropped and no round trip is
// compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    // Built after the folder it takes its path from; statics are destroyed in reverse order, so
    // the folder outlives it.
    static Defaults defaults(folder.filePath(QStringLiteral("settings.json")));
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    // Text that is no JSON array, broken text included, becomes a list of one object, empty if
    // need be.
    const QJsonArray list = document.isArray() ? document.array() : QJsonArray {document.object()};
    switch (data[0] % 5) {
    case 0:
        for (const QJsonValue& value : list)
            if (const auto session = Session::fromJson(value, defaults))
                (void)Session::fromJson(session->toJson(), defaults);
        break;
    case 1:
        for (const QJsonValue& value : list)
            if (const auto command = CommandItem::fromJson(value))
                (void)CommandItem::fromJson(command->toJson());
        break;
    case 2:
        for (const QJsonValue& value : list)
            if (const auto bar = CommandBar::fromJson(value))
                (void)CommandBar::fromJson(bar->toJson());
        break;
    case 3:
        (void)readCommandFile(bytes, QStringLiteral("commands.json"));
        break;
    // Remainder 4, as from byte 9.
    default:
        (void)readCommandFile(bytes, QStringLiteral("commands.CSV"));
        break;
    }
    return 0;
}
