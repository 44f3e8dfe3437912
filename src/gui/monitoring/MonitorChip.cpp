/*
 * Keeps one small button in step with the monitoring model. Signals of the model lead to follow(),
 * which picks a face and its text, then shows or hides the button and asks for a new layout and
 * repaint. Size and painting both start from that stored face, so the two have to use the same
 * margins and mark sizes. A click is passed to the sheet requests as a window ID; the button
 * itself opens nothing.
 */
#include "gui/monitoring/MonitorChip.h"

#include "core/app/SheetRequests.h"
#include "core/monitoring/MonitoringModel.h"
#include "gui/monitoring/MonitoringWindow.h"
#include "gui/platform/KeyShortcuts.h"
#include "gui/platform/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int spacing = 4;
constexpr int dot = 6;
constexpr int symbol = 12;
constexpr int capsuleX = 8;
constexpr int capsuleY = 1;
const QColor red(0xff, 0x3b, 0x30);

} // namespace

MonitorChip::MonitorChip(MonitoringModel& monitoring, SheetRequests& sheets, QWidget* parent)
    : QAbstractButton(parent)
    , m_monitoring(monitoring)
{
    setObjectName(QStringLiteral("monitorChip"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Monitoring & Alarms (%1)")
                   .arg(keySequence(KeyShortcut::monitoring).toString(QKeySequence::NativeText)));
    setContentsMargins(8, 0, 8, 0);
    connect(this, &QAbstractButton::clicked, &sheets,
            [&sheets] { sheets.openWindow(MonitoringWindow::windowID); });
    // The loop compiles only while these signals share one signature; a signal with parameters
    // needs a connect of its own.
    for (auto signal : {&MonitoringModel::alarmsChanged, &MonitoringModel::configChanged,
                        &MonitoringModel::statesChanged, &MonitoringModel::syslogListeningChanged})
        connect(&m_monitoring, signal, this, &MonitorChip::follow);
    follow();
}

// Takes the first case that holds. With 2 open alarms and 3 sessions down the text is "2 alarms";
// once the alarms are gone it becomes "3 down". Down states count only while something is watched.
void MonitorChip::follow()
{
    const int alarms = m_monitoring.openAlarmCount();
    const auto watched = m_monitoring.config().watched.size();
    qsizetype down = 0;
    for (const DeviceState& state : m_monitoring.states())
        down += state.state == QLatin1String("down");
    const bool listening = m_monitoring.syslogListening().has_value();
    if (alarms > 0) {
        m_face = Face::alarms;
        setText(alarms == 1 ? tr("%1 alarm").arg(alarms) : tr("%1 alarms").arg(alarms));
    } else if (watched > 0 && down > 0) {
        m_face = Face::down;
        setText(tr("%1 down").arg(down));
    } else if (watched > 0) {
        m_face = Face::watched;
        setText(tr("%1 watched").arg(watched));
    } else if (listening) {
        m_face = Face::syslogOn;
        setText(tr("Syslog on"));
    } else {
        m_face = Face::hidden;
        setText({});
    }
    setVisible(m_face != Face::hidden);
    // sizeHint() depends on the face as well as the text, so the layout has to ask again.
    updateGeometry();
    update();
}

QColor MonitorChip::tone() const
{
    if (m_face == Face::alarms)
        return Qt::white;
    if (m_face == Face::down)
        return red;
    return palette().color(QPalette::PlaceholderText);
}

// For a text 50 pixels wide the alarm face needs 8 + 8 + 6 + 4 + 50 + 8 + 8 = 92 pixels, the other
// visible faces 8 + 12 + 4 + 50 + 8 = 82.
QSize MonitorChip::sizeHint() const
{
    if (m_face == Face::hidden)
        return {0, 0};
    const QFontMetrics metrics(font());
    const int mark = m_face == Face::alarms ? dot : symbol;
    const int inner = m_face == Face::alarms ? capsuleX : 0;
    const QMargins outer = contentsMargins();
    return {outer.left() + inner + mark + spacing + metrics.horizontalAdvance(text()) + inner + outer.right(),
            std::max(metrics.height(), symbol) + 2 * capsuleY};
}

void MonitorChip::paintEvent(QPaintEvent*)
{
    if (m_face == Face::hidden)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect room = contentsRect();
    int x = room.left();
    if (m_face == Face::alarms) {
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(room), room.height() / 2.0, room.height() / 2.0);
        painter.fillPath(capsule, red);
        x += capsuleX;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(x, room.center().y() - dot / 2.0 + 0.5, dot, dot));
        x += dot + spacing;
    } else {
        const QPixmap mark
            = symbolPixmap(QStringLiteral("waveform.path.ecg"), symbol, tone(), devicePixelRatioF());
        painter.drawPixmap(QPoint(x, room.center().y() - symbol / 2 + 1), mark);
        x += symbol + spacing;
    }
    // Also replaces the NoPen set for the dot, without which the alarm text would not be drawn.
    painter.setPen(tone());
    painter.drawText(QRect(x, room.top(), room.right() - x, room.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}
