#pragma once

#include <QRandomGenerator>
#include <QStringList>

#include <functional>

// A copy of `lines` with up to `maxEdits` random inserted, removed or changed lines: the second
// side of a random pair for the diff tests.
inline QStringList randomlyEdited(QStringList lines, QRandomGenerator& random, int maxEdits,
                                  const std::function<QString()>& newLine)
{
    for (int e = random.bounded(maxEdits); e > 0; --e) {
        const int at = random.bounded(int(lines.size()) + 1);
        switch (random.bounded(3)) {
        case 0:
            lines.insert(at, newLine());
            break;
        case 1:
            if (at < lines.size())
                lines.removeAt(at);
            break;
        default:
            if (at < lines.size())
                lines[at] += QStringLiteral(" y");
        }
    }
    return lines;
}
