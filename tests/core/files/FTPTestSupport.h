#pragma once

#include "core/files/clients/FTPChannel.h"
#include "core/files/clients/FTPClient.h"
#include "core/files/clients/TLSIdentity.h"
#include "core/platform/Defaults.h"

#include "TLSTestCertificates.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '{' << list.join(QStringLiteral(", ")).toStdString() << '}';
}

// Waits for a client operation while the main thread keeps serving the settings store.
template<typename T>
T waitFor(QFuture<T> future)
{
    while (!future.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(future.resultCount(), 1);
    return future.result();
}

// The prompt operation of a test: records the questions and answers secrets and decisions from
// two scripted lists (the last answer repeats; none when the list is empty).
struct ScriptedPrompt
{
    std::mutex lock;
    QStringList questions;
    QList<bool> secretFlags;
    QList<std::optional<QString>> secrets;
    QList<std::optional<QString>> decisions;

    FTPPrompt operation()
    {
        return [this](const QString& question, bool secret) -> std::optional<QString> {
            std::lock_guard guard(lock);
            questions << question;
            secretFlags << secret;
            QList<std::optional<QString>>& answers = secret ? secrets : decisions;
            if (answers.isEmpty())
                return std::nullopt;
            return answers.size() > 1 ? answers.takeFirst() : answers.first();
        };
    }
};

// A client test's surroundings: its own settings file, the test CA trusted, a server identity.
class FTPClientTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static const bool anchored = FTPChannel::addClientTrustAnchors(TLSTestCertificates::caCertificate());
        ASSERT_TRUE(anchored);
        settings = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.json")));
    }

    std::shared_ptr<TLSIdentity> serverIdentity()
    {
        const auto pair = TLSTestCertificates::caSigned();
        return *TLSIdentity::fromPEM(pair.certificate, pair.key);
    }

    Session session(int port, FTPClientSettings::Encryption encryption = FTPClientSettings::Encryption::plain)
    {
        Session s;
        s.proto = ConnProtocol::ftp;
        s.host = QStringLiteral("localhost");
        s.port = port;
        s.username = QStringLiteral("bob");
        s.connectTimeout = 5;
        s.ftp.encryption = encryption;
        return s;
    }

    std::shared_ptr<FTPClient> client(const Session& s, std::optional<QString> savedPassword = std::nullopt)
    {
        FTPClient::Options options;
        options.settings = settings.get();
        options.savedPassword = [savedPassword](const QUuid&) { return savedPassword; };
        return std::make_shared<FTPClient>(s, prompt.operation(), options);
    }

    QTemporaryDir dir;
    std::unique_ptr<Defaults> settings;
    ScriptedPrompt prompt;
};
