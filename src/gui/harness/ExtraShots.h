#pragma once

#include "core/model/CommandItem.h"
#include "core/model/Session.h"
#include "gui/harness/HarnessTask.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

struct HarnessRun;
class QWidget;

// The extra screenshots ("--extras"): the serial and remote-desktop session editors, the command
// editor with a steps command, a selection in a terminal tab, the Share Log sheet over prepared
// logs, a device page in a web tab and the Logging settings, seven PNG files from "vornhelm-serial"
// to "vornhelm-logging"; then the application quits. Nothing shown connects anywhere: the terminal
// tab has no transport, and the web tab's own load is refused (in screenshot mode web pages reach
// only loopback) before the device page is shown in its place. Without the session "core-sw1" the
// application quits at once.
HarnessTask runExtraShots(HarnessRun& run, QWidget* window, QString folder);

// The command shown in the command editor: "Enable + config t", three prompt-waiting steps. Never
// stored.
CommandItem extraShotsStepsCommand();

// The web session of the core switch's web interface (https://10.10.0.2/); never stored.
Session extraShotsWebSession();

// The device page shown in its web tab: "core-sw1 · Device Manager".
QString deviceManagerPage();

// One prepared log file: its path relative to the logs folder and its modification time.
struct ExtraShotsLogFile
{
    QString name;
    QDateTime modified;
};

// The four files under the logs folder, newest session log first, the command log last.
QList<ExtraShotsLogFile> extraShotsLogFiles();

// Writes them into `logsFolder` (made with its "Commands" folder when missing): the file at
// position i holds the core switch's transcript 3 + i times, and carries its modification time.
// Failures are silent; the sheet shows what is there.
void writeExtraShotsLogs(const QString& logsFolder);
