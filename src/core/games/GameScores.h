#pragma once
#include "core/platform/SettingKeys.h"

#include <QString>
#include <QVariant>

class Defaults;

// The games' score store: one JSON object as text under "gamesScores", written as the games hand it
// over and read back whole by the next games window.
//
// Main thread. Nothing here is reported to the user: unreadable stored text reads as "{}" (and is left
// alone until the next valid save), and a save that is not a text of a JSON object below the limit is
// dropped.
class GameScores
{
public:
    static inline const QString& key = settingKeys::gamesScores.name;
    // A saved text must be shorter than this many UTF-8 bytes.
    static constexpr qsizetype byteLimit = 10000;

    explicit GameScores(Defaults& defaults);

    // The stored text when it parses as JSON (an object, or an array, which passes unchanged), else "{}".
    QString read() const;
    // Keeps `message` unchanged when it is text, below the limit and the text of a JSON object; false
    // when it was dropped.
    bool store(const QVariant& message);

private:
    Defaults& m_defaults;
};
