/*
 * Lays out one bar's row from a copy of the bar taken at construction, and turns menu picks,
 * clicks and drops into model calls or sheet requests. The constructor builds the widgets and then
 * has applyChrome colour them; setChrome runs that colouring again later without touching the
 * layout. The drag handlers share one highlight flag, which paintEvent reads. Menu and alert
 * handlers that call a model carry the bar's id instead of the row, because such a call can lead
 * to the row being replaced.
 */
#include "gui/bars/CommandBarRow.h"

#include "core/app/ButtonBars.h"
#include "core/app/SheetRequests.h"
#include "core/bars/BarRules.h"
#include "gui/bars/BarChip.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// A strip that scrolls sideways, also with an ordinary (vertical) wheel.
class SidewaysScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

protected:
    // A horizontal delta wins; the vertical one counts only when there is none. An ordinary wheel
    // notch of 120 turned away from the user lowers the scroll value by 60, so the strip moves
    // towards its start. The scroll bar clamps the value to its range, and the event is accepted
    // even at either end, so the wheel does not pass on to a parent.
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - step / 2);
        event->accept();
    }
};

} // namespace

CommandBarRow::CommandBarRow(BarModels models, const CommandBar& bar, const AppChrome& theme, QWidget* parent)
    : QWidget(parent)
    , m_models(models)
    , m_bar(bar)
    , m_theme(theme)
{
    setObjectName(QStringLiteral("commandBarRow"));
    setAcceptDrops(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("barMenuButton"));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setIconSize(QSize(12, 12));
    m_menuButton->setText(menuText(m_bar.name));
    m_menuButton->setFont(sizedFont(font(), 11, QFont::DemiBold));
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menuButton->setToolTip(plainToolTip(QStringLiteral("“") + m_bar.name
                                          + QStringLiteral("” bar — add a button, rename, reorder, or hide "
                                                           "(Commands ▸ Button Bars shows it again)")));
    m_menu = new QMenu(m_menuButton);
    m_menu->setObjectName(QStringLiteral("barMenu"));
    connect(m_menu, &QMenu::aboutToShow, this, &CommandBarRow::fillBarMenu);
    m_menuButton->setMenu(m_menu);
    // Filled once here as well, so barMenu() already has its actions before the menu is first
    // opened.
    fillBarMenu();
    row->addSpacing(10);
    row->addWidget(m_menuButton);
    row->addSpacing(8);

    m_separator = new QWidget(this);
    m_separator->setFixedSize(1, 16);
    m_separator->setAutoFillBackground(true);
    row->addWidget(m_separator);

    auto* scroll = new SidewaysScroll(this);
    scroll->setObjectName(QStringLiteral("barScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the strip grow to the viewport's width, so the stretch after the chips can take up
    // spare room; scrolling starts once the chips need more than that.
    scroll->setWidgetResizable(true);
    // No fill and no style sheet: a style sheet would give the strip the application's palette
    // instead of the bar's own (the custom look's button-bar colours).
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    auto* chips = new QHBoxLayout(strip);
    chips->setContentsMargins(8, 5, 8, 5);
    chips->setSpacing(6);
    // m_hint is created only for an empty bar and stays null otherwise, which is why applyChrome
    // tests it.
    if (m_bar.buttons.isEmpty()) {
        m_hint = new QLabel(tr("Drag commands here, or click + to add a button"), strip);
        m_hint->setObjectName(QStringLiteral("barHint"));
        m_hint->setFont(sizedFont(font(), 11));
        chips->addWidget(m_hint);
    }
    for (const BarButton& button : m_bar.buttons) {
        auto* chip = new BarChip(m_models, button, m_bar.id, m_theme, strip);
        m_chips.append(chip);
        chips->addWidget(chip, 0, Qt::AlignVCenter);
    }
    chips->addStretch(1);
    scroll->setWidget(strip);
    // Read only after the chips or the hint are in the layout, since the height comes from them.
    const int height = strip->sizeHint().height();
    scroll->setFixedHeight(height);
    row->addWidget(scroll, 1);

    m_add = new QToolButton(this);
    m_add->setObjectName(QStringLiteral("addBarButton"));
    m_add->setAutoRaise(true);
    m_add->setIconSize(QSize(11, 11));
    m_add->setFixedSize(26, 22);
    m_add->setToolTip(plainToolTip(QStringLiteral("Add a button to “") + m_bar.name + QStringLiteral("”")));
    connect(m_add, &QToolButton::clicked, this, &CommandBarRow::addButtonToBar);
    row->addWidget(m_add);
    row->addSpacing(6);
    // At least 26 pixels plus one: a strip 20 high gives a row of 27, one 34 high gives 35.
    setFixedHeight(std::max(height, 26) + 1);
    // Must come last: it uses the menu button, the separator and the + button without null checks.
    applyChrome();
}

void CommandBarRow::setChrome(const AppChrome& theme)
{
    // Equal colours end here, so neither the icons nor the chips are redone for nothing.
    if (theme == m_theme)
        return;
    m_theme = theme;
    applyChrome();
    for (BarChip* chip : std::as_const(m_chips))
        chip->setChrome(m_theme);
    update();
}

// Each palette starts from the current one and changes only the roles needed. Icons have their
// colour drawn in, so they are made anew. The separator shows its colour through the Window role,
// as it fills its own background.
void CommandBarRow::applyChrome()
{
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, m_theme.secondaryTextColor);
    secondary.setColor(QPalette::ButtonText, m_theme.secondaryTextColor);
    m_menuButton->setIcon(symbolIcon(QStringLiteral("rectangle.3.group"), m_theme.secondaryTextColor));
    m_menuButton->setPalette(secondary);
    if (m_hint)
        m_hint->setPalette(secondary);
    QPalette line = m_separator->palette();
    line.setColor(QPalette::Window, m_theme.dividerColor);
    m_separator->setPalette(line);
    m_add->setIcon(symbolIcon(QStringLiteral("plus"), m_theme.secondaryTextColor));
}

void CommandBarRow::fillBarMenu()
{
    m_menu->clear();
    ButtonBars& barsModel = m_models.bars;
    SheetRequests& sheets = m_models.sheets;
    // The actions below capture this id by value and the model by reference, so they need nothing
    // from the row while the model changes.
    const QUuid barID = m_bar.id;
    const QList<CommandBar> all = barsModel.bars();
    for (const CommandBar& other : all) {
        const QUuid otherID = other.id;
        QAction* choose = m_menu->addAction(menuText(other.name), &barsModel, [&barsModel, barID, otherID] {
            barsModel.swapBars(barID, otherID);
        });
        // The row's own bar is listed too and carries the check mark.
        if (otherID == barID)
            choose->setIcon(symbolIcon(QStringLiteral("checkmark")));
    }
    m_menu->addSeparator();
    m_menu->addAction(tr("Add Button…"), this, &CommandBarRow::addButtonToBar);
    const QString name = m_bar.name;
    m_menu->addAction(tr("Rename Bar…"), &sheets, [&sheets, barID, name] {
        BarNaming naming;
        naming.barID = barID;
        naming.name = name;
        sheets.setNamingBar(naming);
    });
    m_menu->addSeparator();
    QAction* up = m_menu->addAction(tr("Move Bar Up"), &barsModel,
                                    [&barsModel, barID] { barsModel.moveBar(barID, -1); });
    // Asked of the complete list of bars, not just the ones on show; -1 is up and 1 is down,
    // matching the moveBar calls.
    up->setEnabled(bars::canMoveBar(all, barID, -1));
    QAction* down = m_menu->addAction(tr("Move Bar Down"), &barsModel,
                                      [&barsModel, barID] { barsModel.moveBar(barID, 1); });
    down->setEnabled(bars::canMoveBar(all, barID, 1));
    m_menu->addAction(tr("Hide Bar"), &barsModel,
                      [&barsModel, barID] { barsModel.setBarVisible(barID, false); });
    m_menu->addSeparator();
    // A BarNaming left at its defaults asks for a new bar, whereas the rename above fills in the
    // id and the current name.
    m_menu->addAction(tr("New Button Bar…"), &sheets, [&sheets] { sheets.setNamingBar(BarNaming {}); });
    m_menu->addAction(tr("Delete Bar…"), this, &CommandBarRow::confirmDelete);
}

// Shared by the + button and the menu. The bar is not changed here: the request carries the bar's
// id and a fresh button, with isNew telling it from an edit of an existing one.
void CommandBarRow::addButtonToBar()
{
    ButtonEdit edit;
    edit.barID = m_bar.id;
    edit.button = bars::newButton();
    edit.isNew = true;
    m_models.sheets.setEditingButton(edit);
}

// Returns at once, as open() does not block; the answer arrives through buttonClicked. The alert
// deletes itself on closing, so the returned pointer must not be kept beyond that.
QMessageBox* CommandBarRow::confirmDelete()
{
    // Parented to the window: the row may be rebuilt while the alert is up.
    auto* alert = new QMessageBox(window());
    alert->setObjectName(QStringLiteral("deleteBarAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    // Keeps a bar name that contains markup, such as <b>x</b>, from being rendered as rich text.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(QStringLiteral("Delete the “") + m_bar.name + QStringLiteral("” bar?"));
    alert->setInformativeText(QStringLiteral("Its %1 button(s) are removed. Saved commands are not affected.")
                                  .arg(m_bar.buttons.size()));
    QPushButton* remove = alert->addButton(tr("Delete Bar"), QMessageBox::DestructiveRole);
    alert->addButton(QMessageBox::Cancel);
    // Pressing Enter straight away therefore cancels rather than deletes.
    alert->setDefaultButton(QMessageBox::Cancel);
    ButtonBars& barsModel = m_models.bars;
    const QUuid barID = m_bar.id;
    // The model is the context and the id is a copy, so the answer still works when this row is
    // gone. Any button other than the delete one changes nothing.
    connect(alert, &QMessageBox::buttonClicked, &barsModel,
            [&barsModel, barID, remove](QAbstractButton* clicked) {
                if (clicked == remove)
                    barsModel.deleteBar(barID);
            });
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
    return alert;
}

void CommandBarRow::setDropTarget(bool on)
{
    // dragMoveEvent calls this on every move, so an unchanged flag must not cause a repaint.
    if (m_dropTarget == on)
        return;
    m_dropTarget = on;
    update();
}

// Order matters: the highlight goes over the chrome and the line comes last, so no fill covers it.
// The line keeps 60 percent of the divider's alpha, so 0.5 becomes 0.3.
void CommandBarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_theme.chromeColor);
    if (m_dropTarget)
        painter.fillRect(rect(), m_theme.hoverColor);
    QColor line = m_theme.dividerColor;
    line.setAlphaF(line.alphaF() * 0.6);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

// A drag without usable texts is ignored before the highlight is set, so the row lights up only
// for something it may take.
void CommandBarRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (BarChip::dropTexts(event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    setDropTarget(true);
}

void CommandBarRow::dragMoveEvent(QDragMoveEvent* event)
{
    if (BarChip::dropTexts(event->mimeData()).isEmpty())
        return event->ignore();
    event->acceptProposedAction();
    setDropTarget(true);
}

void CommandBarRow::dragLeaveEvent(QDragLeaveEvent*)
{
    setDropTarget(false);
}

// Qt sends no leave event after a drop, so the highlight is cleared here first, whatever becomes
// of the drop. No button is named as the target, hence nullopt, and the action is accepted only if
// handleBarDrop reports success.
void CommandBarRow::dropEvent(QDropEvent* event)
{
    setDropTarget(false);
    const QStringList texts = BarChip::dropTexts(event->mimeData());
    if (!texts.isEmpty()
        && bars::handleBarDrop(texts, m_bar.id, std::nullopt, m_models.bars, m_models.commands))
        event->acceptProposedAction();
    else
        event->ignore();
}
