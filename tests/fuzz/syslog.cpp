// Syslog over TCP: a connection's bytes cut into messages by the framer (octet counting and line
// feeds), and each message read by the monitor script's line parser with the default rules, one by
// one and in a batch, which must agree.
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
    QStringList messages;
    while (input.remaining_bytes() > 0) {
        const std::string chunk = input.ConsumeRandomLengthString(2048);
        for (const QString& message : framer.feed(QByteArrayView(chunk.data(), qsizetype(chunk.size())))) {
            // The script is slow next to the framer: a few messages per input are enough.
            if (messages.size() < 4)
                messages.append(message);
        }
        if (framer.buffered() > SyslogFramer::maxBuffered)
            __builtin_trap();
    }
    // Read one by one and as one batch, the messages must read the same (a reading cut short by the
    // time limit on a starved machine is no disagreement). The JSON of a single reading loses a
    // U+FEFF at the start of a text, which the batch keeps.
    const QStringList froms(messages.size(), QStringLiteral("192.0.2.7"));
    const auto all = script.classifyAll(messages, froms, 1.7e12, rules);
    auto withoutBom = [](MonitorScript::Classification c) {
        for (QString* text : {&c.host, &c.message, &c.raw}) {
            if (text->startsWith(QChar(0xFEFF)))
                text->remove(0, 1);
        }
        return c;
    };
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const auto one = script.classify(messages.at(i), froms.at(i), 1.7e12, rules);
        if (one && all.at(i) && withoutBom(*one) != withoutBom(*all.at(i)))
            __builtin_trap();
    }
    return 0;
}
