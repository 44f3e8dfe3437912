/*
 * Shows one command-bar button as a capsule and turns mouse input into actions on the shared
 * models. A left press is remembered in m_pressedAt: released inside the chip it sends the button,
 * moved far enough it becomes a drag instead. A right click opens a menu whose items edit, copy,
 * recolour, move or remove the button through the models, and a drop on the chip is handed to the
 * bar logic with this button as its target. Colours depend on the button's own colour, the theme
 * and the hover state.
 */
#include "gui/bars/BarChip.h"

#include "core/app/ButtonBars.h"
#include "core/app/CommandLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "gui/bars/BarPalette.h"
#include "gui/commands/TemplateBadge.h"
#include "gui/platform/ReorderDrop.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/TextLook.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

// Shared by all chips, so isDragging() tells whether any chip is being dragged, not a particular
// one. It stays raised for as long as QDrag::exec() runs in startDrag().
int dragsUnderWay = 0;

} // namespace

// m_title is computed from m_linked, so the class has to declare m_linked first: members are
// initialised in declaration order, whatever the order written here.
BarChip::BarChip(BarModels models, const BarButton& button, const QUuid& barID, const AppChrome& theme,
                 QWidget* parent)
    : QWidget(parent)
    , m_models(models)
    , m_button(button)
    , m_barID(barID)
    , m_theme(theme)
    , m_linked(bars::linkedCommand(button, models.commands.commands()))
    , m_title(bars::chipTitle(button, m_linked))
{
    setObjectName(QStringLiteral("barChip"));
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    m_label = new QLabel(m_title.text, this);
    // Without this QLabel guesses the format, and a title such as "<b>x</b>" would show as a bold
    // x.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(m_title.fromText ? monospacedFont(font(), 11, QFont::Medium)
                                      : sizedFont(font(), 11.5, QFont::Medium));
    m_badge = new TemplateBadge(this);
    m_badge->setText(bars::sentText(button, m_linked));
    row->addWidget(m_label);
    row->addWidget(m_badge);
    setToolTip(plainToolTip(bars::chipTooltip(button, m_linked)));
    // Gives the label its first colour, so it has to come after m_label exists.
    setHovering(false);
}

bool BarChip::isDragging()
{
    return dragsUnderWay > 0;
}

// Yields the whole dropped text as a single entry once one of its lines parses as a drop item,
// lines that do not parse included; otherwise the list is empty. A trailing carriage return is cut
// for the test only, so "item\r\n" is tested as "item" but returned unchanged.
QStringList BarChip::dropTexts(const QMimeData* mime)
{
    if (!mime || !(mime->hasText() || mime->hasFormat(QString::fromLatin1(ReorderDrop::itemType))))
        return {};
    const QString text = ReorderDrop::droppedText(mime);
    for (const QString& line : text.split(u'\n')) {
        if (bars::parseDropItem(line.endsWith(u'\r') ? QStringView(line).chopped(1) : QStringView(line)))
            return {text};
    }
    return {};
}

void BarChip::send()
{
    m_models.tabs.pressButton(m_button);
}

void BarChip::setChrome(const AppChrome& theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    setHovering(m_hovering);
}

// Also serves to recolour the chip, so it must not return early when the state is unchanged: the
// constructor and setChrome() rely on that.
void BarChip::setHovering(bool on)
{
    m_hovering = on;
    QColor text = barPaletteColor(m_button.color) ? QColor(Qt::white)
        : on                                      ? m_theme.textColor
                                                  : m_theme.secondaryTextColor;
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, text);
    m_label->setPalette(palette);
    update();
}

void BarChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the 1-wide outline inside the widget. A chip 24 high gives a box
    // 23 high and a radius of 11.5, which makes the ends full half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    QColor fill;
    if (const auto colour = barPaletteColor(m_button.color)) {
        fill = *colour;
        fill.setAlphaF(m_hovering ? 0.95 : 0.75);
    } else {
        fill = m_theme.hoverColor;
        // Hovering doubles the theme colour's opacity, capped at 1: 0.1 becomes 0.2, while 0.6
        // stops at 1.
        if (m_hovering)
            fill.setAlphaF(std::min(1.0f, fill.alphaF() * 2));
    }
    painter.fillPath(capsule, fill);
    if (!barPaletteColor(m_button.color)) {
        painter.setPen(QPen(m_theme.dividerColor, 1));
        painter.drawPath(capsule);
    }
}

void BarChip::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void BarChip::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void BarChip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressedAt = event->position().toPoint();
    event->accept();
}

void BarChip::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Forgotten before the drag starts, so a later release does not count as a click and further
    // moves do not start a second drag.
    m_pressedAt.reset();
    startDrag();
}

void BarChip::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked
        = m_pressedAt && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on the release of any button, after the click test has read it; a release outside
    // the chip therefore cancels the click.
    m_pressedAt.reset();
    if (clicked)
        send();
}

void BarChip::startDrag()
{
    // exec() runs its own event loop, in which a drop may change the bars and delete this chip.
    // Afterwards members may be touched only if the pointer is still set.
    QPointer<BarChip> self(this);
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(bars::buttonDragText(m_button.id));
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    ++dragsUnderWay;
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    --dragsUnderWay;
    // Enter and leave events can be missed during a drag, so the hover state is worked out afresh
    // from the cursor.
    if (self)
        setHovering(rect().contains(mapFromGlobal(QCursor::pos())));
}

void BarChip::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu(this);
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* BarChip::makeMenu(QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("barChipMenu"));
    // The menu's actions work on copies: the chip may be rebuilt while the menu is open.
    ButtonBars& barsModel = m_models.bars;
    TabsAndWindows& tabs = m_models.tabs;
    SheetRequests& sheets = m_models.sheets;
    const BarButton button = m_button;
    const QUuid barID = m_barID;

    // The model is the connection's context object, so the action is dropped if the model goes
    // first.
    menu->addAction(tr("Send"), &tabs, [&tabs, button] { tabs.pressButton(button, false); });
    menu->addAction(tr("Send to All Tabs"), &tabs, [&tabs, button] { tabs.pressButton(button, true); });
    menu->addSeparator();
    menu->addAction(tr("Edit…"), &sheets, [&sheets, button, barID] {
        ButtonEdit edit;
        edit.barID = barID;
        edit.button = button;
        edit.isNew = false;
        sheets.setEditingButton(edit);
    });
    menu->addAction(tr("Duplicate"), &barsModel, [&barsModel, button, barID] {
        barsModel.putButton(bars::duplicateButton(button), barID);
    });
    QMenu* colours = menu->addMenu(tr("Color"));
    colours->setObjectName(QStringLiteral("colorMenu"));
    for (const QString& name : bars::barColorNames()) {
        colours->addAction(bars::colorLabel(name), &barsModel, [&barsModel, button, barID, name] {
            // Keeps the id and everything else from the captured button; only the colour differs.
            BarButton coloured = button;
            coloured.color = name;
            barsModel.putButton(coloured, barID);
        });
    }
    const QList<CommandBar>& all = barsModel.bars();
    // With a single bar there is nowhere to move to, so the submenu is left out; with three it
    // lists the other two.
    if (all.size() >= 2) {
        QMenu* move = menu->addMenu(tr("Move to Bar"));
        move->setObjectName(QStringLiteral("moveToBarMenu"));
        for (const CommandBar& bar : all) {
            if (bar.id == barID)
                continue;
            // The id is copied because the action runs after the loop, when its reference into the
            // list may no longer hold.
            const QUuid target = bar.id;
            move->addAction(menuText(bar.name), &barsModel, [&barsModel, button, target] {
                barsModel.moveButton(button.id, target, std::nullopt);
            });
        }
    }
    menu->addSeparator();
    menu->addAction(tr("Remove from Bar"), &barsModel,
                    [&barsModel, button] { barsModel.removeButton(button.id); });
    return menu;
}

void BarChip::dragEnterEvent(QDragEnterEvent* event)
{
    if (dropTexts(event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
}

void BarChip::dragMoveEvent(QDragMoveEvent* event)
{
    // Repeats the test made on entry, so the answer stays the same while the pointer crosses the
    // chip.
    if (dropTexts(event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
}

void BarChip::dropEvent(QDropEvent* event)
{
    const QStringList texts = dropTexts(event->mimeData());
    // The empty check comes first, so the bar logic never runs without text. The drop is accepted
    // only when that logic reports success.
    if (!texts.isEmpty()
        && bars::handleBarDrop(texts, m_barID, m_button.id, m_models.bars, m_models.commands))
        event->acceptProposedAction();
    else
        event->ignore();
}
