#pragma once

#include <QObject>
#include <QStringList>

// A file manager of our own on the test bus: it records what it was asked to show.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
    QList<QStringList> openedFolders;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
    void ShowFolders(const QStringList& uris, const QString&) { openedFolders.append(uris); }
};
