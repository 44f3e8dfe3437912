/*
 * Builds every item of the strip once in the constructor and from then on only updates, shows or
 * hides them. Signals of the tab, the library, the sheets and the settings lead to refresh(),
 * which reads all values afresh instead of being told what changed. setTab() moves the per-tab
 * connections from the old tab to the new one and refreshes. Chips are the exception to the fixed
 * items: rebuildChips() and fillChip() make and delete them through factories kept in one table
 * that all bars share.
 */
#include "gui/tabs/StatusBar.h"

#include "core/app/SessionLibrary.h"
#include "core/app/SheetRequests.h"
#include "core/app/TabsAndWindows.h"
#include "core/model/SessionOptions.h"
#include "core/model/SessionPaths.h"
#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/terminal/TerminalScreen.h"
#include "gui/platform/FileManager.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/ShownText.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"
#include "gui/tabs/CopiedFlash.h"
#include "gui/waitclock/WaitClockDot.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <cmath>

namespace {

// The table is a local static, made on first use, so a factory can be registered before any bar
// exists and in any order of static initialisation. It is returned by reference because
// setChipFactory() writes to it.
QHash<StatusBar::Chip, StatusBar::ChipFactory>& chipFactories()
{
    static QHash<StatusBar::Chip, StatusBar::ChipFactory> factories;
    return factories;
}

QString keyText(KeyShortcut shortcut)
{
    return keySequence(shortcut).toString(QKeySequence::NativeText);
}

// One of the first four items: its own margins and a short divider at its trailing edge.
class Item : public QWidget
{
public:
    Item(QWidget* parent, int margin, bool divider)
        : QWidget(parent)
        , m_divider(divider)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(margin, 0, margin, 0);
        row->setSpacing(5);
    }
    // The cast holds because the constructor installs a QHBoxLayout; giving an Item another kind
    // of layout would break it.
    QHBoxLayout* row() const { return static_cast<QHBoxLayout*>(layout()); }
    QColor dividerColor;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_divider)
            return;
        QPainter painter(this);
        // A strip 1 wide and 12 high at the right edge, centred vertically: in an item 23 high it
        // starts at (23 - 12) / 2 = 5.5.
        painter.fillRect(QRectF(width() - 1, (height() - 12) / 2.0, 1, 12), dividerColor);
    }

private:
    bool m_divider;
};

// A one-line text cut in the middle when the room is short (addresses keep both ends).
class MiddleElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override
    {
        // Short texts whole; longer ones may be cut down to a few characters.
        const int whole = fontMetrics().horizontalAdvance(text());
        // The least width is the smaller of the whole text and six ellipses. With an ellipsis 11
        // wide, a text of 40 asks for 40 and one of 300 asks for 66. The height of 0 sets no lower
        // limit.
        return {std::min(whole, fontMetrics().horizontalAdvance(QStringLiteral("…")) * 6), 0};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        // The text is cut only while painting, so text() still returns the full string. The
        // comparison in setText() relies on that, and a resize needs no new text.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
        painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }
};

// "Save Session": white on a capsule in the system accent colour.
class CapsuleButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        // Left margin 8, icon 12, gap 4, the text, right margin 8: a text 60 wide gives 92.
        // paintEvent() uses the same numbers for its positions, so change both together.
        return {8 + 12 + 4 + text.width() + 8, std::max(text.height(), 12) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a point is taken off at the top and the bottom, so the capsule is one point lower
        // than the widget.
        const QRectF capsule = QRectF(rect()).adjusted(0, 0.5, 0, -0.5);
        // The colour comes from the application's palette, not the widget's, so a palette set on
        // the bar does not change it. Disabled is tested first, so a disabled button is faded and
        // never darkened.
        QColor fill = QApplication::palette().color(QPalette::Highlight);
        if (!isEnabled())
            fill.setAlphaF(0.45f);
        else if (isDown())
            fill = fill.darker(115);
        QPainterPath path;
        path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
        painter.fillPath(path, fill);
        const qreal dpr = devicePixelRatioF();
        const QPixmap icon = symbolPixmap(QStringLiteral("plus.rectangle.on.folder"), 12, Qt::white, dpr);
        painter.drawPixmap(QPointF(8, (height() - 12) / 2.0), icon);
        painter.setPen(Qt::white);
        painter.setFont(font());
        // The text starts at 24, just after the margin, icon and gap, and its box reaches to the
        // right edge.
        painter.drawText(QRectF(8 + 12 + 4, 0, width() - 24, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }
};

QToolButton* plainButton(QWidget* parent, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    // Without focus on click, using the bar leaves the keyboard focus where it was, for example in
    // the terminal.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void setText(QLabel* label, const QString& text)
{
    // refresh() runs often and sets every text again; skipping equal ones avoids needless layout
    // and repaint work.
    if (label->text() != text)
        label->setText(text);
}

void setToolTipIfChanged(QWidget* widget, const QString& text)
{
    if (widget->toolTip() != text)
        widget->setToolTip(text);
}

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    // Labels draw with WindowText and tool buttons with ButtonText, so both roles are kept equal
    // and one helper serves both kinds of widget.
    if (palette.color(QPalette::WindowText) == colour && palette.color(QPalette::ButtonText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

} // namespace

StatusDotView::StatusDotView(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
}

void StatusDotView::setStatus(const TerminalSession::Status& status)
{
    // The message does not change the dot.
    if (status.kind == m_status.kind)
        return;
    m_status = status;
    update();
}

void StatusDotView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    StatusDot::paint(painter, QRectF(rect()).center(), m_status);
}

// A second factory for the same chip replaces the first. Existing bars are not told: a bar whose
// slot is still empty finds the factory at its next refresh, and a chip already made stays.
void StatusBar::setChipFactory(Chip chip, ChipFactory factory)
{
    chipFactories().insert(chip, std::move(factory));
}

// NaN is tested first because its comparisons are all false, so std::clamp would hand it back and
// the cast to int would be undefined. The fraction is cut, not rounded: 13.9 shows as 13.
int StatusBar::shownPoints(double size)
{
    // A stored size can be anything a file held: only a bounded value becomes a whole number.
    const double bounded = std::isnan(size) ? Session::minFontSize
                                            : std::clamp(size, Session::minFontSize, Session::maxFontSize);
    return int(std::trunc(bounded));
}

double StatusBar::defaultSize(const Defaults& defaults)
{
    return storedDefaultFontSize(defaults);
}

void StatusBar::revealLog(const TerminalSession& tab, const FileManagerReveal& how)
{
    const QString path = tab.logs().logPath();
    if (!path.isEmpty())
        revealInFileManager({path}, how);
}

StatusBar::StatusBar(Defaults& defaults, SessionLibrary& library, TabsAndWindows& tabs, SheetRequests& sheets,
                     QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_library(library)
    , m_tabs(tabs)
    , m_sheets(sheets)
    , m_chrome(AppChrome::current(defaults))
{
    setObjectName(QStringLiteral("statusBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(sizedFont(QApplication::font(), 11, QFont::Medium));

    m_row = new QHBoxLayout(this);
    // The top margin of 1 keeps the items off the line that paintEvent() draws along the upper
    // edge.
    m_row->setContentsMargins(0, 1, 0, 0);
    m_row->setSpacing(0);

    auto* connection = new Item(this, 10, true);
    connection->setObjectName(QStringLiteral("connectionItem"));
    m_dot = new StatusDotView(connection);
    m_dot->setObjectName(QStringLiteral("statusDot"));
    m_connectionText = new QLabel(connection);
    m_connectionText->setObjectName(QStringLiteral("connectionText"));
    // The text can be a status message from the session; as plain text, anything in it that looks
    // like markup is shown literally. The address label is set the same way.
    m_connectionText->setTextFormat(Qt::PlainText);
    connection->row()->addWidget(m_dot);
    connection->row()->addWidget(m_connectionText);
    m_connection = connection;

    auto* protocol = new Item(this, 10, true);
    protocol->setObjectName(QStringLiteral("protocolItem"));
    protocol->setToolTip(tr("Connection protocol"));
    m_protocolIcon = new QLabel(protocol);
    m_protocolText = new QLabel(protocol);
    m_protocolText->setObjectName(QStringLiteral("protocolText"));
    protocol->row()->addWidget(m_protocolIcon);
    protocol->row()->addWidget(m_protocolText);
    m_protocol = protocol;

    auto* address = new Item(this, 10, true);
    address->setObjectName(QStringLiteral("addressItem"));
    m_addressText = new MiddleElidedLabel(address);
    m_addressText->setObjectName(QStringLiteral("addressText"));
    m_addressText->setTextFormat(Qt::PlainText);
    m_addressText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    address->row()->addWidget(m_addressText);
    m_address = address;

    auto* cipher = new Item(this, 10, true);
    cipher->setObjectName(QStringLiteral("cipherItem"));
    m_cipherIcon = new QLabel(cipher);
    m_cipherIcon->setPixmap(symbolPixmap(QStringLiteral("key.horizontal"), 12, orange, devicePixelRatioF()));
    m_cipherText = new QLabel(cipher);
    m_cipherText->setObjectName(QStringLiteral("cipherText"));
    // Set on the item, so the label inside inherits it. A colour set here also stays when
    // setChrome() gives the bar a new palette.
    setTextColour(cipher, orange);
    cipher->row()->addWidget(m_cipherIcon);
    cipher->row()->addWidget(m_cipherText);
    m_cipher = cipher;

    for (QWidget* item : {m_connection, m_protocol, m_address, m_cipher})
        m_row->addWidget(item);
    m_row->addSpacing(8);
    // The stretch takes the spare width, which pushes everything added after it to the right end.
    m_row->addStretch(1);

    const std::pair<Chip, const char*> chips[] = {{Chip::monitoring, "monitorChipSlot"},
                                                  {Chip::waitClock, "waitClockChipSlot"},
                                                  {Chip::steps, "stepsChipSlot"}};
    // Each chip gets a fixed slot now, so its place in the row does not depend on when, or
    // whether, its chip is made.
    for (const auto& [chip, name] : chips) {
        auto* slot = new QWidget(this);
        slot->setObjectName(QString::fromLatin1(name));
        auto* layout = new QHBoxLayout(slot);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_chipSlots.insert(chip, slot);
        m_row->addWidget(slot);
    }

    m_copied = new CopiedFlash(this);
    m_copied->setObjectName(QStringLiteral("copiedNotice"));
    // Hidden explicitly, so showing the bar does not show the notice with it and set off a flash
    // before anything was copied.
    m_copied->hide();
    m_row->addWidget(m_copied);

    m_saveItem = new QWidget(this);
    m_saveItem->setObjectName(QStringLiteral("saveSessionItem"));
    auto* saveRow = new QHBoxLayout(m_saveItem);
    saveRow->setContentsMargins(6, 0, 6, 0);
    m_save = new CapsuleButton(m_saveItem);
    m_save->setObjectName(QStringLiteral("saveSessionButton"));
    m_save->setText(tr("Save Session"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setFocusPolicy(Qt::NoFocus);
    m_save->setToolTip(tr("This connection isn't in your session list yet — click to save it (%1)")
                           .arg(keyText(KeyShortcut::saveTabToSessionList)));
    saveRow->addWidget(m_save);
    m_row->addWidget(m_saveItem);
    // m_tab turns null by itself when the tab is destroyed, so each click handler that uses the
    // tab tests it at the moment of the click.
    connect(m_save, &QToolButton::clicked, this, [this] {
        if (m_tab)
            m_tabs.saveTabAsSession(*m_tab);
    });

    m_recordItem = new QWidget(this);
    m_recordItem->setObjectName(QStringLiteral("recordingItem"));
    auto* recordRow = new QHBoxLayout(m_recordItem);
    recordRow->setContentsMargins(10, 0, 10, 0);
    m_record = plainButton(m_recordItem, QStringLiteral("recordingButton"));
    m_record->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_record->setIcon(symbolIcon(QStringLiteral("record.circle.fill"), red));
    m_record->setIconSize(QSize(12, 12));
    m_record->setText(tr("REC"));
    setTextColour(m_record, red);
    recordRow->addWidget(m_record);
    m_row->addWidget(m_recordItem);
    // m_reveal is read at the click, so a file manager set after construction is used too.
    connect(m_record, &QToolButton::clicked, this, [this] {
        if (m_tab)
            revealLog(*m_tab, m_reveal);
    });

    m_terminalGroup = new QWidget(this);
    m_terminalGroup->setObjectName(QStringLiteral("terminalGroup"));
    auto* group = new QHBoxLayout(m_terminalGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(0);
    auto* sizeControl = new QWidget(m_terminalGroup);
    auto* sizeRow = new QHBoxLayout(sizeControl);
    sizeRow->setContentsMargins(8, 0, 8, 0);
    sizeRow->setSpacing(2);
    m_smaller = plainButton(sizeControl, QStringLiteral("smallerTextButton"));
    m_smaller->setIcon(symbolIcon(QStringLiteral("minus")));
    m_smaller->setIconSize(QSize(10, 10));
    m_smaller->setFixedSize(16, 16);
    m_smaller->setToolTip(tr("Smaller text (%1)").arg(keyText(KeyShortcut::smallerText)));
    m_sizeButton = plainButton(sizeControl, QStringLiteral("textSizeButton"));
    // The minimum width keeps the plus button from moving between short labels such as "9 pt" and
    // "10 pt" as long as both fit in it.
    m_sizeButton->setMinimumWidth(34);
    m_bigger = plainButton(sizeControl, QStringLiteral("biggerTextButton"));
    m_bigger->setIcon(symbolIcon(QStringLiteral("plus")));
    m_bigger->setIconSize(QSize(10, 10));
    m_bigger->setFixedSize(16, 16);
    m_bigger->setToolTip(tr("Bigger text (%1)").arg(keyText(KeyShortcut::biggerText)));
    sizeRow->addWidget(m_smaller);
    sizeRow->addWidget(m_sizeButton);
    sizeRow->addWidget(m_bigger);
    group->addWidget(sizeControl);
    // The step starts from the stored size, not from the whole number on the button: at 13.5 the
    // button says 13 pt, and smaller asks for 12.5.
    connect(m_smaller, &QToolButton::clicked, this, [this] {
        if (m_tab)
            changeFont(m_tab->session().fontSize - 1);
    });
    connect(m_bigger, &QToolButton::clicked, this, [this] {
        if (m_tab)
            changeFont(m_tab->session().fontSize + 1);
    });
    // The default is read at the click, so a changed setting counts at once. changeFont() itself
    // does nothing without a tab.
    connect(m_sizeButton, &QToolButton::clicked, this, [this] { changeFont(defaultSize(m_defaults)); });

    m_encoding = new QLabel(tr("UTF-8"), m_terminalGroup);
    m_encoding->setObjectName(QStringLiteral("encodingText"));
    m_encoding->setContentsMargins(10, 0, 10, 0);
    m_encoding->setToolTip(tr("Character encoding"));
    group->addWidget(m_encoding);
    m_terminalSize = new QLabel(m_terminalGroup);
    m_terminalSize->setObjectName(QStringLiteral("terminalSizeText"));
    m_terminalSize->setContentsMargins(10, 0, 10, 0);
    m_terminalSize->setToolTip(tr("Terminal size in columns × rows"));
    group->addWidget(m_terminalSize);
    m_row->addWidget(m_terminalGroup);

    connect(&m_library, &SessionLibrary::sessionsChanged, this, &StatusBar::refresh);
    connect(&m_sheets, &SheetRequests::sheetsChanged, this, &StatusBar::refresh);
    // The default size, shown in the size button's tooltip, is the setting this handler watches;
    // changes to other keys cause no refresh.
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == settingKeys::defaultFontSize.name)
            refresh();
    });
    // This has to come after all items are made: setChrome() writes to the dividers and icons and
    // ends with a refresh().
    setChrome(m_chrome);
    refresh();
}

void StatusBar::setChrome(const AppChrome& chrome)
{
    m_chrome = chrome;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, chrome.chromeColor);
    palette.setColor(QPalette::WindowText, chrome.secondaryTextColor);
    palette.setColor(QPalette::ButtonText, chrome.secondaryTextColor);
    setPalette(palette);
    // The four members are held as QWidget pointers, but the constructor makes each of them as an
    // Item, which is what allows the cast. Anything else added to this list must be an Item too.
    for (QWidget* item : {m_connection, m_protocol, m_address, m_cipher})
        static_cast<Item*>(item)->dividerColor = chrome.dividerColor;
    // Symbols in the text colour of the bar.
    m_smaller->setIcon(symbolIcon(QStringLiteral("minus"), chrome.secondaryTextColor));
    m_bigger->setIcon(symbolIcon(QStringLiteral("plus"), chrome.secondaryTextColor));
    // Emptying the pixmap forces refresh() to draw the protocol symbol again in the new colour;
    // with the same symbol name it would otherwise keep the old picture.
    m_protocolIcon->setPixmap(QPixmap());
    refresh();
    update();
}

void StatusBar::setTab(TerminalSession* tab)
{
    if (tab == m_tab.data())
        return;
    // The old tab may live on in the background, and without this its changes would go on
    // refreshing a bar that shows another tab. The handles are kept in a list because the logs,
    // steps and screen are senders of their own, which disconnecting from the tab alone would not
    // cover.
    for (const auto& connection : m_tabWatch)
        disconnect(connection);
    m_tabWatch.clear();
    m_tab = tab;
    if (tab) {
        // Only the tab's published changes and its size redraw the bar, never its output.
        for (auto signal : {&TerminalSession::statusChanged, &TerminalSession::sessionChanged,
                            &TerminalSession::lastCopiedChanged})
            m_tabWatch << connect(tab, signal, this, &StatusBar::refresh);
        m_tabWatch << connect(&tab->logs(), &TabLogs::loggingChanged, this, &StatusBar::refresh);
        m_tabWatch << connect(&tab->steps(), &TabSteps::scriptChanged, this, &StatusBar::refresh);
        // A resize can send many size changes in a row, so they update just the one label instead
        // of running the whole refresh().
        m_tabWatch << connect(&tab->screen(), &TerminalScreen::sizeChanged, this, &StatusBar::refreshSize);
    }
    refresh();
}

void StatusBar::changeFont(double size)
{
    if (m_tab)
        m_tabs.setTabFont(*m_tab, std::nullopt, size);
}

void StatusBar::refreshSize()
{
    // refresh() calls this for terminal tabs only, but the size signal comes here directly, so the
    // tab is tested again.
    if (!m_tab)
        return;
    setText(m_terminalSize,
            QStringLiteral("%1 × %2").arg(m_tab->screen().columns()).arg(m_tab->screen().rows()));
}

// Can be called at any time and repeatedly. Texts and tooltips of hidden items may be set as well;
// visibility alone decides what is seen.
void StatusBar::refresh()
{
    TerminalSession* tab = m_tab.data();
    if (!tab) {
        for (QWidget* item :
             {m_connection, m_protocol, m_address, m_cipher, m_saveItem, m_recordItem, m_terminalGroup})
            item->hide();
        m_copied->hide();
        // Needed without a tab too: it deletes the chips of the tab that was shown before.
        rebuildChips();
        return;
    }
    const Session& session = tab->session();
    const TerminalSession::Status status = tab->status();
    const bool terminal = tab->isTerminalTab();

    m_dot->setStatus(status);
    switch (status.kind) {
    case TerminalSession::Status::Kind::connecting:
        setText(m_connectionText, tr("Connecting…"));
        break;
    case TerminalSession::Status::Kind::connected:
        setText(m_connectionText, tr("Connected"));
        break;
    case TerminalSession::Status::Kind::disconnected:
        // The disconnected state has no wording of its own: the session's message is shown as it
        // is, and an empty message leaves the label empty.
        setText(m_connectionText, status.message);
        break;
    }
    setToolTipIfChanged(m_connection,
                        status.kind == TerminalSession::Status::Kind::connected
                            ? tr("Connection status: connected")
                            : tr("Connection status — press Enter in the terminal to reconnect "
                                 "when disconnected"));
    m_connection->show();

    const QString symbol = symbolName(session.proto);
    // The symbol name is kept as a property on the label, so the picture is drawn again only for
    // another protocol symbol or after setChrome() has emptied it.
    if (m_protocolIcon->property("symbol").toString() != symbol || m_protocolIcon->pixmap().isNull()) {
        m_protocolIcon->setProperty("symbol", symbol);
        m_protocolIcon->setPixmap(symbolPixmap(symbol, 12, m_chrome.secondaryTextColor, devicePixelRatioF()));
    }
    setText(m_protocolText, displayName(session.proto));
    m_protocol->show();

    const bool serial = session.proto == ConnProtocol::serial;
    // Serial sessions are named separately because their line holds a port and baud rate instead
    // of a host; the tooltip follows the same split.
    m_address->setVisible(needsHost(session.proto) || serial);
    setText(m_addressText, addressLine(session));
    setToolTipIfChanged(m_address, serial ? tr("Serial port and baud rate") : tr("User, host, and port"));

    const AlgorithmMode mode = session.algorithms.mode;
    // The item appears only for protocols over SSH whose mode differs from the OpenSSH default.
    // Every mode other than allSupported reads "Custom ciphers", which would be wrong for the
    // default mode, but there the item is hidden.
    m_cipher->setVisible(usesSSH(session.proto) && mode != AlgorithmMode::openSSHDefault);
    const bool all = mode == AlgorithmMode::allSupported;
    setText(m_cipherText, all ? tr("All ciphers") : tr("Custom ciphers"));
    setToolTipIfChanged(m_cipher,
                        all ? tr("This session offers every SSH algorithm, including weaker legacy ones "
                                 "for old devices")
                            : tr("This session uses a custom list of SSH algorithms (edit in session "
                                 "settings ▸ Ciphers)"));

    rebuildChips();

    // The notice exists only while the tab has copied something; shown again, it flashes again.
    const std::optional<QDateTime> copied = tab->lastCopied();
    // The date goes in before the notice is shown. On a first copy the notice is hidden, so
    // setDate() only stores the date and becoming visible flashes once. On a later copy it is
    // already visible, so setDate() flashes and setVisible() changes nothing.
    if (copied)
        m_copied->setDate(*copied);
    m_copied->setVisible(copied.has_value());

    m_saveItem->setVisible(!m_tabs.isSavedSession(*tab) && session.proto != ConnProtocol::local);
    // The button needs the session editor sheet; sheetsChanged leads back here when that may have
    // changed.
    m_save->setEnabled(m_sheets.hasSheet(SheetKind::sessionEditor));

    const bool logging = tab->logs().isLogging();
    m_recordItem->setVisible(logging);
    if (logging) {
        // If the path is empty while logging is on, the tooltip says "a log file" instead of
        // leaving a gap.
        const QString path = tab->logs().logPath();
        setToolTipIfChanged(m_record,
                            plainToolTip(tr("Recording to %1 — click to show it in the file manager")
                                             .arg(path.isEmpty() ? tr("a log file") : path)));
    }

    m_terminalGroup->setVisible(terminal);
    if (terminal) {
        m_sizeButton->setText(QStringLiteral("%1 pt").arg(shownPoints(session.fontSize)));
        // The default goes through shownPoints() as well, so the tooltip and the button cut sizes
        // alike: a default of 13.5 reads 13 pt in both.
        setToolTipIfChanged(m_sizeButton,
                            tr("Text size — click for the default (%1 pt, %2)")
                                .arg(shownPoints(defaultSize(m_defaults)))
                                .arg(keyText(KeyShortcut::defaultTextSize)));
        refreshSize();
    }
}

void StatusBar::rebuildChips()
{
    TerminalSession* tab = m_tab.data();
    const bool hasScript = tab && tab->steps().script() != nullptr;
    // A null id stands for no tab, so going from a tab to none counts as a change of tab and
    // clears the chips.
    const QUuid tabID = tab ? tab->id() : QUuid();
    if (tabID != m_chipsTab) {
        // Another tab: its chips are made afresh.
        for (auto& chip : m_chips)
            delete chip.data();
        m_chips.clear();
        m_chipsTab = tabID;
    } else if (hasScript != m_chipsScript) {
        // For the same tab, only the steps chip depends on a script. It goes when a script appears
        // or disappears; replacing one script with another leaves the flag true and keeps the
        // chip.
        delete m_chips.value(Chip::steps).data();
        m_chips.remove(Chip::steps);
    }
    m_chipsScript = hasScript;
    // These calls run at every refresh, but a chip that is wanted and already there is left alone,
    // so it keeps its own state.
    fillChip(Chip::monitoring, tab != nullptr);
    fillChip(Chip::waitClock, tab && tab->isTerminalTab());
    fillChip(Chip::steps, hasScript);
}

void StatusBar::fillChip(Chip chip, bool wanted)
{
    QWidget* slot = m_chipSlots.value(chip);
    if (!wanted) {
        // The chips are held by QPointer, so one already destroyed elsewhere reads as null here,
        // and deleting null does nothing.
        delete m_chips.value(chip).data();
        m_chips.remove(chip);
    } else if (!m_chips.value(chip) && m_tab) {
        // The factory is copied out of the table, so it stays valid even if the table changes
        // while it runs.
        const ChipFactory factory = chipFactories().value(chip);
        if (factory) {
            // A factory may return null for a tab it has nothing to show for. Nothing is stored
            // then, so the next refresh asks it again.
            if (QWidget* made = factory(*m_tab, slot)) {
                slot->layout()->addWidget(made);
                m_chips.insert(chip, made);
            }
        }
    }
    // An empty slot is hidden, so it takes no room in the row.
    slot->setVisible(m_chips.value(chip) != nullptr);
}

QSize StatusBar::sizeHint() const
{
    return {QWidget::sizeHint().width(), barHeight};
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_chrome.chromeColor);
    QColor line = m_chrome.dividerColor;
    // The top line uses 60 % of the divider's own opacity: a divider at 0.5 gives a line at 0.3.
    line.setAlphaF(line.alphaF() * 0.6f);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}
