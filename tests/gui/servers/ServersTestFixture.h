#pragma once

#include "../editor/EditorWidgets.h"
#include "QtPrinters.h"

#include "core/platform/Defaults.h"
#include "core/servers/ServersModel.h"
#include "gui/servers/ServersView.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace serverstest {

inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A servers model on its own settings, and a servers window whose folder chooser, file manager
// and address list are the test's.
class ServersFixture : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    Defaults defaults {dir.filePath("settings.json")};
    ServersModel model {defaults};
    QStringList addresses;
    QString chosenFolder;
    QString chooserLabel;
    QList<QUrl> opened;

    ServersViewServices services()
    {
        ServersViewServices s;
        s.addresses = [this] { return addresses; };
        s.chooseFolder = [this](QWidget*, const QString& label) {
            chooserLabel = label;
            return chosenFolder;
        };
        s.openFolder = [this](const QUrl& url) { opened << url; };
        return s;
    }

    std::unique_ptr<ServersView> show(const QString& tab = "ftp")
    {
        serversInitialTab = tab;
        auto view = std::make_unique<ServersView>(model, services());
        serversInitialTab = "ftp";
        view->show();
        settle();
        return view;
    }

    // The FTP settings as stored.
    FTPSettings storedFTP() const
    {
        return FTPSettings::fromJson(QJsonDocument::fromJson(*defaults.data("ftpSettings")).object()).value();
    }

    // One plain listener on loopback, on a port the system picks.
    void loopbackListener()
    {
        FTPSettings ftp = model.ftp();
        ftp.listeners[0].address = "127.0.0.1";
        ftp.listeners[0].port = 0;
        ftp.listeners[0].proto = FTPSettings::Security::plain;
        model.setFtp(ftp);
    }
};

} // namespace serverstest
