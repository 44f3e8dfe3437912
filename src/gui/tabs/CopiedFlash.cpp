/*
 * Shows and hides a small icon-and-text label by animating its opacity. A new date on a visible
 * widget, or the widget being shown, leads to flash(), which starts the fade-in and the hold
 * timer; the timer's end or a hide event starts the fade-out. Both directions go through
 * setShowing(), so the flag and the target of the animation change together.
 */
#include "gui/tabs/CopiedFlash.h"

#include "core/waitclock/WaitScheduler.h"
#include "gui/platform/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>

// m_clock is declared before m_hold, so it is set before the timer takes a reference to it and is
// destroyed after the timer.
CopiedFlash::CopiedFlash(QWidget* parent, std::shared_ptr<WaitScheduler> clock)
    : QWidget(parent)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemWaitScheduler>())
    , m_hold(std::make_unique<ClockTimer>(*m_clock, [this] { setShowing(false); }))
{
    setToolTip(tr("Selection copied to the clipboard (copy on select is on in Settings ▸ General)"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(4);
    const QColor accent = palette().color(QPalette::Highlight);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("doc.on.clipboard")).pixmap(12, 12));
    layout->addWidget(icon);
    auto* label = new QLabel(tr("Copied"), this);
    QPalette labelPalette = label->palette();
    labelPalette.setColor(QPalette::WindowText, accent);
    label->setPalette(labelPalette);
    layout->addWidget(label);

    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(fadeMs);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);

    m_hold->setSingleShot(true);
}

CopiedFlash::~CopiedFlash() = default;

void CopiedFlash::setDate(const QDateTime& date)
{
    // The same moment handed over again does not restart the notice.
    if (m_date == date)
        return;
    m_date = date;
    // While hidden the date is only stored; showEvent() does the flash later.
    if (isVisible())
        flash();
}

void CopiedFlash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    flash();
}

void CopiedFlash::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Off screen: the running notice ends (and hides).
    m_hold->stop();
    setShowing(false);
}

void CopiedFlash::flash()
{
    // A newer copy ends the running notice first, then shows a fresh one.
    if (m_hold->isActive()) {
        m_hold->stop();
        setShowing(false);
    }
    setShowing(true);
    m_hold->start(holdMs);
}

void CopiedFlash::setShowing(bool showing)
{
    m_showing = showing;
    m_fade->stop();
    // Starting from the current opacity lets a fade turn round halfway, say at 0.4, without a
    // jump.
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(showing ? 1.0 : 0.0);
    m_fade->start();
}
