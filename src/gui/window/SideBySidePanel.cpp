/*
 * Lays out two given widgets as columns with a divider between them, driven by shared settings.
 * The divider passes its drag distance to the panel, which writes new widths into the settings;
 * the settings' change signal then brings the panel back to relayout(). Swapping the sides takes
 * the same route. When the Commands column appears or disappears, and on each show, a room rule
 * may also adjust the stored total width. The column widths are computed from the panel's actual
 * width, kept in m_dockW.
 */
#include "gui/window/SideBySidePanel.h"

#include "core/app/SheetRequests.h"
#include "core/model/PanelLayout.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "gui/platform/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString& sessWKey = settingKeys::combinedSessionsWidth.name;
const QString& dockKey = settingKeys::combinedWidth.name;
const QString& swappedKey = settingKeys::pairSwapped.name;
const QString& modeKey = settingKeys::commandPanelMode.name;

} // namespace

// The 16-point strip between the columns: a swap button at the top, a grip in the middle, and the
// whole strip a drag handle measured in screen coordinates.
class PanelDivider : public QWidget
{
public:
    explicit PanelDivider(SideBySidePanel* panel)
        : QWidget(panel)
        , m_panel(panel)
    {
        setObjectName(QStringLiteral("panelDivider"));
        setFixedWidth(int(sidebyside::dividerWidth));
        setCursor(Qt::SplitHCursor);
        setToolTip(QStringLiteral("Drag to resize"));
        auto* column = new QVBoxLayout(this);
        // The top margin of 10 and the 16-point button make up the 26 points that paintEvent()
        // leaves out when it centres the grip.
        column->setContentsMargins(0, 10, 0, 0);
        auto* swap = new QToolButton(this);
        swap->setIcon(symbolIcon(QStringLiteral("arrow.left.arrow.right")));
        swap->setIconSize(QSize(9, 9));
        swap->setAutoRaise(true);
        swap->setFixedSize(16, 16);
        // A child without a cursor of its own would show the divider's split cursor over the
        // button.
        swap->setCursor(Qt::ArrowCursor);
        swap->setToolTip(QStringLiteral("Swap the Sessions and Commands sides"));
        column->addWidget(swap, 0, Qt::AlignHCenter | Qt::AlignTop);
        column->addStretch(1);
        connect(swap, &QToolButton::clicked, panel, &SideBySidePanel::swapSides);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor separator = palette().color(QPalette::Mid);
        painter.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), separator);
        QColor grip = palette().color(QPalette::PlaceholderText);
        grip.setAlphaF(0.55);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grip);
        // Centres the grip in the space below the button: at height 426 the middle is 26 + 200 =
        // 226, and the dots sit at 220, 226 and 232.
        const double middle = 10 + 16 + (height() - 26) / 2.0;
        for (int i = -1; i <= 1; ++i)
            painter.drawEllipse(QPointF(width() / 2.0, middle + i * 6), 1.5, 1.5);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // Taken on the screen, because the divider moves during the drag and a position relative
        // to it would shift along.
        m_pressX = event->globalPosition().x();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!m_pressX)
            return;
        const double dx = event->globalPosition().x() - *m_pressX;
        // A wobble of under 3 points writes nothing. Once the drag has begun the limit no longer
        // applies, so the pointer can go back to a distance of 0 and restore the starting widths.
        if (!m_dragging && std::abs(dx) < 3)
            return;
        m_dragging = true;
        m_panel->dragDivider(dx);
    }
    void mouseReleaseEvent(QMouseEvent*) override
    {
        m_pressX.reset();
        m_dragging = false;
        // Called after a plain click too, where there are no start values to forget.
        m_panel->endDrag();
    }

private:
    SideBySidePanel* m_panel;
    std::optional<double> m_pressX;
    bool m_dragging = false;
};

SideBySidePanel::SideBySidePanel(Defaults& defaults, SheetRequests& sheets, QWidget* sessions,
                                 QWidget* commands, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_sheets(sheets)
    , m_sessions(sessions)
    , m_commands(commands)
{
    setAutoFillBackground(true);
    // Changing the parent hides a widget, so both columns stay hidden until relayout() shows them.
    m_sessions->setParent(this);
    m_commands->setParent(this);
    m_divider = new PanelDivider(this);
    // The last known state lets the handlers below apply the room rule only when the column really
    // appears or disappears, not at each signal.
    m_lastShowsCommands = showsCommands();
    connect(&m_sheets, &SheetRequests::showCommandManagerChanged, this, [this] {
        if (showsCommands() != m_lastShowsCommands) {
            m_lastShowsCommands = showsCommands();
            applyRoomRule();
        }
        relayout();
    });
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == modeKey && showsCommands() != m_lastShowsCommands) {
            m_lastShowsCommands = showsCommands();
            applyRoomRule();
        }
        // The total width is not among these keys: the columns follow m_dockW, which showEvent()
        // and resizeEvent() set from the real width.
        if (key == modeKey || key == sessWKey || key == swappedKey)
            relayout();
    });
}

bool SideBySidePanel::showsCommands() const
{
    // In the "floating" mode the panel keeps Sessions alone, even while the command manager is on.
    return m_sheets.showCommandManager() && setting(m_defaults, settingKeys::commandPanelMode) != u"floating";
}

double SideBySidePanel::sessionsColumnWidth() const
{
    return sidebyside::sessionsColumnWidth(m_dockW, setting(m_defaults, settingKeys::combinedSessionsWidth));
}

void SideBySidePanel::dragDivider(double dx)
{
    auto& defaults = m_defaults;
    // The start widths are read once per drag, because `dx` is the whole distance since the press.
    // If the current widths were read each time, moves reporting 10 and then 20 would add up to
    // 30.
    if (!m_startW) {
        m_startW = sessionsColumnWidth();
        m_startDock = setting(defaults, settingKeys::combinedWidth);
    }
    const auto result
        = sidebyside::drag(*m_startW, m_startDock.value_or(setting(defaults, settingKeys::combinedWidth)), dx,
                           defaults.boolean(swappedKey));
    defaults.set(dockKey, result.dockWidth);
    defaults.set(sessWKey, result.sessW);
}

void SideBySidePanel::endDrag()
{
    // Makes the next drag read fresh start widths; stale ones would make the columns jump.
    m_startW.reset();
    m_startDock.reset();
}

void SideBySidePanel::swapSides()
{
    auto& defaults = m_defaults;
    // Only the setting is written here. The Defaults::changed handler sees the key and lays the
    // columns out again.
    defaults.set(swappedKey, !defaults.boolean(swappedKey));
}

void SideBySidePanel::applyRoomRule()
{
    auto& defaults = m_defaults;
    // An empty result means that the stored width can stay, and nothing is written.
    if (auto dock = sidebyside::roomFor(setting(defaults, settingKeys::combinedSessionsWidth),
                                        setting(defaults, settingKeys::combinedWidth), showsCommands()))
        defaults.set(dockKey, *dock);
}

void SideBySidePanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Must come before relayout(), which computes the Sessions column from m_dockW.
    m_dockW = width();
    applyRoomRule();
    relayout();
}

void SideBySidePanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Unlike showEvent(), a resize leaves the room rule out and so writes no setting.
    m_dockW = width();
    relayout();
}

void SideBySidePanel::relayout()
{
    const int h = height();
    // With Commands hidden, Sessions takes the full width and its stored column width stays
    // untouched for later.
    if (!showsCommands()) {
        m_divider->hide();
        m_commands->hide();
        m_sessions->setGeometry(0, 0, width(), h);
        m_sessions->show();
        return;
    }
    const int sessions = int(sessionsColumnWidth());
    const int divider = int(sidebyside::dividerWidth);
    // Commands gets what is left, including the fraction cut off from the Sessions width. With a
    // 16-point divider, a panel 600 wide and Sessions at 250.6, the columns are 250, 16 and 334.
    // In a panel too narrow for Sessions and the divider, it gets 0 instead of a negative width.
    const int commands = std::max(0, width() - sessions - divider);
    // With the widths above, the swapped order puts Commands at 0, the divider at 334 and Sessions
    // at 350.
    if (m_defaults.boolean(swappedKey)) {
        m_commands->setGeometry(0, 0, commands, h);
        m_divider->setGeometry(commands, 0, divider, h);
        m_sessions->setGeometry(commands + divider, 0, sessions, h);
    } else {
        m_sessions->setGeometry(0, 0, sessions, h);
        m_divider->setGeometry(sessions, 0, divider, h);
        m_commands->setGeometry(sessions + divider, 0, commands, h);
    }
    m_sessions->show();
    m_divider->show();
    m_commands->show();
}
