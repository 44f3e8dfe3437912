#pragma once

#include <QDateTime>
#include <QString>

class FileBrowserModel;

// A file tab that looks busy without a server: a project folder of placeholder files in
// "<data folder>/Projects/web-01" on this computer's side, a web server's document root on the
// server's side, and a queue with a finished download, an upload under way and one waiting. The
// queue is never started. Each listing and the queue are published once; a second call replaces
// them. Main thread.
void seedDemoFileBrowser(FileBrowserModel& files, const QString& dataFolder,
                         const QDateTime& now = QDateTime::currentDateTimeUtc());
