#pragma once

#include "core/model/CommandItem.h"

#include <QUuid>

#include <optional>

// A request to fill in a command's blanks before it is sent; the placeholder form is shown while
// the application model holds one.
struct TemplateRequest
{
    QUuid id = QUuid::createUuid();
    CommandItem command;
    // Send to every connected tab (true), to the current one (false), or as the switch says (absent).
    std::optional<bool> toAll;

    bool operator==(const TemplateRequest&) const = default;
};
