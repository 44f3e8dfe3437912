/*
 * Builds the games window and turns it between two pages, the grid of cards and the board. Cards,
 * buttons and the board call the arcade, and its changed signal runs showState, which brings
 * pages, buttons and cards into line with it. The arcade's current game alone decides which page
 * is up. The window also tells the arcade when it gains or loses activation, plays the sounds the
 * arcade asks for and stores its geometry on closing.
 */
#include "gui/games/GamesView.h"

#include "core/games/GameArcade.h"
#include "core/platform/Defaults.h"
#include "core/platform/SoundEffects.h"
#include "gui/games/GameBoard.h"
#include "gui/games/GameCard.h"
#include "gui/games/GamesWindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QColor textColour(230, 236, 245);
const QColor quietColour(140, 152, 175);

// A speaker, with waves when on and struck through when off.
QIcon speakerIcon(bool on)
{
    // At a ratio of 2, 36 pixels make a drawing area of 18 by 18, the icon size set on the button.
    // The coordinates below are in those units.
    QPixmap pixmap(36, 36);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(textColour);
    QPainterPath body;
    body.moveTo(2, 7);
    body.lineTo(5.5, 7);
    body.lineTo(10, 3);
    body.lineTo(10, 15);
    body.lineTo(5.5, 11);
    body.lineTo(2, 11);
    body.closeSubpath();
    painter.drawPath(body);
    QPen pen(textColour, 1.4, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (on) {
        // Qt counts arcs in sixteenths of a degree. From -60 over 120 degrees, each wave opens to
        // the right of the speaker.
        painter.drawArc(QRectF(8, 5.5, 5, 7), -60 * 16, 120 * 16);
        painter.drawArc(QRectF(8, 3, 8, 12), -60 * 16, 120 * 16);
    } else {
        painter.drawLine(QPointF(12, 6.5), QPointF(17, 11.5));
        painter.drawLine(QPointF(17, 6.5), QPointF(12, 11.5));
    }
    return QIcon(pixmap);
}

// With no default case, compilers can warn when a new sound has no file here. A value outside the
// list gives an empty string.
QString soundFile(GameSound sound)
{
    switch (sound) {
    case GameSound::point:
        return QStringLiteral("qrc:/sounds/games-point.wav");
    case GameSound::hit:
        return QStringLiteral("qrc:/sounds/games-hit.wav");
    case GameSound::miss:
        return QStringLiteral("qrc:/sounds/games-miss.wav");
    case GameSound::over:
        return QStringLiteral("qrc:/sounds/games-over.wav");
    }
    return {};
}

} // namespace

GamesView::GamesView(Defaults& defaults, WaitScheduler& clock, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_defaults(defaults)
    , m_arcade(new GameArcade(defaults, clock, this))
{
    // Closing deletes the window, and its children, the arcade among them, go with it. It must
    // therefore be made with new, and pointers to it end with the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("gamesWindow"));
    QPalette colours = palette();
    colours.setColor(QPalette::Window, GamesWindow::background());
    colours.setColor(QPalette::WindowText, textColour);
    colours.setColor(QPalette::ButtonText, textColour);
    setPalette(colours);
    setAutoFillBackground(true);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(18, 12, 18, 0);
    m_back = new QPushButton(tr("‹ All Games"), this);
    m_back->setObjectName(QStringLiteral("gamesBack"));
    m_back->setFlat(true);
    // Neither button in the bar takes the focus, so clicking one doesn't pull the keys away from
    // the board or a card.
    m_back->setFocusPolicy(Qt::NoFocus);
    m_back->setCursor(Qt::PointingHandCursor);
    auto* heading = new QLabel(tr("Games for a break"), this);
    heading->setObjectName(QStringLiteral("gamesHeading"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.35);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    m_sound = new QPushButton(this);
    m_sound->setObjectName(QStringLiteral("gamesSound"));
    m_sound->setCheckable(true);
    m_sound->setFlat(true);
    m_sound->setFocusPolicy(Qt::NoFocus);
    m_sound->setCursor(Qt::PointingHandCursor);
    m_sound->setIconSize(QSize(18, 18));
    bar->addWidget(m_back);
    bar->addWidget(heading);
    bar->addStretch();
    bar->addWidget(m_sound);

    m_cardPage = new QWidget(this);
    auto* grid = new QGridLayout(m_cardPage);
    grid->setContentsMargins(18, 10, 18, 18);
    grid->setSpacing(16);
    const QList<Game*> games = m_arcade->games();
    for (int i = 0; i < games.size(); ++i) {
        Game* game = games[i];
        auto* card = new GameCard(*m_arcade, *game, m_cardPage);
        // Cards are looked up by game ID from here on, so the IDs must differ from one another.
        m_cards.insert(game->id(), card);
        // Two cards to a row: the fifth game, i = 4, goes to row 2, column 0.
        grid->addWidget(card, i / 2, i % 2);
        connect(card, &GameCard::clicked, this, [this, id = game->id()] {
            m_arcade->choose(id);
            focusGame();
        });
    }
    // Arrows move between the cards as in a grid.
    for (int i = 0; i < games.size(); ++i) {
        GameCard* card = m_cards.value(games[i]->id());
        const auto at = [&](int index) {
            return index >= 0 && index < games.size() ? m_cards.value(games[index]->id()) : nullptr;
        };
        // Odd indexes are the right column. Card 1 has card 0 to its left, nothing to its right,
        // at(-1) and so nothing above, and card 3 below if there is one. The column test keeps
        // Right from running on into the next row.
        card->setNeighbours(i % 2 ? at(i - 1) : nullptr, i % 2 ? nullptr : at(i + 1), at(i - 2), at(i + 2));
    }

    m_board = new GameBoard(*m_arcade, this);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(m_cardPage);
    m_pages->addWidget(m_board);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_pages, 1);

    connect(m_back, &QPushButton::clicked, this, [this] {
        m_arcade->leave();
        focusGame();
    });
    connect(m_sound, &QPushButton::toggled, m_arcade, &GameArcade::setSoundOn);
    connect(m_arcade, &GameArcade::changed, this, &GamesView::showState);
    connect(m_arcade, &GameArcade::sound, this, &GamesView::playSound);
    // Nothing has been signalled yet, so this first call gives the sound button its text and icon
    // and picks the opening page.
    showState();
}

GamesView::~GamesView() = default;

// Can run at any change in the arcade, and repeated calls do no harm: everything is set from the
// arcade's present state.
void GamesView::showState()
{
    Game* current = m_arcade->current();
    // Remembered after the game is left, so that focusGame can go back to its card.
    if (current)
        m_lastGame = current->id();
    QWidget* page = current ? static_cast<QWidget*>(m_board) : m_cardPage;
    // Focus moves only when the page turns; a change such as the sound setting leaves it where the
    // player put it. The page is switched first, so the focus goes to a widget in view.
    const bool turned = m_pages->currentWidget() != page;
    m_pages->setCurrentWidget(page);
    if (turned)
        focusGame();
    m_back->setVisible(current);
    const bool on = m_arcade->soundOn();
    // If this alters the button, toggled calls setSoundOn, but with the value just read from the
    // arcade, so the setting doesn't flip back.
    m_sound->setChecked(on);
    m_sound->setText(on ? tr("Sound On") : tr("Sound Off"));
    m_sound->setIcon(speakerIcon(on));
    m_sound->setToolTip(on ? tr("Turn game sounds off") : tr("Turn game sounds on"));
    // The cards don't listen to the arcade themselves; without this a new best score could stay
    // unseen on them.
    for (GameCard* card : std::as_const(m_cards))
        card->update();
    m_board->update();
}

// Gives the keys to the board while a game is chosen, otherwise to the card of the last game. When
// m_lastGame matches no card, the first game's card gets them, so the arcade must hold at least
// one game.
void GamesView::focusGame()
{
    if (m_arcade->current()) {
        m_board->setFocus(Qt::OtherFocusReason);
        return;
    }
    GameCard* card = m_cards.value(m_lastGame);
    if (!card)
        card = m_cards.value(m_arcade->games().first()->id());
    card->setFocus(Qt::OtherFocusReason);
}

void GamesView::playSound(GameSound sound)
{
    // A reference into m_effects, so an effect made at the first play is stored there and used
    // again for the same sound.
    QObject*& effect = m_effects[sound];
    if (!effect)
        effect = makeSoundEffect(QUrl(soundFile(sound)), this);
    playSoundEffect(effect);
}

// Activation events are passed on to QWidget after the arcade has been told. ShortcutOverride ends
// here: once it is accepted, Qt delivers the key as an ordinary press to the widget with the
// focus, which is how keys reach the board and cards.
bool GamesView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        m_arcade->setActive(true);
        break;
    case QEvent::WindowDeactivate:
        m_arcade->setActive(false);
        break;
    case QEvent::ShortcutOverride:
        // Claimed here, so that no shortcut acts while this window has the keys.
        event->accept();
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

// Runs while the window still exists, so saveGeometry can read its frame. The arcade is made
// inactive here directly, without relying on a deactivation event during closing.
void GamesView::closeEvent(QCloseEvent* event)
{
    m_arcade->setActive(false);
    m_defaults.set(GamesWindow::frameKey, saveGeometry());
    QWidget::closeEvent(event);
}
