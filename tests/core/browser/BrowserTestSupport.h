#pragma once

#include "FakeRemoteClient.h"

#include "core/files/browser/FileBrowserModel.h"
#include "core/platform/Defaults.h"
#include "core/session/TerminalSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

// A file-transfer tab whose model makes fake clients; every client made is kept for the test.
struct FakeBrowser
{
    std::vector<std::shared_ptr<FakeRemoteClient>> clients;
    // Prepares each new client before the model uses it.
    std::function<void(FakeRemoteClient&)> prepare;
    FileBrowserServices::ClientHooks hooks;
    // The keyring's answer, and the sessions it was asked about.
    std::optional<QString> savedPassword;
    int lookups = 0;
    std::shared_ptr<TerminalSession> tab;

    static Session sftpSession()
    {
        Session session;
        session.name = QStringLiteral("files");
        session.proto = ConnProtocol::sftp;
        session.host = QStringLiteral("files.example.net");
        session.username = QStringLiteral("me");
        return session;
    }

    FileBrowserServices services()
    {
        FileBrowserServices services;
        services.makeClient = [this](const Session&, const FileBrowserServices::ClientHooks& given) {
            hooks = given;
            auto client = std::make_shared<FakeRemoteClient>();
            if (prepare)
                prepare(*client);
            clients.push_back(client);
            return std::shared_ptr<RemoteFileClient>(client);
        };
        services.passwordLookup
            = [this](const QUuid&, QObject*, std::function<void(std::optional<QString>)> done) {
                  ++lookups;
                  done(savedPassword);
              };
        return services;
    }

    FileBrowserModel& open(const Session& session = sftpSession())
    {
        TabServices tabServices;
        tabServices.defaults = &Defaults::shared();
        tabServices.makeFileBrowser = FileBrowserModel::maker(services());
        tab = TerminalSession::create(session, tabServices);
        return model();
    }

    FileBrowserModel& model() const { return *static_cast<FileBrowserModel*>(tab->fileBrowser()); }
    FakeRemoteClient& client() const { return *clients.back(); }

    // Connects and waits for the first listing.
    void connect()
    {
        tab->connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled(); }));
    }
    bool settled() const
    {
        return model().status() != FileBrowserModel::Status::connecting() && !model().remoteLoading()
            && !model().remotePath().isEmpty();
    }
};

// Writes a file, making its folder first.
inline void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Waits until an asynchronous model operation called its `done`.
template<typename Operation>
void await(Operation&& operation)
{
    bool finished = false;
    operation([&finished] { finished = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }));
}
