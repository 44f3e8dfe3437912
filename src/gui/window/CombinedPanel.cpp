/*
 * Puts a two-button switch above a stack that holds the session list and the saved commands, and
 * shows one of the two. The choice lives in the settings, not in the widget: a click goes through
 * choose(), which writes them, and refresh() reads them back through selection() and sets the
 * buttons and the stack to match. A change of either setting from elsewhere reaches refresh()
 * through Defaults::changed, so the switch follows that too.
 */
#include "gui/window/CombinedPanel.h"

#include "core/app/SheetRequests.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QString& sideTabKey = settingKeys::panelSideTab.name;
const QString& modeKey = settingKeys::commandPanelMode.name;
} // namespace

CombinedPanel::CombinedPanel(Defaults& defaults, SheetRequests& sheets, QWidget* sessions,
                             std::function<QWidget*()> makeCommands, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_sheets(sheets)
    , m_sessions(sessions)
    , m_makeCommands(std::move(makeCommands))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(0);
    bar->setToolTip(QStringLiteral("Switch between Sessions and Commands (Shift+Ctrl+M)"));
    m_switch = new QButtonGroup(this);
    m_switch->setExclusive(true);
    for (const auto& [text, value] : {std::pair {QStringLiteral("Sessions"), QStringLiteral("sessions")},
                                      std::pair {QStringLiteral("Commands"), QStringLiteral("commands")}}) {
        auto* button = new QToolButton(bar);
        button->setText(text);
        button->setCheckable(true);
        // The object name doubles as the stored setting value: refresh() finds the button to check
        // by comparing it with selection().
        button->setObjectName(value);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_switch->addButton(button);
        row->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, value] { choose(value); });
    }
    column->addWidget(bar);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(sessions);
    column->addWidget(m_stack, 1);

    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == sideTabKey || key == modeKey)
            refresh();
    });
    refresh();
}

QString CombinedPanel::selection() const
{
    const auto& defaults = m_defaults;
    // In floating mode the answer is "sessions" even while the stored side tab says "commands".
    const bool commands = setting(defaults, settingKeys::panelSideTab) == u"commands"
        && setting(defaults, settingKeys::commandPanelMode) != u"floating";
    return commands ? QStringLiteral("commands") : QStringLiteral("sessions");
}

void CombinedPanel::choose(const QString& value)
{
    auto& defaults = m_defaults;
    defaults.set(sideTabKey, value);
    if (value == u"commands") {
        m_sheets.setShowCommandManager(true);
        // selection() answers "sessions" as long as the mode is "floating", so without this step a
        // click on Commands would spring back to Sessions.
        if (defaults.string(modeKey).value_or(QString()) == u"floating")
            defaults.set(modeKey, QStringLiteral("docked"));
    }
    refresh();
}

void CombinedPanel::refresh()
{
    const QString chosen = selection();
    // setChecked() does not emit clicked, so no new choose() starts here. An exclusive group
    // ignores the unchecking of its checked button: on the way to "commands" the false for
    // Sessions has no effect, and the true for Commands then unchecks it.
    for (QAbstractButton* button : m_switch->buttons())
        button->setChecked(button->objectName() == chosen);
    if (chosen == u"commands" && !m_commands) {
        m_commands = m_makeCommands();
        m_stack->addWidget(m_commands);
    }
    m_stack->setCurrentWidget(chosen == u"commands" ? m_commands : m_sessions);
}
