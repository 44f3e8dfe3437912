#pragma once

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

struct CommandItem;

// One button of a button bar: sends its own text, or runs the linked saved command.
struct BarButton
{
    QUuid id = QUuid::createUuid();
    // Empty: the bar view supplies the caption.
    QString label;
    // Sent when the button is not linked to a command.
    QString text;
    bool appendEnter = true;
    int lineDelayMs = 0;
    // Colour name chosen in the button editor; empty for the plain look.
    QString color;
    std::optional<QUuid> commandID;

    bool operator==(const BarButton&) const = default;

    // `commandID` is left out when absent.
    QJsonObject toJson() const;
    // Strict: every key but `commandID` present with its type; `commandID` missing or null is absent.
    static std::optional<BarButton> fromJson(const QJsonValue& value);
    // A button linked to a saved command, sending what the command sends.
    static BarButton forCommand(const CommandItem& command);
};

size_t qHash(const BarButton& button, size_t seed = 0);
