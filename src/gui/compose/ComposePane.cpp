/*
 * Builds the widget where command lines are composed and sent, and keeps it in step with
 * ComposeState, Defaults and TabsAndWindows. The controls mostly just write to those objects;
 * their signals come back to the small refresh functions, so a change made elsewhere shows up the
 * same way as a click here. Each text change also leads to a character scan, done at once for a
 * small text and on a pool thread for a large one, with a counter that drops outdated results. The
 * build functions must run before any refresh function, because the refreshes use the widgets
 * without null checks. m_chrome has to be renewed before anything is coloured from it.
 */
#include "gui/compose/ComposePane.h"

#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/compose/CharacterChecks.h"
#include "core/compose/ComposeState.h"
#include "core/platform/Defaults.h"
#include "core/platform/MainThread.h"
#include "core/platform/SettingKeys.h"
#include "core/session/TerminalSession.h"
#include "core/themes/TerminalFont.h"
#include "gui/compose/ComposeHistoryView.h"
#include "gui/compose/ComposeTextView.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/themes/AppChrome.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// References to the key names, used both for writing to Defaults and for comparing with the key
// that Defaults::changed reports.
const QString& modeKey = settingKeys::composeMode.name;
const QString& onTopKey = settingKeys::floatingComposeOnTop.name;
const QString& lineDelayKey = settingKeys::composeLineDelay.name;
const QString& skipCommentsKey = settingKeys::composeSkipComments.name;
const QString& skipBlankKey = settingKeys::composeSkipBlank.name;
const QColor orange(255, 149, 0);

// Texts larger than this are scanned for issues once typing rests, not on every key.
constexpr qsizetype scanAtOnceLimit = 64 * 1024;

// 0 collapsible, 1 docked, 2 floating; anything else is collapsible.
int composeForm(const Defaults& defaults)
{
    // A missing setting becomes an empty string, which matches neither name below and so ends as
    // 0.
    const QString mode = defaults.string(modeKey).value_or(QString());
    if (mode == QLatin1String("docked"))
        return 1;
    if (mode == QLatin1String("floating"))
        return 2;
    return 0;
}

// Indexed by composeForm's result and by m_forms. The order must match, because these strings are
// also what a form button writes to the setting.
const char* const formNames[] = {"collapsible", "docked", "floating"};

// Scales the alpha the colour already has: 0.14 on an opaque colour gives 0.14, on one at 0.5 it
// gives 0.07. The colour is taken by value, so the caller's stays as it was.
QColor faded(QColor colour, double alpha)
{
    colour.setAlphaF(colour.alphaF() * alpha);
    return colour;
}

// A row painted in one colour.
class FilledRow : public QWidget
{
public:
    using QWidget::QWidget;
    // Assigning this schedules no repaint. refreshChrome sets it on the rows and then updates the
    // whole pane.
    QColor fill;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), fill); }
};

// Sets no icon, since its colour depends on the current look; refreshChrome and refreshForms
// supply it and renew it when the look changes.
QToolButton* iconButton(const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(22, 20);
    button->setIconSize(QSize(12, 12));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Sets three roles because labels draw with WindowText and buttons with ButtonText, so one helper
// serves both. Starting from the widget's own palette keeps its other roles.
void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace

// A tab of the header: icon, title and a count on a capsule; the selected one on a rounded fill.
class ComposePane::TabButton : public QAbstractButton
{
public:
    TabButton(const QString& symbol, const QString& title, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
    {
        // The title lives in the base class's text; sizeHint and paintEvent both read it from
        // there.
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(22);
    }
    void setState(bool selected, int count, const AppChrome& chrome)
    {
        // Called on every key: an unchanged tab must not relayout and repaint the pane.
        if (selected == m_selected && count == m_count && chrome == m_chrome)
            return;
        // Measured before the members change, because both matter to the width: selection makes
        // the title bolder and a count above 0 adds the capsule. The layout is only disturbed when
        // the width really differs.
        const QSize before = sizeHint();
        m_selected = selected;
        m_count = count;
        m_chrome = chrome;
        if (sizeHint() != before)
            updateGeometry();
        update();
    }
    int count() const { return m_count; }
    bool isSelectedTab() const { return m_selected; }
    QSize sizeHint() const override
    {
        // Left margin, icon, gap, title, right margin, and for a count a gap and the padded
        // number. A title 50 wide with a number 12 wide gives 83 + 27 = 110. paintEvent walks
        // through the same distances, so change both together or the capsule is cut off.
        int width = 8 + 12 + 5 + QFontMetrics(titleFont()).horizontalAdvance(text()) + 8;
        if (m_count > 0)
            width += 5 + QFontMetrics(badgeFont()).horizontalAdvance(QString::number(m_count)) + 10;
        return {width, 22};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(path, m_chrome.terminalColor);
        }
        // x moves right past each part: the icon starts at 8, the title at 25, and the capsule 5
        // after the title's end.
        int x = 8;
        const QColor iconColour = m_selected ? m_chrome.accentColor : m_chrome.secondaryTextColor;
        painter.drawPixmap(x, (height() - 12) / 2,
                           symbolPixmap(m_symbol, 12, iconColour, devicePixelRatioF()));
        x += 12 + 5;
        painter.setFont(titleFont());
        painter.setPen(m_selected ? m_chrome.textColor : m_chrome.secondaryTextColor);
        const int titleWidth = painter.fontMetrics().horizontalAdvance(text());
        painter.drawText(QRect(x, 0, titleWidth, height()), Qt::AlignVCenter, text());
        x += titleWidth + 5;
        if (m_count > 0) {
            painter.setFont(badgeFont());
            const QString number = QString::number(m_count);
            const int w = painter.fontMetrics().horizontalAdvance(number) + 10;
            // The capsule is 14 high, so in a tab 22 high it starts at 4. The corner radius of 7
            // is half its height, which makes the ends round.
            const QRectF capsule(x, (height() - 14) / 2.0, w, 14);
            QPainterPath path;
            path.addRoundedRect(capsule, 7, 7);
            painter.fillPath(path, m_chrome.hoverColor);
            painter.setPen(m_chrome.secondaryTextColor);
            painter.drawText(capsule, Qt::AlignCenter, number);
        }
    }

private:
    // The weight depends on m_selected, so the font, and with it sizeHint, changes as soon as that
    // member does.
    QFont titleFont() const { return sizedFont(font(), 11.5, m_selected ? QFont::DemiBold : QFont::Normal); }
    QFont badgeFont() const { return sizedFont(font(), 9.5, QFont::DemiBold); }

    QString m_symbol;
    bool m_selected = false;
    int m_count = 0;
    AppChrome m_chrome;
};

// Creates all child widgets first, then connects the signals, then fills everything in through
// watchTabs and refresh. A refresh that ran earlier would reach widgets that don't exist yet.
ComposePane::ComposePane(ComposeState& state, Defaults& defaults, TabsAndWindows& tabs, SheetRequests& sheets,
                         bool isFloating, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_defaults(defaults)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_isFloating(isFloating)
    , m_chrome(AppChrome::forPart(QStringLiteral("compose"), defaults))
{
    // Its colours are the custom look's too.
    AppChrome::follow(this);
    setObjectName(QStringLiteral("composePane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());

    m_pages = new QStackedWidget(this);
    auto* composePage = new QWidget(m_pages);
    auto* composeColumn = new QVBoxLayout(composePage);
    composeColumn->setContentsMargins(0, 0, 0, 0);
    composeColumn->setSpacing(0);
    composeColumn->addWidget(buildIssueBar());
    m_editor = new ComposeTextView(m_state, m_defaults, composePage);
    m_editor->setMinimumHeight(60);
    // Return in the editor goes straight to the state's send, without looking at whether the Send
    // button is enabled.
    m_editor->onSend = [this] { m_state.send(); };
    m_editor->onEscape = [this] {
        // Esc closes only the collapsible form; docked and floating stay as they are.
        if (composeForm(m_defaults) == 0)
            collapse();
    };
    composeColumn->addWidget(m_editor, 1);
    composeColumn->addWidget(buildSendBar());
    // The order of the pages matters: refreshTabs selects the compose page as index 0 and the
    // history page as index 1.
    m_pages->addWidget(composePage);
    // An empty holder that keeps index 1 taken until refreshTabs puts the history list in it.
    m_historyPlace = new QWidget(m_pages);
    m_historyPlace->setObjectName(QStringLiteral("composeHistoryPlace"));
    auto* historyLayout = new QVBoxLayout(m_historyPlace);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    historyLayout->setSpacing(0);
    m_pages->addWidget(m_historyPlace);
    column->addWidget(m_pages, 1);

    // Each start() on a running timer begins the 150 ms again, so it fires once, 150 ms after the
    // last edit, and not during steady typing.
    m_issueTimer = new QTimer(this);
    m_issueTimer->setSingleShot(true);
    m_issueTimer->setInterval(150);
    connect(m_issueTimer, &QTimer::timeout, this, [this] {
        refreshTabs();
        refreshIssues();
    });

    connect(&m_state, &ComposeState::textChanged, this, [this] {
        // Needs only the size, so it is done at once even for a large text.
        m_clear->setEnabled(m_state.textSize() > 0);
        // The line count on the tab, like the issues, reads the whole text: for a large one it
        // follows once typing rests.
        if (m_state.textSize() <= scanAtOnceLimit) {
            refreshTabs();
            refreshIssues();
        } else {
            m_issueTimer->start();
        }
    });
    connect(&m_state, &ComposeState::historyChanged, this, &ComposePane::refreshTabs);
    connect(&m_state, &ComposeState::tabChanged, this, &ComposePane::refresh);
    connect(&m_state, &ComposeState::noticeChanged, this, &ComposePane::refreshSendBar);
    // Settings changed anywhere, including by this pane's own controls, arrive here, and only the
    // part that shows the key is refreshed. Other keys are ignored.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == modeKey || key == onTopKey)
            refreshForms();
        else if (key == lineDelayKey)
            refreshDelay();
        else if (key == skipCommentsKey || key == skipBlankKey)
            refreshSendBar();
        else if (key == settingKeys::appearance.name)
            refreshChrome();
        else if (key == settingKeys::fontWeight.name)
            refreshFont();
    });
    connect(&m_tabs, &TabsAndWindows::tabsChanged, this, &ComposePane::watchTabs);
    connect(&m_tabs, &TabsAndWindows::selectedTabIDsChanged, this, &ComposePane::watchTabs);
    connect(&m_tabs, &TabsAndWindows::activeWindowIDChanged, this, &ComposePane::watchTabs);
    connect(&m_tabs, &TabsAndWindows::sendToAllTabsChanged, this, &ComposePane::refreshTarget);
    // Connects to the tabs that exist already; the signals above only report later changes.
    watchTabs();
    refresh();
}

ComposePane::~ComposePane()
{
    // Blocks until the scan held here is finished; if none was ever started, the wait returns at
    // once.
    m_issueFuture.waitForFinished();
    for (const auto& connection : std::as_const(m_tabWatch))
        disconnect(connection);
}

QAbstractButton* ComposePane::composeTab() const
{
    return m_composeTab;
}

QAbstractButton* ComposePane::historyTab() const
{
    return m_historyTab;
}

// The line count last given to the tab. After an edit to a large text it stays at the old number
// until the timer fires.
int ComposePane::composeBadge() const
{
    return m_composeTab->count();
}

int ComposePane::historyBadge() const
{
    return m_historyTab->count();
}

// The selected tab of the active window. The result can be null, so callers test it before use.
std::shared_ptr<TerminalSession> ComposePane::selectedTab() const
{
    return m_tabs.selectedTab(m_tabs.activeWindowID());
}

// Adds the parts from left to right. The row has to be a FilledRow because refreshChrome casts
// m_header back to that type.
QWidget* ComposePane::buildHeader()
{
    auto* header = new FilledRow(this);
    m_header = header;
    header->setObjectName(QStringLiteral("composeHeader"));
    header->setFixedHeight(30);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);

    m_composeTab = new TabButton(QStringLiteral("square.and.pencil"), tr("Compose"), header);
    m_composeTab->setObjectName(QStringLiteral("composeTab"));
    m_composeTab->setToolTip(tr("Compose — type or paste lines, check them, then send"));
    // Only the state is changed here; the page itself turns when tabChanged runs refresh.
    connect(m_composeTab, &QAbstractButton::clicked, this, [this] {
        m_state.setTab(ComposeState::PaneTab::compose);
        m_state.requestFocus();
    });
    m_historyTab = new TabButton(QStringLiteral("clock.arrow.circlepath"), tr("History"), header);
    m_historyTab->setObjectName(QStringLiteral("historyTab"));
    m_historyTab->setToolTip(tr("History — everything you've sent from Compose; double-click to send again"));
    connect(m_historyTab, &QAbstractButton::clicked, this,
            [this] { m_state.setTab(ComposeState::PaneTab::history); });
    row->addWidget(m_composeTab);
    row->addWidget(m_historyTab);

    // Remembers each line in m_dividers so that refreshChrome can colour it; one left out of the
    // list would never get its colour.
    const auto divider = [this, header] {
        auto* line = new FilledRow(header);
        line->setFixedSize(1, 14);
        m_dividers.append(line);
        return line;
    };
    row->addWidget(divider());

    auto* target = new QWidget(header);
    auto* targetRow = new QHBoxLayout(target);
    targetRow->setContentsMargins(0, 0, 0, 0);
    targetRow->setSpacing(3);
    m_targetIcon = new QLabel(target);
    m_target = new QLabel(target);
    m_target->setObjectName(QStringLiteral("composeTarget"));
    // The text follows the tabs' titles, so markup characters in a title must appear as they are
    // and not be read as rich text.
    m_target->setTextFormat(Qt::PlainText);
    m_target->setFont(sizedFont(font(), 10.5, QFont::Medium));
    targetRow->addWidget(m_targetIcon);
    targetRow->addWidget(m_target);
    row->addWidget(target);
    row->addStretch(1);

    m_clear = iconButton(QStringLiteral("composeClear"), header);
    m_clear->setToolTip(tr("Clear the compose area"));
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_state.setText(QString());
        m_state.requestFocus();
    });
    row->addWidget(m_clear);
    row->addWidget(divider());

    const QString formTips[] = {
        tr("Collapse — shrink to a thin bar; click it to open"),
        tr("Dock — keep open under the terminal (drag the top edge to resize)"),
        tr("Float — move to its own window you can place anywhere"),
    };
    for (int form = 0; form < 3; ++form) {
        auto* button
            = iconButton(QStringLiteral("composeForm_%1").arg(QLatin1String(formNames[form])), header);
        button->setFixedSize(24, 20);
        button->setCheckable(true);
        button->setToolTip(formTips[form]);
        // A click toggles a checkable button, so clicking the current form's button would leave it
        // unchecked. refreshForms sets all three from the setting again, whether or not Defaults
        // reports a change.
        connect(button, &QToolButton::clicked, this, [this, form] {
            m_defaults.set(modeKey, QString::fromLatin1(formNames[form]));
            refreshForms();
        });
        m_forms[form] = button;
        row->addWidget(button);
    }
    m_pin = iconButton(QStringLiteral("composeKeepOnTop"), header);
    m_pin->setCheckable(true);
    // For a checkable button, clicked carries the state after the click, so it can be stored
    // directly.
    connect(m_pin, &QToolButton::clicked, this, [this](bool on) { m_defaults.set(onTopKey, on); });
    row->addWidget(m_pin);
    m_collapse = iconButton(QStringLiteral("composeCollapse"), header);
    m_collapse->setToolTip(tr("Collapse (Esc)"));
    connect(m_collapse, &QToolButton::clicked, this, &ComposePane::collapse);
    row->addWidget(m_collapse);
    return header;
}

QWidget* ComposePane::buildIssueBar()
{
    auto* bar = new FilledRow(this);
    m_issueBar = bar;
    bar->setObjectName(QStringLiteral("composeIssueBar"));
    bar->setToolTip(tr("Highlighted characters were probably pasted from a document or email"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
    m_issueIcon = new QLabel(bar);
    m_issueText = new QLabel(bar);
    m_issueText->setObjectName(QStringLiteral("composeIssues"));
    m_issueText->setTextFormat(Qt::PlainText);
    // With the Ignored policy a long list of issues doesn't widen the pane's minimum size; the
    // label takes the space that is left and cuts the rest.
    m_issueText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_issueTail = new QLabel(tr("— these can break CLI commands"), bar);
    m_fixAll = new QPushButton(tr("Fix All"), bar);
    m_fixAll->setObjectName(QStringLiteral("composeFixAll"));
    m_fixAll->setToolTip(tr("Replace smart quotes, long dashes, odd spaces, tabs, and hidden characters with "
                            "plain ASCII (%1 to undo)")
                             .arg(QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText)));
    connect(m_fixAll, &QPushButton::clicked, this, [this] { m_state.fixAll(); });
    for (QWidget* part : {static_cast<QWidget*>(m_issueText), static_cast<QWidget*>(m_issueTail),
                          static_cast<QWidget*>(m_fixAll)})
        part->setFont(sizedFont(font(), 11));
    row->addWidget(m_issueIcon);
    row->addWidget(m_issueText, 1);
    row->addWidget(m_issueTail);
    row->addSpacing(6);
    row->addWidget(m_fixAll);
    // Stays hidden until showIssues gets a list that isn't empty.
    bar->hide();
    return bar;
}

// Controls for sending. The delay and the two skip boxes write to Defaults, and their display is
// read back from there by refreshDelay and refreshSendBar.
QWidget* ComposePane::buildSendBar()
{
    auto* bar = new FilledRow(this);
    m_sendBar = bar;
    bar->setObjectName(QStringLiteral("composeSendBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(10);
    const QFont small = sizedFont(font(), 11);

    m_send = new QPushButton(symbolIcon(QStringLiteral("paperplane.fill")), tr("Send"), bar);
    m_send->setObjectName(QStringLiteral("composeSend"));
    m_send->setToolTip(
        tr("Send everything in the editor and clear it (Return). Shift-Return adds a new line."));
    connect(m_send, &QPushButton::clicked, this, [this] { m_state.send(); });
    row->addWidget(m_send);

    m_delay = new QToolButton(bar);
    m_delay->setObjectName(QStringLiteral("composeDelay"));
    m_delay->setAutoRaise(true);
    m_delay->setPopupMode(QToolButton::InstantPopup);
    m_delay->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_delay->setIcon(symbolIcon(QStringLiteral("timer")));
    m_delay->setToolTip(tr("Delay between lines — slow devices may drop lines sent too fast"));
    auto* menu = new QMenu(m_delay);
    // An action only stores the value. The button's text follows when Defaults reports the key, so
    // a delay chosen in the settings window shows in the same way.
    const auto addDelay = [this, menu](const QString& label, int ms) {
        menu->addAction(label, this, [this, ms] { m_defaults.set(lineDelayKey, ms); });
    };
    addDelay(tr("No delay"), 0);
    for (int ms : {50, 100, 250, 500, 1000, 2000})
        addDelay(tr("%1 ms").arg(ms), ms);
    menu->addSeparator();
    menu->addAction(tr("Custom… (Settings ▸ General)"), this,
                    [this] { m_sheets.openWindow(QStringLiteral("settings"), QStringLiteral("general")); });
    m_delay->setMenu(menu);
    row->addWidget(m_delay);

    m_skipComments = new QCheckBox(tr("Skip comments (# %)"), bar);
    m_skipComments->setObjectName(QStringLiteral("composeSkipComments"));
    m_skipComments->setToolTip(tr("Don't send lines that start with # or % — use them as notes"));
    // toggled also fires when code sets the box, which is why refreshSendBar blocks signals while
    // it does so.
    connect(m_skipComments, &QCheckBox::toggled, this,
            [this](bool on) { m_defaults.set(skipCommentsKey, on); });
    m_skipBlank = new QCheckBox(tr("Skip blank lines"), bar);
    m_skipBlank->setObjectName(QStringLiteral("composeSkipBlank"));
    m_skipBlank->setToolTip(
        tr("Don't send empty lines inside a block (each one presses Enter on the device)"));
    connect(m_skipBlank, &QCheckBox::toggled, this, [this](bool on) { m_defaults.set(skipBlankKey, on); });
    row->addWidget(m_skipComments);
    row->addWidget(m_skipBlank);

    m_notice = new QLabel(bar);
    m_notice->setObjectName(QStringLiteral("composeNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->hide();
    row->addWidget(m_notice);
    row->addStretch(1);

    // The keys as this platform writes them.
    const QString returnKey = QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText);
    const QString newLineKey
        = QKeySequence(Qt::ShiftModifier | Qt::Key_Return).toString(QKeySequence::NativeText);
    m_hint = new QLabel(tr("%1 send  ·  %2 new line").arg(returnKey, newLineKey), bar);
    m_hint->setObjectName(QStringLiteral("composeKeyHint"));
    row->addWidget(m_hint);
    for (QWidget* part : {static_cast<QWidget*>(m_send), static_cast<QWidget*>(m_delay),
                          static_cast<QWidget*>(m_skipComments), static_cast<QWidget*>(m_skipBlank),
                          static_cast<QWidget*>(m_notice), static_cast<QWidget*>(m_hint)})
        part->setFont(small);
    return bar;
}

// Runs when the tabs, the selection or the active window change. It drops the old connections and
// makes new ones for the current tabs; without the first step, each run would add another set and
// one title change would refresh the target several times.
void ComposePane::watchTabs()
{
    // The target's text follows the tabs' titles and states.
    for (const auto& connection : std::as_const(m_tabWatch))
        disconnect(connection);
    m_tabWatch.clear();
    for (const auto& tab : m_tabs.tabs()) {
        m_tabWatch << connect(tab.get(), &TerminalSession::statusChanged, this, &ComposePane::refreshTarget);
        m_tabWatch << connect(tab.get(), &TerminalSession::titleChanged, this, &ComposePane::refreshTarget);
        m_tabWatch << connect(tab.get(), &TerminalSession::sessionChanged, this, &ComposePane::refreshFont);
    }
    // The selected tab may be another one now, so its target text and its font are read again.
    refreshTarget();
    refreshFont();
}

// refreshChrome goes first because the later steps colour their parts from m_chrome.
void ComposePane::refresh()
{
    refreshChrome();
    refreshTabs();
    refreshTarget();
    refreshForms();
    refreshDelay();
    refreshSendBar();
    refreshIssues();
    refreshFont();
}

void ComposePane::refreshTabs()
{
    const bool history = m_state.tab() == ComposeState::PaneTab::history;
    // lineCount goes through the whole text, so textChanged puts this function off for large
    // texts. setState returns early when nothing differs, which makes repeated calls cheap.
    m_composeTab->setState(!history, m_state.lineCount(), m_chrome);
    m_historyTab->setState(history, int(m_state.history().size()), m_chrome);
    // The history list is made the first time its tab shows.
    if (history && !m_history) {
        // Made once and then kept, so going back and forth between the tabs doesn't build the list
        // again. It is a child of the holder and is deleted with it.
        m_history = new ComposeHistoryView(m_state, m_defaults, m_tabs, m_sheets, m_historyPlace);
        m_historyPlace->layout()->addWidget(m_history);
    }
    m_pages->setCurrentIndex(history ? 1 : 0);
    // Clear acts on the editor's text, so it is hidden while the history shows.
    m_clear->setVisible(!history);
    m_clear->setEnabled(m_state.textSize() > 0);
}

void ComposePane::refreshTarget()
{
    // Orange marks the mode in which one send reaches several tabs; otherwise the target is drawn
    // in the quiet secondary colour.
    const bool toAll = m_tabs.sendToAllTabs();
    const QColor colour = toAll ? orange : m_chrome.secondaryTextColor;
    setTextColour(m_target, colour);
    m_target->setText(m_state.targetText());
    m_targetIcon->setPixmap(symbolPixmap(QStringLiteral("arrow.right"), 10, colour, devicePixelRatioF()));
    const QString tip = toAll ? tr("Sends go to every connected tab (Send to All Tabs is on)")
                              : tr("Sends go to the selected tab");
    // Set on the parent, so that the tip covers both the arrow and the text.
    m_target->parentWidget()->setToolTip(tip);
    // With nothing to send to, the button is disabled. This is checked again on each tab status
    // change through watchTabs.
    m_send->setEnabled(!m_state.targets().isEmpty());
}

void ComposePane::refreshForms()
{
    const int form = composeForm(m_defaults);
    for (int each = 0; each < 3; ++each) {
        const bool current = each == form;
        // setChecked doesn't emit clicked, so this can't start the handler that writes the
        // setting.
        m_forms[each]->setChecked(current);
        static const char* const icons[]
            = {"rectangle.bottomhalf.inset.filled", "rectangle.split.1x2", "macwindow.on.rectangle"};
        m_forms[each]->setIcon(symbolIcon(QString::fromLatin1(icons[each]),
                                          current ? QColor(Qt::white) : m_chrome.secondaryTextColor));
        // The current form has a white icon on the highlight colour. The background is filled for
        // that button alone; the others stay transparent with a secondary-coloured icon.
        QPalette palette = m_forms[each]->palette();
        palette.setColor(QPalette::Button,
                         current ? palette.color(QPalette::Highlight) : QColor(Qt::transparent));
        m_forms[each]->setPalette(palette);
        m_forms[each]->setAutoFillBackground(current);
    }
    const bool onTop = setting(m_defaults, settingKeys::floatingComposeOnTop);
    // Keeping on top matters only to the floating form. The pin is still updated while hidden, so
    // it is right when it appears.
    m_pin->setVisible(form == 2);
    m_pin->setChecked(onTop);
    m_pin->setIcon(
        symbolIcon(onTop ? QStringLiteral("pin.fill") : QStringLiteral("pin"), m_chrome.secondaryTextColor));
    m_pin->setToolTip(onTop ? tr("Keeping this window on top — click to allow other windows over it")
                            : tr("Keep this window on top of other windows"));
    // Needs both conditions: the form must be collapsible and this pane must not be the floating
    // one.
    m_collapse->setVisible(form == 0 && !m_isFloating);
}

void ComposePane::refreshDelay()
{
    const qint64 ms = m_defaults.integer(lineDelayKey);
    // 0 reads "No delay" and 250 reads "250 ms". A value that isn't in the menu, such as 300, is
    // shown the same way.
    m_delay->setText(ms == 0 ? tr("No delay") : tr("%1 ms").arg(ms));
}

void ComposePane::refreshSendBar()
{
    // Without the blockers, setChecked would emit toggled and write the value just read back to
    // Defaults. They end with the function, so the user's clicks are heard again.
    const QSignalBlocker comments(m_skipComments);
    const QSignalBlocker blank(m_skipBlank);
    m_skipComments->setChecked(m_defaults.boolean(skipCommentsKey));
    m_skipBlank->setChecked(m_defaults.boolean(skipBlankKey));
    // Why the last send went nowhere, until the text is edited.
    m_notice->setText(m_state.notice());
    m_notice->setVisible(!m_state.notice().isEmpty());
}

void ComposePane::refreshIssues()
{
    // This scan reads the current text, so one still waiting on the timer would only repeat it.
    m_issueTimer->stop();
    const QString text = m_state.text();
    // Counted for small texts too. If scan 7 of a large text is running and the user clears the
    // editor, scan 8 shows its result at once; when 7 arrives it no longer matches and is dropped.
    const quint64 scan = ++m_issueScan;
    if (text.size() <= scanAtOnceLimit) {
        showIssues(CharacterChecks::issues(text));
        return;
    }
    // A large text is read on a pool thread; a newer scan makes an older result stale.
    QPointer<ComposePane> self(this);
    // The worker gets its own QString and the scan's number, and doesn't touch the state or the
    // widgets. The number is compared on the main thread, the same thread that raises it.
    m_issueFuture = QtConcurrent::run([text, scan, self] {
        auto issues = CharacterChecks::issues(text);
        postToMainThread(self, [issues = std::move(issues), scan](ComposePane* pane) {
            if (scan == pane->m_issueScan)
                pane->showIssues(issues);
        });
    });
}

void ComposePane::showIssues(const QList<CharacterChecks::Issue>& issues)
{
    // An empty list just hides the bar; the labels keep their old text unseen until the next
    // issues replace it.
    m_issueBar->setVisible(!issues.isEmpty());
    if (issues.isEmpty())
        return;
    QStringList labels;
    bool fixable = false;
    for (const auto& issue : issues) {
        labels << issue.label;
        // One fixable issue is enough to offer Fix All, even if others in the list can't be fixed.
        fixable = fixable || issue.fixable;
    }
    m_issueText->setText(labels.join(QStringLiteral(" · ")));
    m_fixAll->setVisible(fixable);
}

QFont ComposePane::editorFont() const
{
    // One point smaller than the tab's terminal font but never below 10: 13 gives 12, while 10.5
    // would give 9.5 and is raised to 10. With no tab selected, size 13 and an empty font name are
    // used.
    if (const auto tab = selectedTab())
        return terminalFont(tab->session().fontName, std::max(10.0, tab->session().fontSize - 1), m_defaults);
    return terminalFont(QString(), 13, m_defaults);
}

void ComposePane::refreshFont()
{
    const QFont font = editorFont();
    // sessionChanged may have nothing to do with the font, so the editor is restyled only when the
    // font differs.
    if (font != m_editor->font())
        m_editor->applyStyle(font);
}

void ComposePane::refreshChrome()
{
    // Renewed before all else, because every colour below and in the three refreshes at the end
    // comes from it.
    m_chrome = AppChrome::forPart(QStringLiteral("compose"), m_defaults);
    // These casts hold because buildHeader, buildSendBar, buildIssueBar and the divider lambda
    // create exactly this type. A plain QWidget put in one of these members would make them
    // undefined behaviour.
    static_cast<FilledRow*>(m_header)->fill = m_chrome.chromeColor;
    static_cast<FilledRow*>(m_sendBar)->fill = m_chrome.chromeColor;
    static_cast<FilledRow*>(m_issueBar)->fill = faded(orange, 0.14);
    for (QWidget* line : std::as_const(m_dividers))
        static_cast<FilledRow*>(line)->fill = m_chrome.dividerColor;
    m_clear->setIcon(symbolIcon(QStringLiteral("trash"), m_chrome.secondaryTextColor));
    m_collapse->setIcon(symbolIcon(QStringLiteral("chevron.down"), m_chrome.secondaryTextColor));
    m_issueIcon->setPixmap(
        symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), 12, orange, devicePixelRatioF()));
    setTextColour(m_issueText, m_chrome.textColor);
    setTextColour(m_issueTail, m_chrome.secondaryTextColor);
    setTextColour(m_hint, m_chrome.secondaryTextColor);
    setTextColour(m_notice, orange);
    for (QWidget* part : {static_cast<QWidget*>(m_skipComments), static_cast<QWidget*>(m_skipBlank),
                          static_cast<QWidget*>(m_delay)})
        setTextColour(part, m_chrome.textColor);
    // The tabs, the target and the form buttons keep colours or icons made from the old look, so
    // they are done again here.
    refreshTabs();
    refreshTarget();
    refreshForms();
    update();
}

// Folds the pane through the shared state and gives the keyboard back to the selected terminal, if
// there is one. Both Esc in the editor and the header button end here.
void ComposePane::collapse()
{
    m_state.setExpanded(false);
    if (const auto tab = selectedTab())
        tab->focusTerminal(0);
}

void ComposePane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Palette events can come without a change in this pane's look. refreshChrome stores the new
    // look first, so a further event for the same look stops at this comparison.
    if (event->type() == QEvent::PaletteChange
        && AppChrome::forPart(QStringLiteral("compose"), m_defaults) != m_chrome)
        refreshChrome();
}

void ComposePane::paintEvent(QPaintEvent*)
{
    // The ground behind the children; the header, issue and send bars paint their own fill over
    // it.
    QPainter(this).fillRect(rect(), m_chrome.terminalColor);
}
