#include "gui/waitclock/WaitClockOverlay.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitClock.h"
#include "gui/waitclock/BigWaitClock.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace {
const QString& kOn = settingKeys::waitClockOn.name;
const QString& kMinSeconds = settingKeys::waitClockMinSeconds.name;
const QString& kBigSize = settingKeys::waitClockBigSize.name;
const QString& kBigPosition = settingKeys::waitClockBigPosition.name;
const QString& kOffsetX = settingKeys::waitClockOffsetX.name;
const QString& kOffsetY = settingKeys::waitClockOffsetY.name;
const QString& kHidden = settingKeys::waitClockHiddenSessions.name;

constexpr int startStopFadeMs = 400;
constexpr int dismissFadeMs = 250;
} // namespace

WaitClockOverlay::WaitClockOverlay(WaitClock& clock, const QUuid& sessionID, Defaults& defaults,
                                   QWidget* parent)
    : QWidget(parent)
    , m_waitClock(&clock)
    , m_sessionID(sessionID)
    , m_defaults(defaults)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    m_clock = new BigWaitClock(this, parent ? parent : this);
    m_clock->hide();
    m_opacity = new QGraphicsOpacityEffect(m_clock);
    m_opacity->setOpacity(0);
    m_clock->setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_shown)
            m_opacity->setEnabled(false); // fully drawn: no offscreen pass on every redraw
        else
            m_clock->hide();
    });

    m_clock->onClose = [this] { closeClock(); };
    m_clock->onDragChanged = [this](QSizeF translation) {
        m_drag = translation;
        place();
    };
    m_clock->onDragEnded = [this](QSizeF translation) {
        m_drag = QSizeF(0, 0);
        // The stored offsets add up every drag, unclamped; the clamp applies when drawing.
        m_defaults.set(kOffsetX, m_defaults.doubleValue(kOffsetX) + translation.width());
        m_defaults.set(kOffsetY, m_defaults.doubleValue(kOffsetY) + translation.height());
        place();
    };

    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, &WaitClockOverlay::refresh);
    connect(&clock, &WaitClock::changed, this, &WaitClockOverlay::refresh);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == kOn || key == kMinSeconds || key == kBigSize || key == kBigPosition || key == kOffsetX
            || key == kOffsetY || key == kHidden)
            refresh();
    });
    refresh();
}

WaitClockOverlay::~WaitClockOverlay() = default;

void WaitClockOverlay::follow(QWidget* area)
{
    if (m_area)
        m_area->removeEventFilter(this);
    m_area = area;
    if (!area)
        return;
    area->installEventFilter(this);
    setGeometry(area->geometry());
    raise();
}

void WaitClockOverlay::setSessionID(const QUuid& id)
{
    if (m_sessionID == id)
        return;
    m_sessionID = id;
    refresh();
}

bool WaitClockOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        setGeometry(m_area->geometry());
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void WaitClockOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

void WaitClockOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_tick.stop();
}

void WaitClockOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

BigClockState WaitClockOverlay::state() const
{
    if (!m_waitClock)
        return BigClockState::idle;
    return bigClockState(*m_waitClock, m_sessionID, m_defaults, m_waitClock->now());
}

std::optional<BigClockFace> WaitClockOverlay::face() const
{
    if (!m_waitClock)
        return std::nullopt;
    return bigClockFace(*m_waitClock, m_sessionID, m_defaults, m_waitClock->now());
}

void WaitClockOverlay::refresh()
{
    const BigClockState now = state();
    const std::optional<BigClockFace> shown = face();

    // The 0.1 s redraw runs only for a running wait that may show, and only while the overlay is on
    // screen: the tab's other waits catch up when it shows again.
    const bool ticking = (now == BigClockState::early || now == BigClockState::running) && isVisible();
    if (ticking && !m_tick.isActive())
        m_tick.start();
    else if (!ticking)
        m_tick.stop();

    const bool running = m_waitClock && m_waitClock->isRunning();
    const std::optional<QUuid> finishedID
        = m_waitClock && m_waitClock->finished() ? std::optional(m_waitClock->finished()->id) : std::nullopt;
    const bool dismissed = m_waitClock && m_waitClock->bigClockDismissed();
    const int fadeMs = dismissed != m_wasDismissed ? dismissFadeMs : startStopFadeMs;
    const bool newWait = running != m_wasRunning || finishedID != m_finishedID;
    m_wasRunning = running;
    m_finishedID = finishedID;
    m_wasDismissed = dismissed;

    if (shown) {
        m_clock->setFace(*shown, bigClockDiameter(m_defaults.string(kBigSize).value_or(QString())));
        place();
        if (!m_shown || (newWait && m_fade->state() == QAbstractAnimation::Running))
            fade(true, fadeMs);
    } else if (m_shown) {
        fade(false, fadeMs);
    }
}

void WaitClockOverlay::fade(bool in, int ms)
{
    m_shown = in;
    m_fade->stop();
    m_opacity->setEnabled(true);
    m_fade->setDuration(ms);
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(in ? 1.0 : 0.0);
    if (in)
        m_clock->show();
    m_fade->start();
    // A fading clock takes no clicks.
    m_clock->placeInput();
    if (!in && m_clock->input())
        m_clock->input()->hide();
}

QPointF WaitClockOverlay::appliedOffset() const
{
    const QPointF wanted(m_defaults.doubleValue(kOffsetX) + m_drag.width(),
                         m_defaults.doubleValue(kOffsetY) + m_drag.height());
    const bool atBottom = m_defaults.string(kBigPosition).value_or(QString()) == QLatin1String("bottom");
    return clampedClockOffset(wanted, QSizeF(size()), m_clock->diameter(), atBottom);
}

void WaitClockOverlay::place()
{
    const QSizeF stack = m_clock->stackSize();
    const QPointF offset = appliedOffset();
    const bool atBottom = m_defaults.string(kBigPosition).value_or(QString()) == QLatin1String("bottom");
    const double right = width() - bigClockMargin + offset.x();
    const double top
        = atBottom ? height() - bigClockMargin - stack.height() + offset.y() : bigClockMargin + offset.y();
    m_clock->move(QPointF(right - stack.width() - BigWaitClock::inset, top - BigWaitClock::inset).toPoint());
    if (m_shown)
        m_clock->placeInput();
}

void WaitClockOverlay::closeClock()
{
    if (m_waitClock)
        m_waitClock->setBigClockDismissed(true);
    m_defaults.set(kOn, false);
}
