// Syslog over TCP: a connection's bytes cut into messages by the framer (octet counting and line
// feeds), and each message read by the monitor script's line parser with the default rules.
#include "core/monitoring/MonitorRule.h"
#include "core/monitoring/MonitorScript.h"
#include "core/monitoring/SyslogFramer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MonitorScript script;
    static const QString rules = [] {
        QJsonArray list;
        for (const MonitorRule& rule : script.defaultRules())
            list.append(rule.toJson());
        return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    }();
    FuzzedDataProvider input(data, size);
    SyslogFramer framer;
    int parsed = 0;
    while (input.remaining_bytes() > 0) {
        const std::string chunk = input.ConsumeRandomLengthString(2048);
        for (const QString& message : framer.feed(QByteArrayView(chunk.data(), qsizetype(chunk.size())))) {
            // The script is slow next to the framer: a few messages per input are enough.
            if (parsed++ < 4)
                (void)script.classify(message, QStringLiteral("192.0.2.7"), 1.7e12, rules);
        }
        if (framer.buffered() > SyslogFramer::maxBuffered)
            __builtin_trap();
    }
    return 0;
}
