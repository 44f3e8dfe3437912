// The run-on-many script reading a device's output: any bytes, in any chunks, with ticks between
// them, give answers that are lists of texts, never throw and never run past the time limit; the
// transcript is always a list of texts.
#include "core/platform/ResourceScript.h"
#include "core/platform/ScriptSource.h"

#include <QCoreApplication>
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
    QJSValue options = script.engine().newObject();
    options.setProperty(QStringLiteral("commands"),
                        script.engine().toScriptValue(QStringList {"show version", "show run", "exit"}));
    options.setProperty(QStringLiteral("pagingOff"), (data[0] & 1) != 0);
    options.setProperty(QStringLiteral("timeoutSec"), 5);
    options.setProperty(QStringLiteral("connectSec"), 25);
    const std::optional<QJSValue> device = script.construct(QStringLiteral("Device"), {options});
    if (!device)
        std::abort();
    double now = 1000;
    script.callOn(*device, QStringLiteral("start"), {now});
    // Chunks end at each 0xff byte; the byte after it says how long the device then stays quiet.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (const QByteArray& chunk : bytes.split('\xff')) {
        if (!texts(script.callOn(*device, QStringLiteral("feed"), {QString::fromUtf8(chunk), now})))
            std::abort();
        now += chunk.isEmpty() ? 250 : 50 * (quint8(chunk.back()) % 40);
        if (!texts(script.callOn(*device, QStringLiteral("tick"), {now})))
            std::abort();
    }
    script.callOn(*device, QStringLiteral("stop"));
    const std::optional<QJSValue> report = script.callOn(*device, QStringLiteral("report"),
                                                         {QStringLiteral("sw1"), QStringLiteral("10.0.0.1")});
    if (!texts(report))
        std::abort();
    return 0;
}
