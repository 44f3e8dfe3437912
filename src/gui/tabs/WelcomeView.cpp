/*
 * Builds a scrolling page of clickable cards and turns clicks, menus, drags and drops on them into
 * calls on the session library, the tabs and the sheet requests. The constructor makes the header,
 * the action cards and an empty grid once; rebuild() then fills the grid from the library, and
 * layOutCards() spreads the cards over as many columns as the viewport allows. Card handlers leave
 * the grid alone: they change the library, whose signals lead back to rebuild(). Both kinds of
 * card share the painting and hover state of WelcomeCard, which leaves a margin for its shadow
 * that the layouts here must allow for.
 */
#include "gui/tabs/WelcomeView.h"

#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionOptions.h"
#include "core/model/SessionPaths.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/ReorderDrop.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/window/ProtocolBadge.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Pixels a card keeps free between its widget edge and its visible surface: the full 4 at the
// left, right and bottom, and half of it at the top, as the shadow falls downwards. Margins and
// spacings below add or subtract it so that they measure from visible surface to visible surface.
constexpr int shadowRoom = 4;

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Session names are free text; without this, QLabel would guess the format and could render a
    // name with tags in it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    // Presses and hovering must reach the card under the label, or clicking the text would do
    // nothing.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

void setColour(QWidget* widget, const QColor& colour)
{
    // Works on a copy of the palette, so the other roles stay as they were.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QColor secondaryColor(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

// A column at most `width` wide that takes the room it is given up to that (centred by its parent).
class BoundedColumn : public QWidget
{
public:
    BoundedColumn(int width, QWidget* parent)
        : QWidget(parent)
        , m_width(width)
    {
        setMaximumWidth(width);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    // An aligned layout item gets no more than its size hint, so the hint asks for the full width;
    // the hint of the contents would leave the column narrower than the room it has.
    QSize sizeHint() const override { return {m_width, QWidget::sizeHint().height()}; }

private:
    int m_width;
};

// The page behind the cards: the window colour at the top into the darker under-page colour.
class GradientPage : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The gradient spans the whole page, not the visible part, so it scrolls along with the
        // cards.
        QLinearGradient gradient(0, 0, 0, height());
        const QColor top = palette().color(QPalette::Window);
        gradient.setColorAt(0, top);
        // A factor of 112 divides the brightness by 1.12: a white window colour ends at a grey of
        // about 228.
        gradient.setColorAt(1, top.darker(112));
        painter.fillRect(rect(), gradient);
    }
};

} // namespace

// --- Cards

WelcomeCard::WelcomeCard(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A click does not take the focus, so the focus ring painted below marks a card reached by the
    // Tab key.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void WelcomeCard::enterEvent(QEnterEvent* event)
{
    // paintEvent() reads this flag, here and in RecentCard, so each change of it needs an
    // update().
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WelcomeCard::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WelcomeCard::paintEvent(QPaintEvent*)
{
    // Paints from back to front: shadow, fill, border, focus ring. The title and other texts are
    // child labels, so the button's own text is not drawn here.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A card of 200 by 80 gets a surface of 192 by 74 that starts at (4, 2).
    const QRectF surface = QRectF(rect()).adjusted(shadowRoom, shadowRoom / 2.0, -shadowRoom, -shadowRoom);
    const double radius = 12;
    // The shadow: black, 2 points down, softened over a few rings.
    const double shadowOpacity = m_hovering ? 0.12 : 0.05;
    const int rings = m_hovering ? 4 : 2;
    // Goes from the largest ring to the smallest. Each one fills its whole rounded rectangle, so
    // the fills pile up towards the card: under the pointer four fills of 0.03 overlap near the
    // surface, while only the first reaches the outer edge.
    for (int i = rings; i >= 1; --i) {
        QPainterPath ring;
        ring.addRoundedRect(surface.translated(0, 2).adjusted(-i * 0.75, -i * 0.5, i * 0.75, i * 0.75),
                            radius + i, radius + i);
        painter.fillPath(ring, QColor::fromRgbF(0, 0, 0, float(shadowOpacity / rings)));
    }
    QPainterPath path;
    path.addRoundedRect(surface, radius, radius);
    QColor fill = palette().color(QPalette::Base);
    // At rest a quarter of the page gradient shows through; under the pointer the card turns
    // opaque.
    fill.setAlphaF(m_hovering ? 1.0f : 0.75f);
    painter.fillPath(path, fill);
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(m_hovering ? 0.16f : 0.08f);
    painter.setPen(QPen(border, 1));
    // The pen is centred on its path, so half a pixel of inset puts a one-pixel line fully inside
    // the fill, and the smaller radius keeps its corners parallel to the edge. The focus ring does
    // the same with a two-pixel pen and an inset of 1.
    painter.drawRoundedRect(surface.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(surface.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    }
}

namespace {

WelcomeCard* makeActionCard(const QString& icon, const QColor& tint, const QString& title,
                            const QString& detail, const QString& shortcut, QWidget* parent)
{
    auto* card = new WelcomeCard(parent);
    // Not painted, but it names the button for assistive tools; the label further down shows the
    // title.
    card->setText(title);
    card->setToolTip(QStringLiteral("%1 — %2 (%3)").arg(title, detail, shortcut));
    auto* column = new QVBoxLayout(card);
    // Comes to 20 at the sides and bottom and 18 at the top, which puts the contents 16 pixels
    // inside the visible surface all round.
    column->setContentsMargins(16 + shadowRoom, 16 + shadowRoom / 2, 16 + shadowRoom, 16 + shadowRoom);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    auto* badge = new ProtocolBadge(icon, tint, 34, card);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    top->addWidget(badge, 0, Qt::AlignVCenter);
    top->addStretch(1);
    QFont keyFont = sizedFont(QApplication::font(), 11, QFont::Medium);
    auto* key = textLabel(shortcut, keyFont, card);
    key->setObjectName(QStringLiteral("shortcutText"));
    setColour(key, tertiaryColor(card->palette()));
    top->addWidget(key, 0, Qt::AlignVCenter);
    column->addLayout(top);
    column->addWidget(textLabel(title, sizedFont(QApplication::font(), 14, QFont::DemiBold), card));
    auto* detailLabel = textLabel(detail, sizedFont(QApplication::font(), 12), card);
    setColour(detailLabel, secondaryColor(card->palette()));
    column->addWidget(detailLabel);
    // Together with the equal stretch in the action row this lets the cards share its width
    // evenly.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return card;
}

} // namespace

RecentCard::RecentCard(const Session& session, bool recentMode, QWidget* parent)
    : WelcomeCard(parent)
    , m_session(session)
{
    // rebuild() passes the same string to the card's ReorderDrop, so the two must keep the same
    // form.
    setObjectName(QStringLiteral("recent-") + session.id.toString(QUuid::WithoutBraces).toUpper());
    setText(session.name);
    setToolTip(plainToolTip(tr("Connect to %1 (%2)").arg(session.name, displayName(session.proto))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12 + shadowRoom, 12 + shadowRoom / 2, 12 + shadowRoom, 12 + shadowRoom);
    row->setSpacing(12);
    auto* badge = new ProtocolBadge(ProtocolBadge::symbolName(session.proto),
                                    ProtocolBadge::tint(session.proto), 30, this);
    // As with the labels, a press on the badge has to land on the card.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = textLabel(session.name, sizedFont(QApplication::font(), 13, QFont::DemiBold), this);
    name->setObjectName(QStringLiteral("cardName"));
    // Ignored takes the text's length out of the layout: a long name is cut off at the card's edge
    // instead of widening its column. The address is treated the same way.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* address = textLabel(addressLine(session), monospacedFont(QApplication::font(), 11), this);
    address->setObjectName(QStringLiteral("cardAddress"));
    address->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setColour(address, secondaryColor(palette()));
    texts->addWidget(name);
    texts->addWidget(address);
    row->addLayout(texts, 1);
    // Room for the arrow, drawn while the pointer is over the card.
    row->addSpacing(16);

    // Saved mode has no recent entry to remove, so m_remove stays null there and its users must
    // check it.
    if (recentMode) {
        m_remove = new QToolButton(this);
        m_remove->setObjectName(QStringLiteral("removeRecentButton"));
        m_remove->setAutoRaise(true);
        m_remove->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), secondaryColor(palette())));
        m_remove->setIconSize(QSize(14, 14));
        // The icon plus 6 pixels on each side, for a target of 26 by 26.
        m_remove->setFixedSize(14 + 12, 14 + 12);
        // Tabbing goes from card to card without stopping at these buttons.
        m_remove->setFocusPolicy(Qt::NoFocus);
        // Without a cursor of its own the button would inherit the pointing hand of the card.
        m_remove->setCursor(Qt::ArrowCursor);
        m_remove->setToolTip(tr("Remove from Recent (the saved session stays)"));
        // The card only reports the wish; the page takes the session off the recent list, using
        // the id it noted in rebuild().
        connect(m_remove, &QToolButton::clicked, this, &RecentCard::removeRequested);
    }
}

QString RecentCard::dragText(const QUuid& id)
{
    // dropOnCard() reads this form back and skips the seven characters of the prefix, so a change
    // here needs one there.
    return QStringLiteral("recent:") + id.toString(QUuid::WithoutBraces).toUpper();
}

void RecentCard::resizeEvent(QResizeEvent* event)
{
    WelcomeCard::resizeEvent(event);
    // The button is in no layout and is placed by hand in the top right corner of the visible
    // surface: on a card 250 wide it starts at x = 250 - 4 - 26 = 220. Raising it keeps it above
    // the labels it may overlap.
    if (m_remove) {
        m_remove->move(width() - shadowRoom - m_remove->width(), shadowRoom / 2);
        m_remove->raise();
    }
}

void RecentCard::paintEvent(QPaintEvent* event)
{
    // The surface has to come first, since its fill would cover the arrow.
    WelcomeCard::paintEvent(event);
    if (!m_hovering)
        return;
    QPainter painter(this);
    const QPixmap arrow
        = symbolPixmap(QStringLiteral("arrow.right"), 11, tertiaryColor(palette()), devicePixelRatioF());
    // The arrow ends where the contents' right margin begins, inside the spacing the constructor
    // left free: on a card 250 wide it covers 223 to 234.
    const int right = width() - shadowRoom - 12;
    // Centred on the visible surface, not on the widget: at a height of 60 the surface runs from 2
    // to 56, and the arrow from 23.5 to 34.5 shares its middle at 29.
    painter.drawPixmap(QPointF(right - 11, (height() - shadowRoom - 11 + shadowRoom / 2.0) / 2.0), arrow);
}

void RecentCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Only notes where a drag might begin; the base class still gets the press and makes a
        // click of it if no drag follows. The flag outlives the release, which is why
        // mouseMoveEvent() also checks that the button is down.
        m_pressed = true;
        m_pressPosition = event->position().toPoint();
    }
    WelcomeCard::mousePressEvent(event);
}

void RecentCard::mouseMoveEvent(QMouseEvent* event)
{
    // The distance is the sum of both directions: 6 to the right and 5 down count as 11, enough
    // where the platform's limit is 10. Below it the move is left to the button.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPosition).manhattanLength()
            < QApplication::startDragDistance()) {
        WelcomeCard::mouseMoveEvent(event);
        return;
    }
    // One press starts at most one drag.
    m_pressed = false;
    // The press became a drag, not a click.
    setDown(false);
    auto* mime = new QMimeData;
    mime->setText(dragText(m_session.id));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    // Keeps the picture under the pointer at the spot where the card was held.
    drag->setHotSpot(event->position().toPoint());
    // Returns only once the drag has ended. The result is not needed, as the reordering is done by
    // the handler of the card that receives the drop.
    drag->exec(Qt::MoveAction);
}

void RecentCard::contextMenuEvent(QContextMenuEvent* event)
{
    // Global coordinates, because the page opens the menu as a popup of its own. The card does not
    // know which entries apply.
    Q_EMIT contextMenuRequested(event->globalPos());
}

// --- The page

WelcomeView::WelcomeView(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs,
                         SheetRequests& sheets, QWidget* parent)
    : QScrollArea(parent)
    , m_defaults(defaults)
    , m_library(library)
    , m_tabs(tabs)
    , m_sheets(sheets)
{
    setObjectName(QStringLiteral("welcomePage"));
    setFrameShape(QFrame::NoFrame);
    // Lets the page follow the viewport's width; the columns adapt to it, so no horizontal scroll
    // bar is needed.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    m_page = new GradientPage(this);
    auto* column = new QVBoxLayout(m_page);
    // layOutCards() subtracts the two side margins as 80; change them together. The bottom gap is
    // added as spacing at the end of the column.
    column->setContentsMargins(40, 50, 40, 0);
    column->setSpacing(34);

    // The header.
    auto* header = new QWidget(m_page);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(12);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("appIcon"));
    icon->setPixmap(QIcon(QStringLiteral(":/icons/vornhelm.svg")).pixmap(96, 96));
    icon->setFixedSize(96, 96);
    icon->setScaledContents(true);
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.25f));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 6);
    icon->setGraphicsEffect(shadow);
    headerColumn->addWidget(icon, 0, Qt::AlignHCenter);
    auto* name
        = textLabel(QStringLiteral("Vornhelm"), sizedFont(QApplication::font(), 34, QFont::Bold), header);
    name->setObjectName(QStringLiteral("productName"));
    headerColumn->addWidget(name, 0, Qt::AlignHCenter);
    auto* kinds = textLabel(tr("SSH · Telnet · Serial · Remote Desktop"),
                            sizedFont(QApplication::font(), 13, QFont::Medium), header);
    kinds->setObjectName(QStringLiteral("kindsLine"));
    setColour(kinds, secondaryColor(palette()));
    headerColumn->addWidget(kinds, 0, Qt::AlignHCenter);
    column->addWidget(header);

    // The action cards.
    auto* actions = new BoundedColumn(rowWidth, m_page);
    actions->setObjectName(QStringLiteral("actionRow"));
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    // Two neighbours each bring 4 pixels of shadow room, so a spacing of 6 shows as a gap of 14.
    actionRow->setSpacing(14 - 2 * shadowRoom);
    const auto key
        = [](KeyShortcut shortcut) { return keySequence(shortcut).toString(QKeySequence::NativeText); };
    WelcomeCard* quick
        = makeActionCard(QStringLiteral("bolt.fill"), QColor(255, 149, 0), tr("Quick Connect"),
                         tr("Connect without saving"), key(KeyShortcut::quickConnect), actions);
    quick->setObjectName(QStringLiteral("quickConnectCard"));
    connect(quick, &QAbstractButton::clicked, this, [this] { m_sheets.setShowQuickConnect(true); });
    WelcomeCard* add = makeActionCard(QStringLiteral("plus.rectangle.on.folder.fill"), QColor(0, 122, 255),
                                      tr("New Session"), tr("Save host, login & ciphers"),
                                      key(KeyShortcut::newSession), actions);
    add->setObjectName(QStringLiteral("newSessionCard"));
    // The session is made at the click, not along with the page, so it is built from the defaults
    // as they stand then.
    connect(add, &QAbstractButton::clicked, this,
            [this] { m_sheets.setEditingSession(Session(m_defaults)); });
    WelcomeCard* local
        = makeActionCard(QStringLiteral("terminal.fill"), QColor(142, 142, 147), tr("Local Shell"),
                         tr("Open a shell on this computer"), key(KeyShortcut::newLocalShellTab), actions);
    local->setObjectName(QStringLiteral("localShellCard"));
    connect(local, &QAbstractButton::clicked, this, [this] {
        // Never saved, so never among the recents.
        Session session(m_defaults);
        session.name = tr("Local Shell");
        session.proto = ConnProtocol::local;
        m_tabs.openSession(session, std::nullopt, false);
    });
    // rebuild() finds the first two by position to enable or disable them, so the order is fixed.
    m_actions = {quick, add, local};
    for (WelcomeCard* card : m_actions)
        actionRow->addWidget(card, 1);
    column->addWidget(actions, 0, Qt::AlignHCenter);

    // The session section.
    m_section = new BoundedColumn(rowWidth, m_page);
    m_section->setObjectName(QStringLiteral("sessionSection"));
    auto* section = new QVBoxLayout(m_section);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(12 - shadowRoom);
    auto* titleRow = new QHBoxLayout;
    // Lines the title and the Clear Recent button up with the visible edges of the cards.
    titleRow->setContentsMargins(shadowRoom, 0, shadowRoom, 0);
    QFont titleFont = sizedFont(QApplication::font(), 11, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    // Stays empty until rebuild() knows which list is shown.
    m_sectionTitle = textLabel(QString(), titleFont, m_section);
    m_sectionTitle->setObjectName(QStringLiteral("sectionTitle"));
    setColour(m_sectionTitle, secondaryColor(palette()));
    titleRow->addWidget(m_sectionTitle);
    titleRow->addStretch(1);
    m_clearRecent = new QToolButton(m_section);
    m_clearRecent->setObjectName(QStringLiteral("clearRecentButton"));
    m_clearRecent->setAutoRaise(true);
    m_clearRecent->setCursor(Qt::PointingHandCursor);
    m_clearRecent->setText(tr("Clear Recent"));
    m_clearRecent->setToolTip(tr("Empty the recent list (your saved sessions stay)"));
    m_clearRecent->setFont(sizedFont(QApplication::font(), 10));
    QPalette link = m_clearRecent->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    m_clearRecent->setPalette(link);
    // With no recents left, the next rebuild() falls back to the saved sessions and hides this
    // button.
    connect(m_clearRecent, &QToolButton::clicked, this, [this] { m_library.setRecentIDs({}); });
    titleRow->addWidget(m_clearRecent);
    section->addLayout(titleRow);
    m_grid = new QWidget(m_section);
    m_grid->setObjectName(QStringLiteral("sessionGrid"));
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    // Both spacings show as a gap of 12: across it is 4 + 4 + 4, and down it is 4 of bottom room,
    // 6 of spacing and 2 of top room.
    m_gridLayout->setHorizontalSpacing(cardSpacing - 2 * shadowRoom);
    m_gridLayout->setVerticalSpacing(cardSpacing - shadowRoom - shadowRoom / 2);
    section->addWidget(m_grid);
    column->addWidget(m_section, 0, Qt::AlignHCenter);
    // Takes the spare height of a tall window, which keeps the content at the top; the 30 pixels
    // after it remain even when the page has to scroll.
    column->addStretch(1);
    column->addSpacing(30);

    setWidget(m_page);

    // The signals only report later changes, so the first filling is a direct call, made once all
    // the widgets it touches exist. Sheet changes count too, as they decide which action cards are
    // enabled.
    connect(&m_library, &SessionLibrary::sessionsChanged, this, &WelcomeView::rebuild);
    connect(&m_library, &SessionLibrary::recentIDsChanged, this, &WelcomeView::rebuild);
    connect(&m_sheets, &SheetRequests::sheetsChanged, this, &WelcomeView::rebuild);
    rebuild();
}

QString WelcomeView::sectionTitle() const
{
    // isHidden() tells whether rebuild() hid the section; isVisible() would also be false while
    // the window itself is not shown.
    return m_section->isHidden() ? QString() : m_sectionTitle->text();
}

int WelcomeView::columnsFor(int width)
{
    // Columns have one gap fewer than their number, so one spacing is added before dividing: 472
    // gives 484 / 242 = 2, and 471 gives 1. A width too small for even one column still gets one.
    return std::max(1, (width + cardSpacing) / (minColumnWidth + cardSpacing));
}

bool WelcomeView::dropOnCard(SessionLibrary& library, bool recentMode, const QUuid& target,
                             const QStringList& texts, bool after)
{
    // Saved sessions shown for want of recents have no recent order to change.
    if (!recentMode)
        return false;
    for (const QString& text : texts) {
        if (!text.startsWith(QLatin1String("recent:")))
            continue;
        // Written in upper case; read in any case.
        const QUuid id = QUuid::fromString(QStringView(text).mid(7));
        // A malformed id reads as null and ends the search; later texts are not tried.
        if (id.isNull())
            return false;
        library.moveRecent(id, target, after);
        return true;
    }
    return false;
}

void WelcomeView::openCardSession(const QUuid& id)
{
    // Looks the session up at the time of the click, so the library's current version is opened,
    // and an id that is no longer there does nothing.
    for (const Session& session : m_library.sessions())
        if (session.id == id) {
            m_tabs.openSession(session, std::nullopt, false);
            return;
        }
}

QMenu* WelcomeView::makeCardMenu(RecentCard& card, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The entries keep the id, not the card: a rebuild may replace the card while the menu is
    // open.
    const QUuid id = card.sessionID();
    menu->addAction(tr("Connect"), this, [this, id] { openCardSession(id); });
    if (m_recentMode)
        menu->addAction(tr("Remove from Recent"), this, [this, id] { m_library.removeRecent(id); });
    return menu;
}

void WelcomeView::rebuild()
{
    m_actions[0]->setEnabled(m_sheets.hasSheet(SheetKind::quickConnect));
    m_actions[1]->setEnabled(m_sheets.hasSheet(SheetKind::sessionEditor));

    // Recents win if there is at least one. The mode is settled here and governs the buttons,
    // menus, drops and title of this build.
    QList<Session> list = m_library.recentSessions();
    m_recentMode = !list.isEmpty();
    if (!m_recentMode)
        list = m_library.sessions();
    if (list.size() > maxCards)
        list = list.mid(0, maxCards);

    // Old cards may be the ones being clicked: they go on a later turn.
    for (RecentCard* card : std::as_const(m_cards)) {
        m_gridLayout->removeWidget(card);
        // Until its deletion the old card would still be visible among the new ones.
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    for (const Session& session : std::as_const(list)) {
        auto* card = new RecentCard(session, m_recentMode, m_grid);
        const QUuid id = session.id;
        connect(card, &QAbstractButton::clicked, this, [this, id] { openCardSession(id); });
        connect(card, &RecentCard::removeRequested, this, [this, id] { m_library.removeRecent(id); });
        // Capturing the card itself is fine here, since the card is the sender and exists while it
        // emits.
        connect(card, &RecentCard::contextMenuRequested, this, [this, card](const QPoint& at) {
            QMenu* menu = makeCardMenu(*card, this);
            // The menu's parent is the page, which lives on, so without this each right click
            // would leave a menu behind.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        });
        // The drop handler gets the library, mode and id as its own copies and so needs nothing
        // from the page. The mode cannot go stale, because a change of the lists makes new cards.
        SessionLibrary* library = &m_library;
        const bool recent = m_recentMode;
        new ReorderDrop(card, QStringLiteral("recent-") + id.toString(QUuid::WithoutBraces).toUpper(),
                        ReorderDrop::Axis::horizontal,
                        [library, recent, id](const QStringList& texts, bool after) {
                            return dropOnCard(*library, recent, id, texts, after);
                        });
        m_cards.append(card);
    }
    m_sectionTitle->setText(m_recentMode ? tr("RECENT") : tr("SAVED SESSIONS"));
    m_clearRecent->setVisible(m_recentMode);
    // With neither recent nor saved sessions the whole section disappears.
    m_section->setVisible(!m_cards.isEmpty());
    // columnsFor() gives at least 1, so 0 matches no column count and forces a fresh layout.
    m_columns = 0;
    layOutCards();
}

void WelcomeView::layOutCards()
{
    // A viewport of 700 leaves 620, plus 8 is 628, and gives two columns; from 840 on the row is
    // at its full 760 and gives three.
    const int available = std::min(rowWidth, viewport()->width() - 80) + 2 * shadowRoom;
    const int columns = columnsFor(available);
    // Most steps of a window resize leave the column count as it is and stop here. The item count
    // makes sure that the cards really are in the grid.
    if (columns == m_columns && !m_cards.isEmpty() && m_gridLayout->count() == m_cards.size())
        return;
    m_columns = columns;
    for (RecentCard* card : std::as_const(m_cards))
        m_gridLayout->removeWidget(card);
    // The grid does not forget columns it once had. After going from three columns to two, a
    // leftover stretch would keep a third of the width for an empty one.
    for (int c = 0; c < m_gridLayout->columnCount(); ++c)
        m_gridLayout->setColumnStretch(c, 0);
    for (int i = 0; i < m_cards.size(); ++i) {
        // Fills row by row: with three columns, card 4 goes to row 1, column 1.
        m_gridLayout->addWidget(m_cards[i], i / columns, i % columns);
        // A child made after its parent is on screen stays hidden until it is shown.
        m_cards[i]->show();
    }
    // Empty columns get their share as well, so a single card keeps the width of one column.
    for (int c = 0; c < columns; ++c)
        m_gridLayout->setColumnStretch(c, 1);
}

void WelcomeView::resizeEvent(QResizeEvent* event)
{
    // The base class adjusts the page and scroll bars first. This also runs when a scroll bar
    // changes the viewport's width, so the columns follow that too.
    QScrollArea::resizeEvent(event);
    layOutCards();
}
