/*
 * Shows the arcade's current game and turns keys, pointer moves and clicks into calls on the
 * arcade. The arcade's framed and changed signals each ask for a repaint, and a repaint reads
 * score, phase and field afresh from the game, so no copy of them is kept here. Painting runs from
 * back to front: background, frame, scaled field, header, then the screen the phase calls for.
 * Painting and pointer input both rest on fieldRect, so a click reaches the spot of the field
 * drawn under it.
 */
#include "gui/games/GameBoard.h"

#include "core/games/CableSnake.h"
#include "core/games/FirewallDefender.h"
#include "core/games/GameArcade.h"
#include "core/games/PacketCatcher.h"
#include "core/games/PingPong.h"
#include "gui/games/GameArt.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <optional>

namespace {

// Both are in widget pixels. The header's height comes off the top in addition to the margin kept
// on all four sides.
constexpr double headerHeight = 34;
constexpr double margin = 18;

// Space, Return and Enter all give the same game key. Any other key outside the list gives
// nullopt, and the callers then send nothing to the arcade.
std::optional<GameKey> gameKey(int key)
{
    switch (key) {
    case Qt::Key_Left:
        return GameKey::left;
    case Qt::Key_Right:
        return GameKey::right;
    case Qt::Key_Up:
        return GameKey::up;
    case Qt::Key_Down:
        return GameKey::down;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return GameKey::space;
    default:
        return std::nullopt;
    }
}

// The row always has startLives circles, filled for lives left and hollow for the rest, so its
// length doesn't change as lives are lost.
QString livesText(int lives)
{
    QString text;
    for (int i = 0; i < PacketCatcher::startLives; ++i)
        text += i < lives ? QChar(0x25CF) : QChar(0x25CB);
    return text;
}

} // namespace

GameBoard::GameBoard(GameArcade& arcade, QWidget* parent)
    : QWidget(parent)
    , m_arcade(arcade)
{
    setObjectName(QStringLiteral("gameBoard"));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held, and pointTo would not follow a
    // free pointer.
    setMouseTracking(true);
    // Qt no longer clears the widget before a paint event, so paintEvent has to cover the whole
    // rectangle itself. It does so before it checks for a game.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_lights.start();
    connect(&arcade, &GameArcade::framed, this, qOverload<>(&QWidget::update));
    connect(&arcade, &GameArcade::changed, this, qOverload<>(&QWidget::update));
}

// Fits the field's proportions into the room under the header and centres it there. A widget of
// 836 by 570 leaves 800 by 500; a field of 400 by 200 units then becomes 800 by 400 pixels, with
// its top left corner at (18, 102).
QRectF GameBoard::fieldRect(const Game& game) const
{
    const QRectF room = QRectF(rect()).adjusted(margin, margin + headerHeight, -margin, -margin);
    const QSizeF field = game.field().scaled(room.size(), Qt::KeepAspectRatio);
    QRectF placed(QPointF(), field);
    placed.moveCenter(room.center());
    return placed;
}

// Undoes the shift and scale of paintEvent. With the corner at (18, 102) and 2 pixels to a unit,
// the pixel (118, 202) becomes (50, 50). Points beside the field are not clamped, so they can be
// negative or beyond its size.
QPointF GameBoard::toField(QPointF position) const
{
    const Game* game = m_arcade.current();
    if (!game)
        return {};
    const QRectF field = fieldRect(*game);
    const double scale = field.width() / game->field().width();
    return (position - field.topLeft()) / scale;
}

void GameBoard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    const Game* game = m_arcade.current();
    if (!game)
        return;
    const QRectF field = fieldRect(*game);

    QPainterPath frame;
    // The frame reaches 4 pixels past the field on each side, outside the clip set below, so the
    // game's drawing can't cover its rim.
    frame.addRoundedRect(field.adjusted(-4, -4, 4, 4), 10, 10);
    painter.fillPath(frame, GameArt::boardColour());
    painter.setPen(QPen(GameArt::lineColour(), 1.5));
    painter.drawPath(frame);

    // Clip, shift and scale hold for the field alone; without the restore the header and screens
    // would be scaled too. The clip comes before the shift because field is in widget pixels.
    painter.save();
    painter.setClipRect(field);
    painter.translate(field.topLeft());
    // One factor serves both axes, since fieldRect keeps the aspect ratio.
    const double scale = field.width() / game->field().width();
    painter.scale(scale, scale);
    GameArt::paintField(painter, *game, double(m_lights.elapsed()) / 1000.0);
    painter.restore();

    paintHeader(painter, *game, field);
    paintScreen(painter, *game, field);
}

void GameBoard::paintHeader(QPainter& painter, const Game& game, const QRectF& field)
{
    // The line follows the field's left edge and width. With the field at its highest, top at 52,
    // it runs from 12 to 46 and stays clear of the frame's edge at 48.
    const QRectF line(field.left(), field.top() - headerHeight - 6, field.width(), headerHeight);
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setWeight(QFont::DemiBold);
    painter.setFont(big);
    painter.setPen(GameArt::textColour());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, tr("Score %1").arg(game.score()));
    painter.setPen(GameArt::accent(game.id()));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, game.title());

    // A running score above the stored best is shown as the best at once, before the arcade's own
    // figure catches up.
    QString right = tr("Best %1").arg(std::max(m_arcade.best(game.id()), game.score()));
    if (const auto* packets = dynamic_cast<const PacketCatcher*>(&game))
        right = livesText(packets->lives()) + QStringLiteral("   ") + right;
    else if (const auto* firewall = dynamic_cast<const FirewallDefender*>(&game))
        right = tr("Wave %1").arg(firewall->wave()) + QStringLiteral("   ") + right;
    painter.setPen(GameArt::quietColour());
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, right);
}

// Chooses a heading and lines by phase, then dims the field and centres the block on it. A game in
// play and not paused returns before the dimming, with at most the notice between waves.
void GameBoard::paintScreen(QPainter& painter, const Game& game, const QRectF& field)
{
    QString heading;
    QStringList lines;
    switch (game.phase()) {
    case Game::Phase::ready:
        heading = game.title();
        lines << game.blurb() << game.controls();
        if (const int best = m_arcade.best(game.id()); best > 0)
            lines << tr("Your best: %1").arg(best);
        // The empty string makes a blank row. The hint has to stay last, because the loop below
        // gives the last line the quiet colour.
        lines << QString() << tr("Press Space or click to start · Esc for all games");
        break;
    case Game::Phase::playing:
        if (!m_arcade.paused()) {
            if (const auto* firewall = dynamic_cast<const FirewallDefender*>(&game);
                firewall && firewall->betweenWaves()) {
                painter.setPen(GameArt::textColour());
                QFont font = this->font();
                font.setPointSizeF(font.pointSizeF() * 1.6);
                font.setWeight(QFont::DemiBold);
                painter.setFont(font);
                painter.drawText(field, Qt::AlignCenter, tr("Wave %1 stopped").arg(firewall->wave()));
            }
            return;
        }
        heading = tr("Paused");
        lines << tr("Press Space or click to go on · Esc for all games");
        break;
    case Game::Phase::over: {
        heading = tr("Game Over");
        const int best = m_arcade.best(game.id());
        // The computer's text swaps the markers so that the winner's points come first: 3 against
        // 5 reads 5–3.
        if (const auto* pong = dynamic_cast<const PingPong*>(&game))
            lines << (pong->playerPoints() > pong->computerPoints() ? tr("You win %1–%2")
                                                                    : tr("The computer wins %2–%1"))
                         .arg(pong->playerPoints())
                         .arg(pong->computerPoints());
        lines << tr("Score %1").arg(game.score());
        // Equality counts, so the line also appears when the stored best already includes this
        // score. A score of 0 is never called a best.
        lines << (game.score() > 0 && game.score() >= best ? tr("A new best!") : tr("Best %1").arg(best));
        lines << QString() << tr("Press Space or click to play again · Esc for all games");
        break;
    }
    }

    painter.fillRect(field, QColor(8, 11, 20, 190));
    QFont title = font();
    title.setPointSizeF(title.pointSizeF() * 2.2);
    title.setWeight(QFont::Bold);
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF metrics(font());
    // Each line takes its own height and a gap of 4. With a title 40 high and four lines of 16,
    // the block is 40 + 12 + 80 = 132 and starts 66 above the centre.
    const double height = titleMetrics.height() + 12 + lines.size() * (metrics.height() + 4);
    double y = field.center().y() - height / 2;
    painter.setFont(title);
    painter.setPen(GameArt::accent(game.id()));
    painter.drawText(QRectF(field.left(), y, field.width(), titleMetrics.height()), Qt::AlignCenter, heading);
    y += titleMetrics.height() + 12;
    painter.setFont(font());
    for (int i = 0; i < lines.size(); ++i) {
        painter.setPen(i == lines.size() - 1 ? GameArt::quietColour() : GameArt::textColour());
        painter.drawText(QRectF(field.left(), y, field.width(), metrics.height()), Qt::AlignCenter, lines[i]);
        y += metrics.height() + 4;
    }
}

void GameBoard::keyPressEvent(QKeyEvent* event)
{
    // Every key is taken here, so none goes on to the window or further.
    event->accept();
    // Tested before the repeat check, so Escape leaves the game even when it arrives as a repeat.
    if (event->key() == Qt::Key_Escape) {
        m_arcade.leave();
        return;
    }
    // A held key counts as one press. Repeats can bring releases as well, which keyReleaseEvent
    // drops, so the arcade hears of a release only when the key really goes up.
    if (event->isAutoRepeat())
        return;
    if (const std::optional<GameKey> key = gameKey(event->key()))
        m_arcade.press(*key);
}

void GameBoard::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (event->isAutoRepeat())
        return;
    if (const std::optional<GameKey> key = gameKey(event->key()))
        m_arcade.release(*key);
}

void GameBoard::mouseMoveEvent(QMouseEvent* event)
{
    m_arcade.pointTo(toField(event->position()));
}

void GameBoard::mousePressEvent(QMouseEvent* event)
{
    // A press of any button brings the keys to the board; only the left one counts as a click in
    // the game.
    setFocus(Qt::MouseFocusReason);
    if (event->button() == Qt::LeftButton)
        m_arcade.click(toField(event->position()));
}
