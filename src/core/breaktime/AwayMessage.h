#pragma once

#include "core/model/TextEnum.h"

#include <QString>

#include <array>

// The kind of sign a break shows, stored as its text in a preset's "message". A text that names no
// kind reads as `dnd` wherever a preset is shown or played.
enum class AwayMessage {
    dnd,
    change,
    brb,
    lunch,
    custom,
    hidden
};

template<>
struct EnumTexts<AwayMessage>
{
    static constexpr std::array items {
        std::pair {AwayMessage::dnd, "dnd"},       std::pair {AwayMessage::change, "change"},
        std::pair {AwayMessage::brb, "brb"},       std::pair {AwayMessage::lunch, "lunch"},
        std::pair {AwayMessage::custom, "custom"}, std::pair {AwayMessage::hidden, "hidden"},
    };
};

// The title of the preset editor's Message picker.
QString awayMessageTitle(AwayMessage message);
