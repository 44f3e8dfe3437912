/*
 * Covers the content of one window with the break while that window is the active one. Signals
 * from BreakTime, the tabs and the focus window all lead to refresh(), which works from the
 * current state rather than from what changed, so it can run any number of times. It creates or
 * drops the art and the sign, places them, and starts a fade only when visibility flips. Content
 * outlives the decision to hide and is deleted once the fade-out finishes. Events of the host and
 * its window keep the geometry and the art's pausing current.
 */
#include "gui/breaktime/BreakTimeOverlay.h"

#include "core/app/TabsAndWindows.h"
#include "core/breaktime/BreakStatusLine.h"
#include "core/breaktime/BreakTime.h"
#include "gui/breaktime/AwaySign.h"
#include "gui/breaktime/BreakArtView.h"
#include "gui/window/ContentView.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWindow>

namespace {

const QColor plainDark = QColor::fromRgbF(0.04f, 0.06f, 0.09f, 0.97f);

// The hint over the art: white text on a dark capsule, drawn once into a picture. The art under it
// changes thirty times a second, and laying out its text and rounding its background each time
// cost more than most arts.
class HintLabel final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        // The picture is drawn again only when size, pixel ratio or text differ. At ratio 2 a
        // label of 200 by 24 gets a picture of 400 by 48 pixels, while the painter still works in
        // label coordinates because the ratio is set on the picture first.
        if (m_picture.size() != size() * ratio || m_picture.devicePixelRatio() != ratio || m_text != text()) {
            m_text = text();
            m_picture = QPixmap(size() * ratio);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter painter(&m_picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 89));
            const double radius = height() / 2.0;
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
            painter.setPen(QColor(255, 255, 255, 179));
            painter.setFont(font());
            painter.drawText(contentsRect(), Qt::AlignCenter, m_text);
        }
        QPainter(this).drawPixmap(0, 0, m_picture);
    }

private:
    QString m_text;
    QPixmap m_picture;
};

} // namespace

BreakTimeOverlay::BreakTimeOverlay(Services services, const QUuid& windowID, QWidget* host)
    : QWidget(host)
    , m_services(services)
    , m_windowID(windowID)
    , m_host(host)
{
    setObjectName(QStringLiteral("breakTimeOverlay"));
    hide();
    m_hint = new HintLabel(tr("Break Time — press Esc to go back"), this);
    m_hint->setObjectName(QStringLiteral("breakHint"));
    m_hint->setTextFormat(Qt::PlainText);
    // Clicks on the hint go through to the art beneath it, which reacts to them.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont hintFont = m_hint->font();
    hintFont.setPixelSize(12);
    hintFont.setWeight(QFont::Medium);
    m_hint->setFont(hintFont);
    m_hint->setContentsMargins(12, 5, 12, 5);
    m_hint->hide();

    host->installEventFilter(this);
    // Window state changes are sent to the top-level window, not to the host inside it, so both
    // are watched when they differ.
    if (QWidget* window = host->window(); window != host)
        window->installEventFilter(this);
    connect(&m_services.breakTime, &BreakTime::changed, this, &BreakTimeOverlay::refresh);
    connect(&m_services.tabs, &TabsAndWindows::activeWindowIDChanged, this, &BreakTimeOverlay::refresh);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &BreakTimeOverlay::refresh);
    setGeometry(host->rect());
    // Picks up a break that was already playing before the signals were connected.
    refresh();
}

BreakTimeOverlay* BreakTimeOverlay::install(ContentView& window, Services services)
{
    QWidget* host = window.centralWidget() ? window.centralWidget() : &window;
    auto* overlay = new BreakTimeOverlay(services, window.windowID(), host);
    services.breakTime.setOverlayReady(true);
    return overlay;
}

QString BreakTimeOverlay::statusLine() const
{
    return breakStatusLine(m_services.tabs.tabs(), m_services.breakTime.startedAt());
}

bool BreakTimeOverlay::isArtPaused() const
{
    const QWidget* active = QApplication::activeWindow();
    // No active window means that the whole application is in the background, so the art rests.
    if (!active)
        return true;
    // A settings or tool window in front keeps the art going; another main window does not.
    return active != window() && qobject_cast<const ContentView*>(active);
}

void BreakTimeOverlay::refresh()
{
    BreakTime& state = m_services.breakTime;
    const bool show = state.isPlaying() && m_services.tabs.activeWindowID() == m_windowID;
    // The content stays in place here, so that the fade-out still has something to show; later
    // refreshes find m_showing false and leave the running fade alone.
    if (!show) {
        if (m_showing)
            fadeTo(false);
        return;
    }
    // Reached only while isPlaying() holds, which dereferencing playing() relies on.
    const QString key = *state.playing();
    const bool hasSign = !state.message().isEmpty();
    if (BreakArtView::isArtKey(key)) {
        if (!m_art) {
            m_art = new BreakArtView(m_services.clock, this);
            m_art->lower();
            m_art->show();
        }
        // play() returns early while key and start are unchanged, so a refresh for a mere focus
        // change does not restart the art.
        m_art->play(key, state.startedAt());
        coverIfOpaque();
        m_art->setDimmed(hasSign);
        m_art->setPaused(isArtPaused());
    } else if (m_art) {
        delete m_art;
        coverIfOpaque();
    }
    if (hasSign) {
        if (!m_sign) {
            m_sign = new AwaySign(
                state, m_services.clock, [this] { return statusLine(); }, this);
            m_sign->show();
        }
        m_sign->refresh();
        m_sign->raise();
        m_hint->hide();
    } else {
        delete m_sign;
        m_hint->show();
        m_hint->raise();
    }
    // Comes after the sign and hint are settled, since a child created above has no geometry of
    // its own yet.
    placeChildren();
    if (!m_showing)
        fadeTo(true);
    raise();
}

// Fades from whatever opacity is on screen. A break that ends while the overlay is at 0.4 on its
// way in goes from 0.4 down to 0 without a jump; with no fade under way, a new effect starts at 0
// for showing or 1 for hiding.
void BreakTimeOverlay::fadeTo(bool shown)
{
    m_showing = shown;
    if (!m_fade) {
        m_fade = new QGraphicsOpacityEffect(this);
        m_fade->setOpacity(shown ? 0 : 1);
        setGraphicsEffect(m_fade);
    }
    if (!m_animation) {
        m_animation = new QPropertyAnimation(this);
        m_animation->setPropertyName("opacity");
        m_animation->setDuration(fadeMs);
        connect(m_animation, &QPropertyAnimation::finished, this, [this] {
            // Drawn through the effect, the art would cost a full copy of the window each frame.
            setGraphicsEffect(nullptr);
            // Taking the effect off the widget deletes it, so the pointer must be cleared before
            // coverIfOpaque() tests it and before the next fade builds a new one.
            m_fade = nullptr;
            if (!m_showing) {
                hide();
                clearContent();
            }
            coverIfOpaque();
        });
    }
    // The target of a running animation cannot be changed, so it is stopped first. Stopped midway
    // it does not emit finished, so an interrupted fade-out neither hides the overlay nor clears
    // its content.
    m_animation->stop();
    coverIfOpaque();
    m_animation->setTargetObject(m_fade);
    m_animation->setStartValue(m_fade->opacity());
    m_animation->setEndValue(shown ? 1.0 : 0.0);
    if (shown) {
        setGeometry(m_host ? m_host->rect() : geometry());
        show();
        raise();
    }
    m_animation->start();
}

void BreakTimeOverlay::coverIfOpaque()
{
    // Art fills every pixel; told so, the window paints none of the widgets below the overlay for
    // each frame of it (only while no fade lets them show through).
    setAttribute(Qt::WA_OpaquePaintEvent, m_art && !m_fade && m_showing);
}

void BreakTimeOverlay::clearContent()
{
    delete m_art;
    delete m_sign;
    m_hint->hide();
}

void BreakTimeOverlay::placeChildren()
{
    if (m_art)
        m_art->setGeometry(rect());
    if (m_sign)
        m_sign->place(rect());
    const QSize hint = m_hint->sizeHint();
    // Centred, 14 pixels above the bottom edge: in an overlay of 800 by 600, a hint of 300 by 26
    // lands at x 250, y 560.
    m_hint->setGeometry((width() - hint.width()) / 2, height() - 14 - hint.height(), hint.width(),
                        hint.height());
}

bool BreakTimeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize) {
        // A size change made here reaches resizeEvent(), which places the children again.
        setGeometry(m_host->rect());
    } else if (event->type() == QEvent::ActivationChange || event->type() == QEvent::WindowStateChange) {
        if (m_art)
            m_art->setPaused(isArtPaused());
    }
    return QWidget::eventFilter(watched, event);
}

void BreakTimeOverlay::paintEvent(QPaintEvent*)
{
    // Behind art the art draws itself.
    if (m_art)
        return;
    // The colour is slightly translucent, so the widgets below must still be painted; this is why
    // coverIfOpaque() requires art.
    QPainter painter(this);
    painter.fillRect(rect(), plainDark);
}

void BreakTimeOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}
