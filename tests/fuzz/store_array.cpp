// The store reader that takes a JSON array element by element, against the whole-document parser:
// what it takes must be exactly what the whole document holds, whatever the pieces the text
// arrives in (the first byte chooses their size).
#include "core/platform/StoreArray.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = data[0] % 16 + 1;
    const QByteArray text(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    qsizetype at = 0;
    QJsonArray taken;
    const StoreArrayRead result = readStoreArray(
        [&](char* to, qsizetype room) {
            const qsizetype n = std::min({piece, room, text.size() - at});
            std::memcpy(to, text.constData() + at, size_t(n));
            at += n;
            return n;
        },
        qint64(1) << 20,
        [&](const QJsonObject& element, qsizetype) {
            taken.append(element);
            return true;
        },
        text.size());
    if (result == StoreArrayRead::complete) {
        QJsonParseError error;
        const QJsonDocument whole = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !whole.isArray() || whole.array() != taken)
            std::abort();
    }
    return 0;
}
