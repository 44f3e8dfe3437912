#pragma once

#include "core/themes/TerminalColors.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class TerminalScreen;

// A terminal colour scheme. Everything else refers to a scheme by its name alone: a session keeps
// the name, and `named` turns it back into colours.
//
// Colours are 0xRRGGBB with the top byte 0. A plain value; main thread only where it reads the
// shared store.
struct Theme
{
    QString name;
    quint32 foreground = 0;
    quint32 background = 0;
    quint32 cursor = 0;
    quint32 selection = 0;
    // Normal colours 0-7, bright forms 8-15. Files may hold other lengths; `terminalColors` then
    // leaves the palette alone.
    QList<quint32> ansi;

    bool operator==(const Theme&) const = default;

    QJsonObject toJson() const;
    // Strict: every key present with the right type, or nothing.
    static std::optional<Theme> fromJson(const QJsonValue& value);

    // The 22 built-in schemes in menu order, made once.
    static const QList<Theme>& builtIns();
    // The first scheme of that name among the built-ins, then `custom` (the user's saved schemes);
    // the first built-in when none matches.
    static Theme named(const QString& name, const QList<Theme>& custom);

    // The colours a terminal screen and its view install for this scheme.
    TerminalColors terminalColors() const;
    // Installs the scheme into a terminal screen, which holds the colours its view draws with:
    // palette (only a 16-entry one; otherwise the screen keeps its own), default colours, cursor
    // and selection. The screen reports the change as damage of the whole screen.
    static void applyToTerminalView(const Theme& theme, TerminalScreen& screen);
};

size_t qHash(const Theme& theme, size_t seed = 0);
