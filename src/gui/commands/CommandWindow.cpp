#include "gui/commands/CommandWindow.h"

#include "core/app/TabsAndWindows.h"
#include "gui/platform/Symbols.h"
#include "gui/platform/TextLook.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {
const QColor orange(0xFF, 0x95, 0x00);
} // namespace

ChipButton::ChipButton(const QString& title, const AppChrome& chrome, QWidget* parent)
    : QAbstractButton(parent)
    , m_chrome(chrome)
{
    setText(title);
    setFont(sizedFont(font(), 11.5, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void ChipButton::setChrome(const AppChrome& chrome)
{
    m_chrome = chrome;
    update();
}

QSize ChipButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 8};
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_chrome.hoverColor;
    if (m_hovering)
        fill.setAlphaF(std::min(1.0F, fill.alphaF() * 2));
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(m_chrome.dividerColor, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
    painter.setPen(m_hovering ? m_chrome.textColor : m_chrome.secondaryTextColor);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void ChipButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ChipButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

CommandWindow::CommandWindow(TabsAndWindows& tabs, const AppChrome& chrome, QWidget* parent)
    : QWidget(parent)
    , m_tabs(tabs)
    , m_chrome(chrome)
{
    setObjectName(QStringLiteral("commandWindow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(8);
    m_indicator = new QLabel(this);
    m_indicator->setObjectName(QStringLiteral("commandWindowTarget"));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("commandWindowField"));
    m_field->setFrame(false);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(13);
    m_field->setFont(mono);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::returnPressed, this, &CommandWindow::send);
    m_send = new ChipButton(QStringLiteral("Send"), m_chrome, this);
    m_send->setObjectName(QStringLiteral("commandWindowSend"));
    m_send->setToolTip(QStringLiteral("Send this line (Return) \u00B7 \u2191/\u2193 for history"));
    connect(m_send, &QAbstractButton::clicked, this, &CommandWindow::send);
    row->addWidget(m_indicator);
    row->addWidget(m_field, 1);
    row->addWidget(m_send);
    connect(&m_tabs, &TabsAndWindows::sendToAllTabsChanged, this, &CommandWindow::followSwitch);
    setChrome(chrome);
}

void CommandWindow::setChrome(const AppChrome& chrome)
{
    m_chrome = chrome;
    m_send->setChrome(chrome);
    QPalette colours = m_field->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, chrome.textColor);
    colours.setColor(QPalette::PlaceholderText, chrome.secondaryTextColor);
    m_field->setPalette(colours);
    followSwitch();
    update();
}

void CommandWindow::followSwitch()
{
    const bool toAll = m_tabs.sendToAllTabs();
    m_indicator->setPixmap(
        toAll
            ? symbolPixmap(QStringLiteral("square.stack.3d.down.right.fill"), 12, orange, devicePixelRatioF())
            : symbolPixmap(QStringLiteral("chevron.right"), 12, m_chrome.accentColor, devicePixelRatioF()));
    m_indicator->setProperty("toAll", toAll);
    m_indicator->setToolTip(toAll ? QStringLiteral("Sending to all connected tabs")
                                  : QStringLiteral("Sending to the current tab"));
    m_field->setPlaceholderText(toAll ? QStringLiteral("Send to all connected tabs\u2026")
                                      : QStringLiteral("Send to current tab\u2026"));
}

void CommandWindow::send()
{
    const QString text = m_field->text();
    m_tabs.sendText(text, true, 0, 0, std::nullopt, true);
    if (!text.isEmpty() && (m_history.isEmpty() || m_history.last() != text))
        m_history.append(text);
    m_historyIndex = m_history.size();
    m_field->clear();
    m_field->setFocus();
}

void CommandWindow::browseHistory(int delta)
{
    if (m_history.isEmpty())
        return;
    m_historyIndex = std::clamp<qsizetype>(m_historyIndex + delta, 0, m_history.size());
    m_field->setText(m_historyIndex < m_history.size() ? m_history.at(m_historyIndex) : QString());
}

bool CommandWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The arrows always belong to the history, also when it is empty.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            browseHistory(key == Qt::Key_Up ? -1 : 1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommandWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_chrome.chromeColor);
    QColor line = m_chrome.dividerColor;
    line.setAlphaF(line.alphaF() * 0.6);
    painter.fillRect(QRect(0, 0, width(), 1), line);
}

void CommandWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_field->setFocus();
    }
}
