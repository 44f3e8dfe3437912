/*
 * Lays a transparent widget over a window's content and paints the holiday ornaments and the
 * moving show on it. A keeper object owned by the window makes and deletes the overlay as the
 * show's mode changes; the overlay itself listens for the holiday, the start and end of a show,
 * and the content's size. Whether an animation exists decides the mask, so each step that makes,
 * drops or resizes it applies the mask again. Frames only set the time and mark regions dirty; the
 * drawing happens in paintEvent.
 */
#include "gui/holiday/HolidayOverlay.h"

#include "core/holiday/HolidayShow.h"
#include "gui/holiday/HolidayAnimation.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>

namespace {

// The only way `attach` and `of` recognise the keeper: its class has no meta-object of its own, so
// they look it up by name and cast it. No other direct child of the window may use this name.
const char* const keeperName = "holidayOverlayKeeper";

// Makes the window's overlay when the mode turns on and removes it when it turns off.
class OverlayKeeper : public QObject
{
public:
    OverlayKeeper(QWidget& window, QWidget& content, HolidayShow& show)
        : QObject(&window)
        , m_window(window)
        , m_content(&content)
        , m_show(show)
    {
        setObjectName(QLatin1String(keeperName));
        // Connected before any overlay exists, so on a change the keeper is called first, and an
        // overlay that has to go is deleted before its own slot would run.
        connect(&show, &HolidayShow::changed, this, &OverlayKeeper::update);
        update();
    }

    HolidayOverlay* overlay() const { return m_overlay; }

private:
    void update()
    {
        // Deleting a null pointer does nothing, and the QPointer clears itself, so repeated
        // changes while off are harmless. An overlay that already exists is left alone, as it
        // follows the show by itself.
        if (m_show.isOff() || !m_content) {
            delete m_overlay;
            return;
        }
        if (m_overlay)
            return;
        m_overlay = new HolidayOverlay(*m_content, m_show, m_window);
        // Directly above the content, under anything laid over it afterwards.
        m_overlay->raise();
        // Children are listed from bottom to top. With content, keeper, panel, overlay, the keeper
        // is skipped as no widget and the overlay goes under the panel. Separate windows such as
        // dialogs do not count. If the content is no direct child, the search gives -1, the loop
        // does not run and the overlay stays on top.
        const QObjectList siblings = m_window.children();
        for (qsizetype i = siblings.indexOf(m_content.data()) + 1; i >= 1 && i < siblings.size(); ++i) {
            auto* above = qobject_cast<QWidget*>(siblings[i]);
            if (above && above != m_overlay && !above->isWindow()) {
                m_overlay->stackUnder(above);
                break;
            }
        }
    }

    QWidget& m_window;
    // Guarded pointers, as the window may delete the content or the overlay while the keeper still
    // lives.
    QPointer<QWidget> m_content;
    HolidayShow& m_show;
    QPointer<HolidayOverlay> m_overlay;
};

} // namespace

void HolidayOverlay::attach(QWidget& window, QWidget& content, HolidayShow& show)
{
    // A second call for the same window does nothing. The new keeper is not stored here because
    // the window owns it.
    if (!window.findChild<QObject*>(QLatin1String(keeperName), Qt::FindDirectChildrenOnly))
        new OverlayKeeper(window, content, show);
}

HolidayOverlay* HolidayOverlay::of(const QWidget& window)
{
    auto* keeper = static_cast<OverlayKeeper*>(
        window.findChild<QObject*>(QLatin1String(keeperName), Qt::FindDirectChildrenOnly));
    return keeper ? keeper->overlay() : nullptr;
}

HolidayOverlay::HolidayOverlay(QWidget& content, HolidayShow& show, QWidget& window)
    : QWidget(&window)
    , m_show(show)
    , m_content(&content)
    , m_frames(show.clock(), [this] { frame(); })
{
    setObjectName(QStringLiteral("holidayOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // A disabled widget cannot take the focus, not even when asked to.
    setEnabled(false);
    m_frames.setInterval(33);
    connect(&m_show, &HolidayShow::changed, this, &HolidayOverlay::holidayChanged);
    connect(&m_show, &HolidayShow::showStarted, this, &HolidayOverlay::startShow);
    connect(&m_show, &HolidayShow::showEnded, this, &HolidayOverlay::stopShow);
    // While another program is in front the art keeps still. Another window of ours in front (the
    // settings, where Play the Animation Now is) leaves the main windows active, not paused.
    m_applicationActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        m_applicationActive = state == Qt::ApplicationActive;
        if (!m_applicationActive)
            stopShow();
    });
    content.installEventFilter(this);
    // The order matters: the holiday first, then the geometry, then the mask, which is cut from
    // the size. The mask is applied directly because a hidden widget gets its resize event only
    // when shown. Visibility is set again here since holidayChanged returns early when no holiday
    // is due.
    holidayChanged();
    follow();
    applyMask();
    setVisible(!m_holidayID.isEmpty());
    // Joins a show already under way when the overlay is made. It comes after setVisible because
    // startShow refuses a hidden widget.
    if (m_show.isShowing())
        startShow();
}

// Defined here, where HolidayAnimation is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
HolidayOverlay::~HolidayOverlay() = default;

QRegion HolidayOverlay::decorationRegion() const
{
    return HolidayArt::bandRegion(size(), m_bands);
}

void HolidayOverlay::follow()
{
    // A change of size leads on to resizeEvent, which renews the picture and the mask; a mere move
    // keeps both.
    if (m_content)
        setGeometry(QRect(m_content->mapTo(parentWidget(), QPoint(0, 0)), m_content->size()));
}

bool HolidayOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        follow();
    return QWidget::eventFilter(watched, event);
}

void HolidayOverlay::holidayChanged()
{
    const std::optional<Holiday> holiday = m_show.holiday();
    const QString id = holiday ? holiday->id : QString();
    // A change that leaves the holiday the same keeps the cached picture and a running show.
    if (id == m_holidayID)
        return;
    m_holidayID = id;
    m_ornaments = {};
    if (id.isEmpty())
        stopShow();
    applyMask();
    // Nothing due, or a picked id of no holiday: nothing to draw.
    setVisible(!id.isEmpty());
    update();
}

void HolidayOverlay::applyMask()
{
    if (m_animation)
        clearMask();
    else
        setMask(decorationRegion());
}

void HolidayOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_ornaments = {};
    // A show was laid out for the former size.
    stopShow();
    // Needed even after stopShow, which applies the mask only if an animation was playing.
    applyMask();
}

void HolidayOverlay::startShow()
{
    if (m_holidayID.isEmpty() || !m_applicationActive || !isVisible() || size().isEmpty())
        return;
    // Each run takes the next seed, so shows in one overlay differ while the sequence stays
    // repeatable.
    m_animation = std::make_unique<HolidayAnimation>(m_holidayID, size(), 0x5eed0000u + m_runs++);
    m_shown = {};
    m_elapsed.start();
    applyMask();
    m_frames.start();
    // Shows the first frame at once instead of after the timer's first 33 ms.
    frame();
}

void HolidayOverlay::stopShow()
{
    m_frames.stop();
    if (!m_animation)
        return;
    m_animation.reset();
    update(m_shown);
    m_shown = {};
    applyMask();
}

void HolidayOverlay::frame()
{
    if (!m_animation)
        return;
    // Time comes from the clock and not from a count of frames, so a late frame skips ahead and
    // the show does not slow down.
    m_animation->setTime(m_elapsed.nsecsElapsed() / 1e9);
    if (m_animation->finished()) {
        stopShow();
        return;
    }
    const QRegion now = m_animation->region();
    // Both the new places and the former ones, so that sprites are wiped from where they were.
    update(now + m_shown);
    m_shown = now;
}

void HolidayOverlay::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRegion ornaments = event->region() & decorationRegion();
    if (!ornaments.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        // The picture is kept in device pixels: 1000 by 600 at a ratio of 2 makes 2000 by 1200.
        // Moving to a screen with another ratio therefore redraws it, too. Setting the ratio
        // before painting lets the art use the widget's own coordinates.
        if (m_ornaments.isNull() || m_ornaments.size() != size() * ratio) {
            m_ornaments = QPixmap(size() * ratio);
            m_ornaments.setDevicePixelRatio(ratio);
            // A new pixmap starts with undefined contents, so it must be cleared before the art
            // goes on.
            m_ornaments.fill(Qt::transparent);
            QPainter art(&m_ornaments);
            HolidayArt::paintDecorations(art, m_holidayID, size(), m_bands);
        }
        painter.setClipRegion(ornaments);
        painter.drawPixmap(0, 0, m_ornaments);
        painter.setClipping(false);
    }
    ++m_paints;
    if (m_animation) {
        painter.setClipRegion(event->region());
        m_animation->paint(painter);
    }
}
