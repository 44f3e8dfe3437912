#pragma once

#include "core/model/TextEnum.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One prompt-waiting step of a saved command: wait until one of the choices shows up in the tab's
// output, then type `send`.
struct CommandStep
{
    // Where a wait choice must appear.
    enum class Match {
        lineEnd,
        anywhere
    };

    QUuid id = QUuid::createUuid();
    // One or more choices separated by "|"; empty types the step at once.
    QString wait;
    Match match = Match::lineEnd;
    QString send;
    bool pressEnter = true;
    qint64 timeoutSeconds = 15;
    qint64 delayMs = 0;

    bool operator==(const CommandStep&) const = default;

    // `wait` split at "|", each piece trimmed of horizontal space, empty pieces dropped.
    QStringList waitChoices() const;

    // All seven keys.
    QJsonObject toJson() const;
    // Tolerant per key; nullopt only when the value is not a JSON object.
    static std::optional<CommandStep> fromJson(const QJsonValue& value);
};

template<>
struct EnumTexts<CommandStep::Match>
{
    static constexpr std::array items {
        std::pair {CommandStep::Match::lineEnd, "lineEnd"},
        std::pair {CommandStep::Match::anywhere, "anywhere"},
    };
};

size_t qHash(const CommandStep& step, size_t seed = 0);
