/*
 * Draws a capsule with a dot and a line of text, and dresses a button for starting or stopping.
 * Measuring and painting share text(), textFont() and the spacing constants, so the space asked
 * for fits what is drawn. setRunning() is the one place that changes the state, and it prompts
 * both a new measurement and a repaint. The two free functions take turns on the same button, so
 * both set the text, the icon and the style sheet.
 */
#include "gui/servers/ServerStatusPill.h"

#include "gui/platform/Symbols.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int dot = 9;
constexpr int gap = 8;
constexpr int padX = 12;
constexpr int padY = 6;
const QColor green(0x34, 0xc7, 0x59);

} // namespace

ServerStatusPill::ServerStatusPill(const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ServerStatusPill::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    // The two texts can differ in width and the size policy is fixed, so the layout has to ask
    // sizeHint() again; a repaint alone would keep the old width.
    updateGeometry();
    update();
}

QString ServerStatusPill::text() const
{
    return m_name + (m_running ? tr(" running") : tr(" stopped"));
}

QFont ServerStatusPill::textFont() const
{
    QFont semibold = font();
    semibold.setWeight(QFont::DemiBold);
    return semibold;
}

QSize ServerStatusPill::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    // A text 80 wide and 16 high gives 12 + 9 + 8 + 80 + 12 = 121 by 6 + 16 + 6 = 28.
    return {padX + dot + gap + metrics.horizontalAdvance(text()) + padX,
            padY + std::max(dot, metrics.height()) + padY};
}

void ServerStatusPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const QColor tone = m_running ? green : secondary;
    QColor capsule = tone;
    capsule.setAlphaF(m_running ? 0.15 : 0.12);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    // Half the height as radius makes the ends half circles: a widget 28 high has a frame of 27
    // and a radius of 13.5.
    shape.addRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    painter.fillPath(shape, capsule);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tone);
    painter.drawEllipse(QRectF(padX, (height() - dot) / 2.0, dot, dot));
    painter.setFont(textFont());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(padX + dot + gap, 0, width() - padX - dot - gap, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}

void stopButtonLabel(QAbstractButton* button)
{
    button->setText(QObject::tr("Stop"));
    button->setIcon(symbolIcon(QStringLiteral("stop.fill")));
    // Drops the green sheet that startButtonLabel() may have left on this button.
    button->setStyleSheet({});
}

void startButtonLabel(QAbstractButton* button, const QString& title)
{
    button->setText(title);
    button->setIcon(symbolIcon(QStringLiteral("play.fill"), Qt::white));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: #34c759; color: white; border-radius: 5px;"
                       " padding: 4px 12px; }"
                       "QPushButton:pressed { background: #2da84b; }"
                       "QPushButton:disabled { background: #9fdcae; }"));
}
