#pragma once

#include <QString>

// A server could not listen, or the servers model refused to start one. The message is shown to
// the user as it stands.
struct BindError
{
    QString message;

    bool operator==(const BindError&) const = default;
};
