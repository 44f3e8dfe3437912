/*
 * Paints the whole Compose bar by hand and turns a click into opening or closing the panel. It
 * keeps no draft or open state itself: both are read from ComposeState while painting, and that
 * model's signals merely ask for a repaint. Only the hover flag and the colours are held here, and
 * the colours are fetched again when the appearance setting or the palette changes.
 */
#include "gui/compose/ComposeCollapsedBar.h"

#include "core/app/TabsAndWindows.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/themes/AppChrome.h"

#include <QMouseEvent>
#include <QPainter>

ComposeCollapsedBar::ComposeCollapsedBar(ComposeState& state, Defaults& defaults, TabsAndWindows& tabs,
                                         QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_defaults(defaults)
    , m_tabs(tabs)
    , m_chrome(AppChrome::forPart(QStringLiteral("compose"), defaults))
{
    // Its colours are the custom look's too.
    AppChrome::follow(this);
    setObjectName(QStringLiteral("composeCollapsedBar"));
    setFixedHeight(barHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setToolTip(tr("Compose — paste or type several lines, check them, then send (click to open, %1)")
                   .arg(keySequence(KeyShortcut::openCompose).toString(QKeySequence::NativeText)));
    connect(&m_state, &ComposeState::textChanged, this, qOverload<>(&QWidget::update));
    connect(&m_state, &ComposeState::expandedChanged, this, qOverload<>(&QWidget::update));
    // The signal carries the key that changed, and only the appearance setting reloads the
    // colours. They are cached in m_chrome, so a repaint alone would still use the old ones.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == settingKeys::appearance.name) {
            m_chrome = AppChrome::forPart(QStringLiteral("compose"), m_defaults);
            update();
        }
    });
}

QString ComposeCollapsedBar::draftText() const
{
    const int lines = m_state.lineCount();
    if (lines == 0)
        return {};
    return lines == 1 ? tr("1 line drafted") : tr("%1 lines drafted").arg(lines);
}

// Asks the model again after setting it, so the focus follows the state it really ended in. On
// closing, the terminal of the active window's selected tab takes the keys; with no such tab the
// focus is left alone.
void ComposeCollapsedBar::toggle()
{
    m_state.setExpanded(!m_state.expanded());
    if (m_state.expanded())
        m_state.requestFocus();
    else if (const auto tab = m_tabs.selectedTab(m_tabs.activeWindowID()))
        tab->focusTerminal(0);
}

void ComposeCollapsedBar::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release, and only inside the bar, so a press can be called off by dragging away
    // before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggle();
}

void ComposeCollapsedBar::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    update();
}

void ComposeCollapsedBar::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void ComposeCollapsedBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The cached colours are replaced before the repaint is asked for, as with the appearance
    // setting.
    if (event->type() == QEvent::PaletteChange) {
        m_chrome = AppChrome::forPart(QStringLiteral("compose"), m_defaults);
        update();
    }
}

void ComposeCollapsedBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_chrome.chromeColor);
    if (m_hovering)
        painter.fillRect(rect(), m_chrome.hoverColor);
    QColor line = m_chrome.dividerColor;
    // Scales the opacity the divider already has instead of setting one, so a colour at 0.5 ends
    // at 0.3 and a translucent theme colour stays in proportion.
    line.setAlphaF(line.alphaF() * 0.6);
    painter.fillRect(QRect(0, 0, width(), 1), line);

    // The symbols are requested at the screen's pixel ratio, so they stay sharp on high-density
    // displays.
    const qreal ratio = devicePixelRatioF();
    // The left group grows rightwards from x: icon at 10, 12 wide, gap of 8, so the title starts
    // at 30. The draft count follows the measured width of the title plus 8.
    int x = 10;
    painter.drawPixmap(x, (height() - 12) / 2,
                       symbolPixmap(QStringLiteral("square.and.pencil"), 12, m_chrome.accentColor, ratio));
    x += 12 + 8;
    painter.setFont(sizedFont(font(), 11, QFont::DemiBold));
    painter.setPen(m_hovering ? m_chrome.textColor : m_chrome.secondaryTextColor);
    const QString title = tr("Compose");
    painter.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter, title);
    x += painter.fontMetrics().horizontalAdvance(title) + 8;
    if (const QString draft = draftText(); !draft.isEmpty()) {
        painter.setFont(sizedFont(font(), 10.5));
        painter.setPen(m_chrome.secondaryTextColor);
        painter.drawText(QRect(x, 0, width(), height()), Qt::AlignVCenter, draft);
    }

    // The right group is laid out backwards from the right edge. In a bar 400 wide the chevron
    // starts at 379 and the shortcut text ends at 371, its start found by measuring it.
    int right = width() - 10;
    const QString chevron
        = m_state.expanded() ? QStringLiteral("chevron.down") : QStringLiteral("chevron.up");
    right -= 11;
    painter.drawPixmap(right, (height() - 11) / 2,
                       symbolPixmap(chevron, 11, m_chrome.secondaryTextColor, ratio));
    right -= 8;
    painter.setFont(sizedFont(font(), 10, QFont::Medium));
    QColor keyColour = m_chrome.secondaryTextColor;
    keyColour.setAlphaF(keyColour.alphaF() * 0.7);
    painter.setPen(keyColour);
    const QString key = keySequence(KeyShortcut::openCompose).toString(QKeySequence::NativeText);
    const int keyWidth = painter.fontMetrics().horizontalAdvance(key);
    painter.drawText(QRect(right - keyWidth, 0, keyWidth, height()), Qt::AlignVCenter, key);
}
