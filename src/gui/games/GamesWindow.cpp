#include "gui/games/GamesWindow.h"

#include "core/platform/Defaults.h"
#include "core/waitclock/WaitScheduler.h"
#include "gui/games/GamesView.h"

#include <QGuiApplication>
#include <QScreen>

GamesWindow::GamesWindow(Defaults& defaults, std::shared_ptr<WaitScheduler> clock, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_clock(clock ? std::move(clock) : std::make_shared<SystemWaitScheduler>())
{ }

GamesWindow::~GamesWindow()
{
    // Closed first, so that its frame is kept; its games run on this clock, so it goes now.
    if (m_window)
        m_window->close();
    delete m_window.data();
}

GamesView* GamesWindow::window() const
{
    return m_window;
}

void GamesWindow::show()
{
    if (!m_window) {
        m_window = new GamesView(m_defaults, *m_clock);
        m_window->setWindowTitle(title);
        m_window->setMinimumSize(smallestSize);
        m_window->resize(startSize);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), startSize);
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
        // A frame kept by an earlier window replaces the centred one.
        if (const std::optional<QByteArray> kept = m_defaults.data(frameKey))
            m_window->restoreGeometry(*kept);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_window->focusGame();
}
