// The import's readers of outside input: a chosen file's bytes decoded as text, and the importer
// script's answer read into an import result. The first byte chooses the reader.
#include "core/import/ImportResult.h"
#include "core/import/ReadTextFile.h"
#include "core/platform/Defaults.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    static Defaults defaults(folder.filePath(QStringLiteral("settings.json")));
    static const Session newSession(defaults);
    if (size == 0)
        return 0;
    const QByteArrayView bytes(data + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        // Whatever the bytes, a text given is whole UTF-16 (it goes on into JSON).
        if (const auto text = decodeTextFile(bytes); text && !QStringView(*text).isValidUtf16())
            std::abort();
        return 0;
    }
    const QJsonDocument answer = QJsonDocument::fromJson(bytes.toByteArray());
    if (answer.isObject()) {
        const ImportResult result = ImportResult::fromScriptAnswer(answer.object(), newSession);
        for (const Session& session : result.sessions)
            if (session.savePassword)
                std::abort();
    }
    return 0;
}
