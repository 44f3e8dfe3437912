/*
 * Runs the snake game on a grid of cells. Key presses only queue turns; advance turns elapsed time
 * into moves, and each move takes one turn, tests the new head cell and then grows the cable,
 * shifts it or ends the round. The body is kept head first, and newPort must run after it is up to
 * date, or the port could land on the cable.
 */
#include "core/games/CableSnake.h"

#include <algorithm>

void CableSnake::reset()
{
    m_body.clear();
    // The head starts at (11, 11) with the other cells at x 10 and 9, so the cable lies behind a
    // head that moves right.
    const QPoint head(columns / 4 + startLength, rows / 2);
    for (int i = 0; i < startLength; ++i)
        m_body.append(head - QPoint(i, 0));
    m_heading = {1, 0};
    m_turns.clear();
    m_untilMove = firstTick;
    newPort();
}

double CableSnake::tick() const
{
    // Each added cell takes 4 ms off: 0.14 s at 3 cells, 0.1 s at 13, and the lower limit from 22
    // cells on.
    return std::max(firstTick - 0.004 * (m_body.size() - startLength), fastestTick);
}

void CableSnake::placePort(QPoint cell)
{
    m_port = cell;
}

void CableSnake::newPort()
{
    QList<QPoint> free;
    free.reserve(columns * rows);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (!m_body.contains(QPoint(x, y)))
                free.append(QPoint(x, y));
    if (free.isEmpty()) {
        // The whole grid is cable: nothing left to plug into.
        finish();
        return;
    }
    m_port = free[below(int(free.size()))];
}

void CableSnake::press(GameKey key)
{
    QPoint turn;
    switch (key) {
    case GameKey::left:
        turn = {-1, 0};
        break;
    case GameKey::right:
        turn = {1, 0};
        break;
    case GameKey::up:
        turn = {0, -1};
        break;
    case GameKey::down:
        turn = {0, 1};
        break;
    case GameKey::space:
        return;
    }
    // A turn back onto the cable, or the same way again, is no turn.
    const QPoint last = m_turns.isEmpty() ? m_heading : m_turns.last();
    // Compared with the last queued turn, not the heading: while moving right, up and then left
    // are both accepted, though left alone is refused. A press is dropped while two turns wait.
    if (turn == last || turn == -last || m_turns.size() >= 2)
        return;
    m_turns.append(turn);
}

void CableSnake::advance(double seconds)
{
    m_untilMove -= seconds;
    while (m_untilMove <= 0 && phase() == Phase::playing) {
        move();
        // Added rather than assigned, so time overshot counts toward the next move and a long
        // frame makes several. tick() is read after the move and so sees the new length.
        m_untilMove += tick();
    }
}

void CableSnake::move()
{
    if (!m_turns.isEmpty())
        m_heading = m_turns.takeFirst();
    const QPoint head = m_body.first() + m_heading;
    const bool eats = head == m_port;
    if (head.x() < 0 || head.y() < 0 || head.x() >= columns || head.y() >= rows) {
        finish();
        return;
    }
    // The tail moves out of the way this tick unless the cable grows.
    const qsizetype checked = eats ? m_body.size() : m_body.size() - 1;
    for (qsizetype i = 0; i < checked; ++i) {
        if (m_body[i] == head) {
            finish();
            return;
        }
    }
    m_body.prepend(head);
    if (eats) {
        addScore(1);
        play(GameSound::point);
        newPort();
    } else {
        m_body.removeLast();
    }
}
