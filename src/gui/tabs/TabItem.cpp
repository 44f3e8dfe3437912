/*
 * Draws one tab of the strip and turns the mouse into selecting, closing, dragging and renaming.
 * Changes of index, selection, hover, chrome, width or the session all end in refresh(), which
 * updates the tooltip and the close button and asks for a repaint; the painting then works
 * everything out anew from the same state. Press, move and release share m_pressed, which tells a
 * click from a drag. The item can outlast its session, so m_tab is tested before use. Drops end in
 * dropTab(), which leaves the reordering to the tab model.
 */
#include "gui/tabs/TabItem.h"

#include "core/app/TabsAndWindows.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/themes/Theme.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/ReorderDrop.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/themes/ThemeSwatch.h"
#include "gui/waitclock/WaitClockDot.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDrag>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int leadingInset = 6;
// The wait-clock dot comes first, then the kind icon.
constexpr int iconLeft = leadingInset + WaitClockDot::side + 2;
// The right edge holds one slot, shared by the close button and the shortcut digit, which never
// show together.
constexpr int trailingInset = 6;
constexpr int spacing = 7;
constexpr int iconSide = 12;
constexpr int slotWidth = 22;

// Scales with the system font instead of fixing a size: 13 points give 12, and 26 give 24.
QFont titleFont(bool selected)
{
    QFont font = QApplication::font();
    // The design's 12 points beside a 13-point system font.
    font.setPointSizeF(font.pointSizeF() * 12 / 13);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    return font;
}

QFont hintFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * 10 / 13);
    font.setWeight(QFont::Medium);
    return font;
}

// The title keeps at least this many characters before the shortcut hint gives up its slot.
constexpr int titleCharactersKept = 8;

// Spaces and tabs only: a line break typed into the name is kept.
QString trimSpacesAndTabs(const QString& text)
{
    // The first loop stops at the end of an all-blank text, which leaves an empty result. "  a b"
    // followed by a tab gives start 2 and end 5, so "a b"; the inner space stays.
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

TabItem::TabItem(Defaults& defaults, TabsAndWindows& tabs, TerminalSession& tab, QWidget* parent)
    : QWidget(parent)
    , m_tabs(tabs)
    , m_tab(&tab)
    , m_tabID(tab.id())
    , m_chrome(AppChrome::current(defaults))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setFixedHeight(itemHeight);
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    // The layout starts from idealWidth and may squeeze the item down to minimumWidth when the row
    // gets crowded.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_dot = new WaitClockDot(tab, defaults, this);
    m_dot->move(leadingInset, (itemHeight - WaitClockDot::side) / 2);

    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(symbolIcon(QStringLiteral("xmark")));
    m_close->setIconSize(QSize(8, 8));
    m_close->setFixedSize(16, 16);
    m_close->setCursor(Qt::ArrowCursor);
    m_close->setToolTip(tr("Close this tab and disconnect (%1)")
                            .arg(keySequence(KeyShortcut::closeTab).toString(QKeySequence::NativeText)));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_tab)
            m_tabs.closeTab(*m_tab);
    });

    TabsAndWindows* m = &m_tabs;
    // The drop callback captures the session weakly and not the item; once the session is gone it
    // refuses the drop by returning false.
    QPointer<TerminalSession> weak(&tab);
    m_drop = new ReorderDrop(
        this, m_tabID.toString(QUuid::WithoutBraces), ReorderDrop::Axis::horizontal,
        [m, weak](const QStringList& texts, bool after) { return weak && dropTab(*m, *weak, texts, after); });

    // The session's signals all lead to the same full refresh, so it doesn't matter which part of
    // the session changed.
    connect(&tab, &TerminalSession::titleChanged, this, &TabItem::refresh);
    connect(&tab, &TerminalSession::statusChanged, this, &TabItem::refresh);
    connect(&tab, &TerminalSession::sessionChanged, this, &TabItem::refresh);
    connect(&tab, &TerminalSession::changed, this, &TabItem::refresh);
    refresh();
}

void TabItem::setIndex(int index)
{
    if (m_index == index)
        return;
    m_index = index;
    updateGeometry();
    refresh();
}

void TabItem::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    refresh();
}

void TabItem::setChrome(const AppChrome& chrome)
{
    if (m_chrome == chrome)
        return;
    m_chrome = chrome;
    // The button is drawn by the style from its own palette, so the hover colour has to be copied
    // into it on each change of chrome.
    QPalette palette = m_close->palette();
    palette.setColor(QPalette::Button, m_chrome.hoverColor);
    m_close->setPalette(palette);
    refresh();
}

QString TabItem::statusLine(const TerminalSession::Status& status)
{
    using Kind = TerminalSession::Status::Kind;
    switch (status.kind) {
    case Kind::connecting:
        return tr("● Connecting…");
    case Kind::connected:
        return tr("● Connected");
    case Kind::disconnected:
        return QStringLiteral("● ") + status.message + tr(" — press Enter in the terminal to reconnect");
    }
    // Reached only by a value outside the three kinds; the tooltip then has an empty status line.
    return {};
}

QString TabItem::tooltipText() const
{
    if (!m_tab)
        return {};
    const Session& session = m_tab->session();
    // Callers pass the result through plainToolTip(), since titles and status messages are free
    // text.
    QStringList lines {m_tab->title(),
                       displayName(session.proto) + QStringLiteral(" · ") + addressLine(session),
                       statusLine(m_tab->status()), tr("Right-click for reconnect, logging, and more")};
    // The strip shows only the digit of the tab's key; the whole key is named here.
    if (m_index >= 0 && m_index <= 8)
        lines << tr("Shortcut: %1")
                     .arg(keySequence(selectTabShortcut(m_index + 1)).toString(QKeySequence::NativeText));
    return lines.join(QLatin1Char('\n'));
}

bool TabItem::showsCloseButton() const
{
    // Also decides whether the shortcut digit may show, since both use the same slot.
    return m_hovering || m_selected;
}

// The digit for the first nine tabs, or an empty text when the slot is needed for something else.
// titleRect() calls this method to find out whether the slot is taken.
QString TabItem::shortcutHint() const
{
    if (showsCloseButton() || m_index < 0 || m_index > 8 || !m_tab)
        return {};
    // The title comes first: the hint gives its slot to the title before the title is cut below
    // about eight characters.
    const QString title = m_tab->title();
    // Measures with the slot reserved, as if the hint were shown. The flag has to be passed:
    // titleRect() without it asks for the hint and would recurse without end.
    const QString shown
        = QFontMetrics(titleFont(m_selected)).elidedText(title, Qt::ElideMiddle, titleRect(true).width());
    // The 1 is the ellipsis. A long title cut to seven characters shows six of its own, fewer than
    // eight, so the digit gives way. A title of eight characters or fewer loses the digit as soon
    // as it is cut at all.
    if (shown != title && shown.size() - 1 < std::min<qsizetype>(titleCharactersKept, title.size()))
        return {};
    // The digit alone: a whole key name ("Ctrl+Shift+1") would leave the title no room.
    return QString::number(m_index + 1);
}

QRect TabItem::trailingSlot() const
{
    // In an item 200 wide the slot starts at 172 and leaves 6 free at the right.
    return QRect(width() - trailingInset - slotWidth, 0, slotWidth, itemHeight);
}

QRect TabItem::titleRect(bool withSlot) const
{
    const int left = iconLeft + iconSide + spacing;
    // In an item 200 wide the title ends at 168 with the slot kept and at 194 without it. In a
    // very narrow item the width stops at 0 instead of going negative.
    const int right = withSlot ? trailingSlot().left() - 4 : width() - trailingInset;
    return QRect(left, 0, std::max(0, right - left), itemHeight);
}

QRect TabItem::titleRect() const
{
    // The slot is kept only when the close button or the digit fills it; otherwise the title runs
    // on to the right inset.
    return titleRect(showsCloseButton() || !shortcutHint().isEmpty());
}

QString TabItem::elidedTitle() const
{
    if (!m_tab)
        return {};
    // Cut in the middle, so that both the start and the end of a long title stay readable.
    return QFontMetrics(titleFont(m_selected))
        .elidedText(m_tab->title(), Qt::ElideMiddle, titleRect().width());
}

QSize TabItem::sizeHint() const
{
    return {idealWidth, itemHeight};
}

QSize TabItem::minimumSizeHint() const
{
    return {minimumWidth, itemHeight};
}

void TabItem::refresh()
{
    setToolTip(plainToolTip(tooltipText()));
    m_close->setVisible(showsCloseButton());
    const QRect slot = trailingSlot();
    // center() rounds down for the even slot width, and the 1 makes up for it. With the slot from
    // 172 to 193 the centre is 182 and the button starts at 175, which leaves 3 pixels on each
    // side.
    m_close->move(slot.center().x() - m_close->width() / 2 + 1, (itemHeight - m_close->height()) / 2);
    update();
}

void TabItem::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The slot hangs on the right edge, and the new width may also decide whether the digit still
    // fits.
    refresh();
}

bool TabItem::event(QEvent* event)
{
    // The tooltip is read fresh: the tab's state may have changed since the last redraw.
    if (event->type() == QEvent::ToolTip)
        setToolTip(plainToolTip(tooltipText()));
    // The base class shows the stored tooltip, so the fresh text has to be set before this call.
    return QWidget::event(event);
}

void TabItem::paintEvent(QPaintEvent* event)
{
    // The wait clock's dot repaints its corner every second or so: the rest is drawn only when it
    // is exposed too.
    const QRect exposed = event->rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Rounded at the top only, so the selected tab runs into the terminal below it.
    const QRectF all = rect();
    QPainterPath shape;
    shape.moveTo(all.left(), all.bottom() + 1);
    shape.lineTo(all.left(), all.top() + 8);
    shape.quadTo(all.left(), all.top(), all.left() + 8, all.top());
    shape.lineTo(all.right() + 1 - 8, all.top());
    shape.quadTo(all.right() + 1, all.top(), all.right() + 1, all.top() + 8);
    shape.lineTo(all.right() + 1, all.bottom() + 1);
    shape.closeSubpath();
    // Selection wins over hover. A tab that is neither gets no fill, and the bar's colour shows
    // through.
    if (m_selected)
        painter.fillPath(shape, m_chrome.terminalColor);
    else if (m_hovering)
        painter.fillPath(shape, m_chrome.hoverColor);
    if (m_selected) {
        // The clip makes the accent line follow the rounded corners; restore() lifts it again
        // before the icon and the text are drawn.
        painter.save();
        painter.setClipPath(shape);
        painter.fillRect(QRectF(all.left() + 1, all.top(), all.width() - 2, 2), m_chrome.accentColor);
        painter.restore();
    }
    // Once the session is gone only the tab's shape is drawn, until the strip removes the item.
    if (!m_tab)
        return;

    // Kind: a folder for file tabs, a globe for web tabs, else the colour scheme.
    const QRectF icon(iconLeft, (itemHeight - iconSide) / 2.0, iconSide, iconSide);
    // The two extra pixels on each side allow for antialiased edges that spill over the exact
    // rectangle.
    if (exposed.intersects(icon.toAlignedRect().adjusted(-2, -2, 2, 2))) {
        if (m_tab->isFileTransfer() || m_tab->isWeb()) {
            const QIcon symbol
                = symbolIcon(m_tab->isWeb() ? QStringLiteral("globe") : QStringLiteral("folder.fill"));
            symbol.paint(&painter, icon.toRect());
        } else {
            ThemeSwatch::paint(painter, m_tab->theme(), icon.topLeft(), iconSide);
        }
    }

    if (exposed.intersects(titleRect().adjusted(-2, -2, 2, 2))) {
        painter.setFont(titleFont(m_selected));
        painter.setPen(m_selected ? m_chrome.textColor : m_chrome.secondaryTextColor);
        painter.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft, elidedTitle());
    }

    // Working out the hint measures the title, so it is skipped when the slot isn't exposed. An
    // empty hint draws nothing.
    const QString hint
        = exposed.intersects(trailingSlot().adjusted(-2, -2, 2, 2)) ? shortcutHint() : QString();
    if (!hint.isEmpty()) {
        QColor colour = m_chrome.secondaryTextColor;
        colour.setAlphaF(colour.alphaF() * 0.7f);
        painter.setFont(hintFont());
        painter.setPen(colour);
        painter.drawText(trailingSlot(), Qt::AlignCenter, hint);
    }
}

void TabItem::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    refresh();
}

void TabItem::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    refresh();
}

void TabItem::mousePressEvent(QMouseEvent* event)
{
    // Other buttons go to the base class, which ignores the press. A left press is kept, so that
    // its moves and its release come to this item.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_pressPosition = event->position().toPoint();
}

void TabItem::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking also delivers moves with no button held, so the button is checked here as
    // well as the earlier press.
    if (!m_pressed || !(event->buttons() & Qt::LeftButton) || !m_tab)
        return;
    // Small slips still count as a click: with a drag distance of 10, a move of 4 across and 5
    // down makes 9 and starts nothing, while 6 and 5 make 11 and start the drag.
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the drag runs, so a later release doesn't select the tab and a further move
    // starts no second drag.
    m_pressed = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(m_tabID));
    drag->setPixmap(grab());
    // The picture is the item at its own size, so the pointer's position in the item is also the
    // right spot in the picture.
    drag->setHotSpot(event->position().toPoint());
    // Returns only when the drag is over. The strip may have dropped this item by then, so no
    // member is used after it.
    drag->exec(Qt::MoveAction);
}

void TabItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A click selects; a press that became a drag does not.
    if (event->button() == Qt::LeftButton && m_pressed && m_tab)
        m_tabs.selectTab(m_tab->id(), m_tab->windowID());
    m_pressed = false;
    QWidget::mouseReleaseEvent(event);
}

QString TabItem::dragText(const QUuid& tabID)
{
    // dropTab() takes this text apart again; prefix and id format have to change in both places
    // together.
    return QStringLiteral("tab:") + tabID.toString(QUuid::WithoutBraces);
}

QMimeData* TabItem::dragData(const QUuid& tabID)
{
    // Only the tab strips take a tab: no plain text that a text field or the terminal would type.
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(ReorderDrop::itemType), dragText(tabID).toUtf8());
    return mime;
}

// The first text with the "tab:" prefix decides, and later ones are not looked at. Texts without
// the prefix are passed over; a prefix followed by something that is no id refuses the drop. True
// means that the move was handed to the model.
bool TabItem::dropTab(TabsAndWindows& tabs, const TerminalSession& target, const QStringList& texts,
                      bool after)
{
    for (const QString& text : texts) {
        if (!text.startsWith(QLatin1String("tab:")))
            continue;
        // Skips the four characters of "tab:"; the id is accepted without braces.
        const QUuid id = QUuid::fromString(QStringView(text).mid(4));
        if (id.isNull())
            return false;
        tabs.moveTab(id, target, after);
        return true;
    }
    return false;
}

void TabItem::startRename()
{
    if (!m_tab)
        return;
    // Set before the field exists, because textChanged reports only later edits: accepting at once
    // then uses the title shown, not the text of an earlier rename.
    m_renameText = m_tab->title();
    auto* alert = new QDialog(this);
    // The dialog deletes itself on closing, and as a child of the item it also goes when the item
    // does.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowTitle(tr("Rename Tab"));
    alert->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(alert);
    auto* title = new QLabel(tr("Rename Tab"), alert);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto* message = new QLabel(tr("Only this tab is renamed; the saved session keeps its name."), alert);
    // Keeps the label from reading its text as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    layout->addWidget(message);
    auto* field = new QLineEdit(m_renameText, alert);
    field->setPlaceholderText(tr("Tab name"));
    field->selectAll();
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(alert);
    buttons->addButton(tr("Rename"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { m_renameText = text; });
    connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
    connect(alert, &QDialog::accepted, this, [this] { rename(m_renameText); });
    // Returns at once. The new name is applied later, by the accepted signal; cancelling leaves
    // the title as it was.
    alert->open();
}

void TabItem::rename(const QString& text)
{
    if (!m_tab)
        return;
    // A name of nothing but spaces and tabs becomes empty and clears the custom title instead of
    // setting a blank one.
    const QString name = trimSpacesAndTabs(text);
    m_tab->setCustomTitle(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
}
