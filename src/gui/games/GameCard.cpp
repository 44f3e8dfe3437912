/*
 * Draws one game as a button: a rounded card with a still picture, title, best score and a line
 * about the game. Opening the game is left to whoever connects to clicked; the card only emits it.
 * Arcade and game are held by reference and read at each paint, so both must outlive the card, and
 * a new best shows only after another update. Hover, press and focus change nothing but the
 * drawing.
 */
#include "gui/games/GameCard.h"

#include "core/games/GameArcade.h"
#include "gui/games/GameArt.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

GameCard::GameCard(const GameArcade& arcade, const Game& game, QWidget* parent)
    : QAbstractButton(parent)
    , m_arcade(arcade)
    , m_game(game)
{
    setObjectName(QStringLiteral("game-") + game.id());
    setText(game.title());
    setAccessibleName(game.title());
    setAccessibleDescription(game.blurb());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Null means there is no card on that side, and the arrow then moves nothing. The card doesn't own
// its neighbours, so they must stay alive while it can receive keys.
void GameCard::setNeighbours(QWidget* left, QWidget* right, QWidget* up, QWidget* down)
{
    m_left = left;
    m_right = right;
    m_up = up;
    m_down = down;
}

QSize GameCard::sizeHint() const
{
    return {420, 250};
}

QSize GameCard::minimumSizeHint() const
{
    return {280, 170};
}

// The arrows follow the neighbours given above instead of QAbstractButton's own search for the
// next button. Space goes to the base class, which clicks when the key is released.
void GameCard::keyPressEvent(QKeyEvent* event)
{
    QWidget* next = nullptr;
    switch (event->key()) {
    case Qt::Key_Left:
        next = m_left;
        break;
    case Qt::Key_Right:
        next = m_right;
        break;
    case Qt::Key_Up:
        next = m_up;
        break;
    case Qt::Key_Down:
        next = m_down;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Holding Return clicks once; its repeats end here without reaching the base class.
        if (!event->isAutoRepeat())
            click();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
        return;
    }
    if (next)
        next->setFocus(Qt::TabFocusReason);
}

void GameCard::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void GameCard::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void GameCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = GameArt::accent(m_game.id());
    // The focus pen is 2.5 wide and so reaches 1.25 beyond its path; the inset of 1.5 keeps it
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath outline;
    outline.addRoundedRect(card, 14, 14);
    // Pressed wins over hovered, as the pointer is usually over the card while it is held down.
    painter.fillPath(outline,
                     isDown()        ? GameArt::fieldColour().darker(115)
                         : m_hovered ? GameArt::fieldColour().lighter(125)
                                     : GameArt::fieldColour());
    const bool focused = hasFocus();
    painter.setPen(QPen(focused ? accent : GameArt::lineColour(), focused ? 2.5 : 1));
    painter.drawPath(outline);

    // The picture above, the words below.
    const double textHeight = std::min(70.0, card.height() * 0.4);
    // The words get 70 pixels, or 40 percent of a card lower than 175. At 150 high they get 60,
    // and the picture 150 - 14 - 60 = 76.
    const QRectF picture = card.adjusted(14, 14, -14, -textHeight);
    // The rounded clip must be gone before the words are drawn, since they lie below it and would
    // be cut away.
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(picture, 10, 10);
    painter.setClipPath(clip);
    painter.fillRect(picture, GameArt::boardColour());
    GameArt::paintPreview(painter, m_game.id(), picture);
    painter.restore();

    // Starts 8 below the picture and ends 8 above the card's edge, hence the 16 taken from
    // textHeight.
    const QRectF words = QRectF(card.left() + 18, picture.bottom() + 8, card.width() - 36, textHeight - 16);
    QFont titleFont = font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setWeight(QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(GameArt::textColour());
    const QFontMetricsF titleMetrics(titleFont);
    painter.drawText(QRectF(words.left(), words.top(), words.width(), titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_game.title());

    const int best = m_arcade.best(m_game.id());
    const QString bestText = best > 0 ? tr("Best %1").arg(best) : tr("Not played yet");
    painter.setFont(font());
    painter.setPen(best > 0 ? accent : GameArt::quietColour());
    // Shares the title's row, aligned to the opposite end.
    painter.drawText(QRectF(words.left(), words.top(), words.width(), titleMetrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, bestText);

    painter.setPen(GameArt::quietColour());
    const QRectF blurb(words.left(), words.top() + titleMetrics.height() + 4, words.width(),
                       words.height() - titleMetrics.height() - 4);
    // Measured with the plain font, which the painter has been set back to; the title's larger
    // metrics would shorten the line too early.
    const QFontMetricsF metrics(font());
    painter.drawText(blurb, Qt::AlignLeft | Qt::AlignTop,
                     metrics.elidedText(m_game.blurb(), Qt::ElideRight, blurb.width()));
}
