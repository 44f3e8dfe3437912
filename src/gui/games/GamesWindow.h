#pragma once
#include "core/platform/SettingKeys.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

#include <memory>

class Defaults;
class GamesView;
class WaitScheduler;

// The games window, one per process: `show` opens it, or brings the open one forward without
// building anything again. Each new window reads the stored scores afresh; closing it deletes its
// games and their frame timer, and keeps its place and size for the next one.
//
// Main thread. The application makes one and hands it to View ▸ Games… and Settings' Play Games….
class GamesWindow : public QObject
{
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Vornhelm Games");
    // Where the window's frame is kept between windows and launches.
    static inline const QString& frameKey = settingKeys::gamesFrame.name;
    static constexpr QSize startSize {900, 620};
    static constexpr QSize smallestSize {640, 460};
    static QColor background() { return QColor::fromRgbF(0.06, 0.08, 0.13); }

    // Without a clock the games run on the system's.
    explicit GamesWindow(Defaults& defaults, std::shared_ptr<WaitScheduler> clock = {},
                         QObject* parent = nullptr);
    ~GamesWindow() override;

    void show();
    // The open window; null while none is open.
    GamesView* window() const;

private:
    Defaults& m_defaults;
    std::shared_ptr<WaitScheduler> m_clock;
    QPointer<GamesView> m_window;
};
