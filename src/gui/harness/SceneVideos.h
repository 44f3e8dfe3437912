#pragma once

#include "core/servers/BindError.h"
#include "gui/harness/HarnessTask.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>

struct HarnessRun;
class HarnessClock;
class QWidget;
class ServersModel;

// The scene videos ("--video"): eight short clips of single features in real time, "mac-1.mp4" to
// "mac-8.mp4" in the folder "video" of the output folder, 1920 × 1200: typing on the core switch,
// a serial console, Compose cleaning pasted text, the TFTP server (on 127.0.0.1 only), the file
// browser, the network adapters (demo model), the wait clock during a copy and a break sign. One
// "scene mac-<n>: <count> frames" line per clip; then the application quits. Without the session
// "core-sw1" it quits at once; without "Core Switch Console" clip 2 is skipped and the others keep
// their numbers.
HarnessTask runSceneVideos(HarnessRun& run, QWidget* window, QString folder);

// What a clip is recorded with; the program's is a TourRecorder.
class SceneClipRecorder
{
public:
    virtual ~SceneClipRecorder() = default;
    virtual void appendFrame(QWidget* window) = 0;
    virtual void finish() = 0;
    // The frames recorded.
    virtual int count() const = 0;
};

struct SceneClipServices
{
    // The recorder of the movie at `path`; a real-time TourRecorder at 30 fps, 1920 × 1200, on
    // `now`, when empty.
    std::function<std::unique_ptr<SceneClipRecorder>(const QString& path, std::function<double()> now)>
        makeRecorder;
    // The media clock in seconds (monotonic); the system's when empty.
    std::function<double()> now;
};

// Records the clip "mac-<number>.mp4" of `window` into `folder` (an older one is deleted first) for
// `seconds` on the media clock: before each frame `tick`, when given, gets the frame's index (from
// 0), then the frame is captured and the clip waits 25 ms. A slow capture means fewer frames, never
// a longer clip. Logs "scene mac-<number>: <count> frames".
HarnessTask recordSceneClip(int number, QWidget* window, std::function<void(int frame)> tick, QString folder,
                            double seconds, HarnessClock& clock, SceneClipServices services = {});

// Starts the TFTP server of the servers window on 127.0.0.1, on the port and folder of its settings
// (which keep 127.0.0.1 from then on): the clip shows a running server that no other computer can
// reach. The bind failure when it cannot start.
std::expected<void, BindError> startLoopbackTFTP(ServersModel& servers);
