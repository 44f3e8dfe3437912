/*
 * Shows the current wait as a small chip: a pie, the time and the command once a running wait
 * passes the threshold, then a "Done in" text that fades in and out. The timer, the clock, the
 * settings and the end of a fade all lead to `follow`, which compares the live `mode` with the
 * stored one and updates the timer, fade, tooltip, visibility, layout and repaint area. Sizing and
 * painting choose their layout by the stored mode, so a change shows only after `follow` has run.
 */
#include "gui/waitclock/WaitClockChip.h"

#include "core/platform/Defaults.h"
#include "core/platform/SettingKeys.h"
#include "core/waitclock/WaitClock.h"
#include "gui/waitclock/WaitClockDot.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>

namespace {
const QString& kOn = settingKeys::waitClockOn.name;
const QString& kHidden = settingKeys::waitClockHiddenSessions.name;
const QString& kMinSeconds = settingKeys::waitClockMinSeconds.name;

// `sizeHint`, `paintEvent` and the partial update in `follow` add up the same lengths; a layout
// change has to reach all three.
constexpr int padding = 10;
constexpr int pieSize = 11;
constexpr int waitingGap = 5;
constexpr int doneGap = 4;
} // namespace

WaitClockChip::WaitClockChip(WaitClock& clock, Defaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_clock(&clock)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("waitClockChip"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_opacity = new QGraphicsOpacityEffect(this);
    // An enabled effect draws the widget through an offscreen picture, so it is on just for a
    // fade.
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(fadeMs);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    // Reached when a fade runs to its end, not when `stop` cuts it short. After a fade-out,
    // clearing the text and calling `follow` is what hides the chip.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        // Fully drawn: no offscreen pass; faded out: the done text goes.
        m_opacity->setEnabled(false);
        if (!m_fadingText.isEmpty()) {
            m_fadingText.clear();
            follow();
        }
    });

    m_tick.setInterval(tickMs);
    connect(&m_tick, &QTimer::timeout, this, &WaitClockChip::follow);
    connect(&clock, &WaitClock::changed, this, &WaitClockChip::follow);
    connect(&m_defaults, &Defaults::changed, this, [this](const QString& key) {
        if (key == kOn || key == kHidden || key == kMinSeconds)
            follow();
    });
    // Takes up the clock's present state, which may have been reached before the signals were
    // connected.
    follow();
}

// False once the clock is gone. `mode` asks this first, so a mode other than `empty` means
// `m_clock` can be used.
bool WaitClockChip::shown() const
{
    return m_clock && WaitClock::isOn(m_defaults) && !WaitClock::isHidden(m_clock->sessionID(), m_defaults);
}

double WaitClockChip::elapsedSeconds() const
{
    const auto started = m_clock ? m_clock->started() : std::nullopt;
    return started ? double(started->msecsTo(m_clock->now())) / 1000.0 : 0.0;
}

// With a threshold of 5 seconds, a running wait is `empty` at 4.9 and `waiting` from 5.0 on.
WaitClockChip::Mode WaitClockChip::mode() const
{
    if (!shown())
        return Mode::empty;
    if (m_clock->isRunning())
        return elapsedSeconds() >= WaitClock::threshold(m_defaults) ? Mode::waiting : Mode::empty;
    return m_clock->finished() ? Mode::done : Mode::empty;
}

QString WaitClockChip::timeText() const
{
    switch (mode()) {
    case Mode::waiting:
        return durationText(elapsedSeconds());
    case Mode::done:
        // `mode` gives `done` only when `finished` holds a value, so reading it here is valid.
        return tr("Done in %1").arg(durationText(m_clock->finished()->seconds));
    case Mode::empty:
        break;
    }
    return {};
}

QString WaitClockChip::commandText() const
{
    if (mode() != Mode::waiting || m_clock->command().isEmpty())
        return {};
    // Cut once per command and font, not on every redraw.
    if (m_elidedFor != m_clock->command() || m_elidedFont != font()) {
        m_elidedFor = m_clock->command();
        m_elidedFont = font();
        m_elided = fontMetrics().elidedText(m_elidedFor, Qt::ElideRight, commandWidth);
        m_elidedWidth = fontMetrics().horizontalAdvance(m_elided);
    }
    return m_elided;
}

// The call to `commandText` has to come first: it renews `m_elidedWidth` when the command or the
// font has changed.
int WaitClockChip::commandTextWidth() const
{
    return commandText().isEmpty() ? 0 : m_elidedWidth;
}

// The same time is measured for the size, the update area and the drawing, so the last result is
// kept for as long as text and font stay the same.
int WaitClockChip::timeWidth(const QString& time) const
{
    if (time != m_timeWidthFor || font() != m_timeWidthFont) {
        m_timeWidthFor = time;
        m_timeWidthFont = font();
        m_timeWidth = fontMetrics().horizontalAdvance(time);
    }
    return m_timeWidth;
}

void WaitClockChip::follow()
{
    const Mode now = mode();
    // Kept because `m_mode` is overwritten before the choice of repaint area below.
    const Mode before = m_mode;
    // Redrawn four times a second only while a wait shows (or may show once past the threshold).
    const bool running = shown() && m_clock->isRunning();
    if (running && !m_tick.isActive())
        m_tick.start();
    else if (!running)
        m_tick.stop();

    if (now == Mode::done) {
        // Stored because `timeText` returns nothing once the mode is `empty`, while the fade-out
        // still needs the text.
        m_doneText = timeText();
        if (m_mode != Mode::done) {
            m_fadingText.clear();
            fade(true);
        }
    } else if (m_mode == Mode::done && now == Mode::empty && shown()) {
        // The done text stays while it fades out.
        m_fadingText = m_doneText;
        fade(false);
    } else if (now != Mode::done && m_opacity->isEnabled()) {
        // A wait past the threshold shows at once; the clock turned off or hidden empties it at once.
        m_fade->stop();
        m_opacity->setEnabled(false);
        m_fadingText.clear();
    }
    // Set before the visibility and size below, since `sizeHint` reads it.
    m_mode = now;

    // Set only on a change: every call announces a tooltip change to the widget.
    const QString help = m_mode == Mode::waiting
        ? tr("Time since you pressed Enter. Stops when the prompt comes "
             "back. Turn off in View ▸ Show Wait Clock.")
        : QString();
    if (toolTip() != help)
        setToolTip(help);
    // During a fade-out the mode is already `empty`, and the remaining text alone keeps the chip
    // visible.
    setVisible(m_mode != Mode::empty || !m_fadingText.isEmpty());
    // The bar lays out again only when the chip's width changed, not on every tick.
    const int width = sizeHint().width();
    const bool resized = width != m_hintWidth;
    if (resized) {
        m_hintWidth = width;
        updateGeometry();
    }
    // A tick of a running wait changes the face and the time, not the command after them.
    if (m_mode == Mode::waiting && before == Mode::waiting && !resized)
        update(QRect(0, 0, padding + pieSize + waitingGap + timeWidth(timeText()) + 1, height()));
    else
        update();
}

void WaitClockChip::fade(bool in)
{
    m_fade->stop();
    m_opacity->setEnabled(true);
    // A fade-out starts from the present opacity, so one that interrupts a fade-in at 0.4 goes
    // down from there without a jump.
    m_fade->setStartValue(in ? 0.0 : m_opacity->opacity());
    m_fade->setEndValue(in ? 1.0 : 0.0);
    if (in)
        m_opacity->setOpacity(0);
    // The opacity was set to 0 first for a fade-in, so the text cannot flash at an older value.
    m_fade->start();
}

QSize WaitClockChip::sizeHint() const
{
    const QFontMetrics metrics(fontMetrics());
    const int height = std::max(metrics.height(), pieSize) + 4;
    const QString& done = m_fadingText;
    switch (m_mode) {
    case Mode::waiting: {
        // A time 30 wide and a command 100 wide give 10 + 11 + 5 + 30 + 5 + 100 + 10 = 171.
        int width = padding + pieSize + waitingGap + timeWidth(timeText());
        if (!commandText().isEmpty())
            width += waitingGap + commandTextWidth();
        return {width + padding, height};
    }
    case Mode::done:
        return {padding + pieSize + doneGap + metrics.horizontalAdvance(m_doneText) + padding, height};
    case Mode::empty:
        // As wide as in `done`, so the bar does not shift while the text fades.
        if (!done.isEmpty())
            return {padding + pieSize + doneGap + metrics.horizontalAdvance(done) + padding, height};
        break;
    }
    return {0, height};
}

bool WaitClockChip::event(QEvent* event)
{
    // The width caches compare the font themselves; just the layout has to be told.
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    return QWidget::event(event);
}

void WaitClockChip::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics metrics(fontMetrics());
    const double middle = height() / 2.0;
    const QRectF mark(padding, middle - pieSize / 2.0, pieSize, pieSize);
    const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2.0;
    double x = mark.right();

    if (m_mode == Mode::waiting) {
        paintWaitPie(painter, mark, elapsedSeconds(), WaitClockDot::overOrange);
        x += waitingGap;
        const QString time = timeText();
        painter.setPen(WaitClockDot::overOrange);
        painter.drawText(QPointF(x, baseline), time);
        x += timeWidth(time);
        const QString command = commandText();
        // The update after a tick ends before the gap, so the command keeps its earlier pixels and
        // is not drawn again.
        if (!command.isEmpty() && event->rect().right() >= x + waitingGap) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(QPointF(x + waitingGap, baseline), command);
        }
        return;
    }
    // Drawn at full strength in both cases; the opacity effect does the fading.
    const QString done = m_mode == Mode::done ? m_doneText : m_fadingText;
    if (done.isEmpty())
        return;
    paintDoneMark(painter, mark, WaitClockDot::doneGreen);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QPointF(x + doneGap, baseline), done);
}
