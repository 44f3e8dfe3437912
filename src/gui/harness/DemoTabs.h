#pragma once

#include "core/model/Session.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

class AppModel;
class ComposeState;
class TerminalSession;

// Demo tabs: tabs of the seeded sessions that show canned device output and never connect, and the
// per-frame helpers with which recorded scenes animate them. Main thread.

// The seeded sessions by name; of two with one name the first counts.
QHash<QString, Session> demoSessionsByName(const QList<Session>& sessions);

// A tab in the model's active window, made as the model makes tabs. Nothing connects.
std::shared_ptr<TerminalSession> makeHarnessTab(AppModel& model, const Session& session);

// Appends a tab for the session named `name` to the active window, shown connected without a
// transport, and feeds `transcript` straight to its screen (a file tab gets no text). The text never
// passes the receive path: no highlighting, no log, nothing in the recent output. The tab is not
// selected. Null, and nothing changed, when no session has that name.
std::shared_ptr<TerminalSession> openDemoTab(const QString& name, const QString& transcript,
                                             const QHash<QString, Session>& sessions, AppModel& model);

// Types `characters` one a frame from frame 8, then on frame count + 12 the line end and the core
// switch's answer to "show ip interface brief" (the table, the later commands and the prompt).
// Returns count + 12, the last frame it acts on.
int typeInterfaceBriefFrame(int frame, const QStringList& characters, TerminalSession& tab);

// Feeds line frame / 22 on the frames 5, 27, 49, … while there is such a line; the lines carry their
// own line ends.
void feedLinesFrame(int frame, const QStringList& lines, TerminalSession& tab);

// Whether a scene's one Compose clean-up has run.
struct FixAllTrigger
{
    bool fired = false;
};

// Seconds on the monotonic clock.
double monotonicSeconds();

// Runs Compose's "Fix Smart Quotes & Hidden Characters" once, on the first call after `deadline`
// (monotonic seconds).
void fixAllWhenDue(FixAllTrigger& trigger, double deadline, ComposeState& compose,
                   double now = monotonicSeconds());
