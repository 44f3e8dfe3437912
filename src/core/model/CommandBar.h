#pragma once

#include "core/model/BarButton.h"
#include "core/model/CommandItem.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A named row of buttons shown above the terminal.
struct CommandBar
{
    QUuid id = QUuid::createUuid();
    QString name = QStringLiteral("Main");
    bool visible = true;
    QList<BarButton> buttons;

    bool operator==(const CommandBar&) const = default;

    QJsonObject toJson() const;
    // Strict: all four keys with their types, every button readable.
    static std::optional<CommandBar> fromJson(const QJsonValue& value);

    // The bar built when no bar store exists: one visible bar "Main" with a button for each command
    // marked for the button bar, in library order.
    static QList<CommandBar> makeDefaultBars(const QList<CommandItem>& commands);
};

size_t qHash(const CommandBar& bar, size_t seed = 0);
