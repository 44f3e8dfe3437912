#pragma once

#include "core/model/CommandItem.h"

// A saved command of that name, group and text; the rest as a new command has it.
inline CommandItem command(const QString& name, const QString& group,
                           const QString& text = QStringLiteral("show"))
{
    CommandItem c;
    c.name = name;
    c.group = group;
    c.text = text;
    return c;
}
