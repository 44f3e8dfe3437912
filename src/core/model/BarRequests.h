#pragma once

#include "core/model/BarButton.h"
#include "core/model/CommandItem.h"

#include <QString>
#include <QUuid>

#include <optional>

// Pending requests of the bar user interface, published by the application model while their
// sheet is open.

// Name a new bar, or rename one.
struct BarNaming
{
    QUuid id = QUuid::createUuid();
    // Absent: a new bar is to be created.
    std::optional<QUuid> barID;
    // Empty for a new bar, the current name for a rename.
    QString name;
    // A saved command to put on the new bar once it exists.
    std::optional<CommandItem> addCommand;

    bool operator==(const BarNaming&) const = default;
};

// Edit one button on a working copy.
struct ButtonEdit
{
    QUuid id = QUuid::createUuid();
    QUuid barID;
    BarButton button;
    // Added rather than edited.
    bool isNew = false;

    bool operator==(const ButtonEdit&) const = default;
};
