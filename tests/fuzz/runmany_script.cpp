// The run-on-many script reading a device's output: any bytes, in any chunks, with ticks between
// them, give answers that are lists of texts, never throw and never run past the time limit; the
// transcript is a list of texts, or of texts and stretches when the output is kept in the engine's
// transcript, and both ways give the same bytes and answers.
#include "core/platform/ResourceScript.h"
#include "core/platform/ScriptSource.h"
#include "core/runmany/RunTranscript.h"

#include <QCoreApplication>
#include <QStringEncoder>
#include <QStringList>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

namespace {

bool texts(const std::optional<QJSValue>& answer)
{
    if (!answer || !answer->isArray())
        return false;
    const int length = answer->property(QStringLiteral("length")).toInt();
    for (int i = 0; i < length; ++i)
        if (!answer->property(quint32(i)).isString())
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ResourceScript script(*CompiledInScripts().script(QStringLiteral("runmany")),
                                 QStringLiteral("VornhelmRun"), std::chrono::seconds(5));
    if (size == 0)
        return 0;
    // Output kept in the script's heap; in a transcript, fed chunks whole; in a transcript, fed as
    // the engine feeds them (a chunk's lines held in the transcript).
    constexpr int ways = 3;
    RunTranscript transcripts[ways];
    QJSValue devices[ways];
    for (int i = 0; i < ways; ++i) {
        QJSValue options = script.engine().newObject();
        options.setProperty(QStringLiteral("commands"),
                            script.engine().toScriptValue(QStringList {"show version", "show run", "exit"}));
        options.setProperty(QStringLiteral("pagingOff"), (data[0] & 1) != 0);
        options.setProperty(QStringLiteral("timeoutSec"), 5);
        options.setProperty(QStringLiteral("connectSec"), 25);
        if (i > 0) {
            QJSEngine::setObjectOwnership(&transcripts[i], QJSEngine::CppOwnership);
            options.setProperty(QStringLiteral("transcript"), script.engine().newQObject(&transcripts[i]));
        }
        const std::optional<QJSValue> device = script.construct(QStringLiteral("Device"), {options});
        if (!device)
            std::abort();
        devices[i] = *device;
    }
    double now = 1000;
    for (const QJSValue& device : devices)
        script.callOn(device, QStringLiteral("start"), {now});
    // Every device answers as the first does.
    auto same = [](const std::optional<QJSValue>(&answers)[ways]) {
        for (const std::optional<QJSValue>& answer : answers)
            if (!texts(answer) || answer->toVariant() != answers[0]->toVariant())
                std::abort();
    };
    // Chunks end at each 0xff byte; the byte after it says how long the device then stays quiet.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (const QByteArray& chunk : bytes.split('\xff')) {
        const QString text = QString::fromUtf8(chunk);
        std::optional<QJSValue> fed[ways];
        for (int i = 0; i < 2; ++i)
            fed[i] = script.callOn(devices[i], QStringLiteral("feed"), {text, now});
        if (const qsizetype lines = text.lastIndexOf(QLatin1Char('\n')) + 1; lines > 0) {
            transcripts[2].hold(text, lines);
            fed[2] = script.callOn(devices[2], QStringLiteral("feedAfterLines"), {text.sliced(lines), now});
            transcripts[2].hold({}, 0);
        } else {
            fed[2] = script.callOn(devices[2], QStringLiteral("feed"), {text, now});
        }
        same(fed);
        now += chunk.isEmpty() ? 250 : 50 * (quint8(chunk.back()) % 40);
        std::optional<QJSValue> ticked[ways];
        for (int i = 0; i < ways; ++i)
            ticked[i] = script.callOn(devices[i], QStringLiteral("tick"), {now});
        same(ticked);
    }
    QByteArray reports[ways];
    for (int i = 0; i < ways; ++i) {
        script.callOn(devices[i], QStringLiteral("stop"));
        const std::optional<QJSValue> report = script.callOn(
            devices[i], QStringLiteral("report"), {QStringLiteral("sw1"), QStringLiteral("10.0.0.1")});
        if (!report || !report->isArray())
            std::abort();
        // Neighbouring texts encoded as one, as the engine writes them: a long line may be cut
        // inside a character.
        auto encoded = [](const QString& texts) {
            return QByteArray(QStringEncoder(QStringEncoder::Utf8).encode(texts));
        };
        QString joined;
        const int length = report->property(QStringLiteral("length")).toInt();
        for (int p = 0; p < length; ++p) {
            const QJSValue piece = report->property(quint32(p));
            if (piece.isString()) {
                joined += piece.toString();
                continue;
            }
            if (i == 0 || !piece.isObject())
                std::abort();
            reports[i] += encoded(joined);
            joined.clear();
            reports[i] += transcripts[i].bytes(
                transcripts[i].stretch(piece.property(QStringLiteral("from")).toNumber(),
                                       piece.property(QStringLiteral("to")).toNumber()));
        }
        reports[i] += encoded(joined);
    }
    if (reports[1] != reports[0] || reports[2] != reports[0])
        std::abort();
    return 0;
}
