// FTP transfer speed: a 1 GiB download and upload against vsftpd on 127.0.0.1, plain and over
// explicit TLS, by our client and by curl on the same file in the same run. Prints our throughput
// as a share of curl's (goal: at least 0.9). Needs vsftpd, curl and openssl; build in release for
// meaningful numbers: cmake --preset release && cmake --build --preset release --target bench_ftp_client
#include "files/clients/FTPChannel.h"
#include "files/clients/FTPClient.h"
#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 kSize = qint64(1) << 30;

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool waitUntilListening(int port)
{
    for (int i = 0; i < 500; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                     process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// vsftpd with anonymous logins into a writable folder, optionally requiring explicit TLS.
class Vsftpd
{
public:
    Vsftpd(bool tls, const QString& certificate, const QString& key)
        : m_port(freePort())
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("root"));
        QDir(m_dir.path()).mkpath(QStringLiteral("empty"));
        QStringList config = {"listen=YES",
                              "listen_ipv6=NO",
                              "listen_address=127.0.0.1",
                              "background=NO",
                              "run_as_launching_user=YES",
                              "anonymous_enable=YES",
                              "local_enable=NO",
                              "no_anon_password=YES",
                              "write_enable=YES",
                              "anon_upload_enable=YES",
                              "anon_other_write_enable=YES",
                              "anon_umask=022",
                              "seccomp_sandbox=NO",
                              "xferlog_enable=NO",
                              "pasv_address=127.0.0.1"};
        config << QStringLiteral("listen_port=%1").arg(m_port) << QStringLiteral("anon_root=") + root()
               << QStringLiteral("secure_chroot_dir=") + m_dir.filePath(QStringLiteral("empty"));
        if (tls)
            config << "ssl_enable=YES"
                   << "allow_anon_ssl=YES"
                   << "force_anon_logins_ssl=YES"
                   << "force_anon_data_ssl=YES"
                   << "require_ssl_reuse=YES"
                   << "ssl_ciphers=HIGH" << QStringLiteral("rsa_cert_file=") + certificate
                   << QStringLiteral("rsa_private_key_file=") + key;
        const QString file = m_dir.filePath(QStringLiteral("vsftpd.conf"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(config.join(QLatin1Char('\n')).toUtf8() + '\n');
        out.close();
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // vsftpd 3.0.3 intermittently fails TLS 1.3 uploads for every client: hold it to TLS 1.2.
        const QString sslConfig = m_dir.filePath(QStringLiteral("openssl.cnf"));
        QFile ssl(sslConfig);
        ssl.open(QIODevice::WriteOnly);
        ssl.write(
            "openssl_conf = c\n[c]\nssl_conf = s\n[s]\nsystem_default = d\n[d]\nMaxProtocol = TLSv1.2\n");
        ssl.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OPENSSL_CONF"), sslConfig);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("/usr/sbin/vsftpd"), {file});
        m_running = m_process.waitForStarted() && waitUntilListening(m_port);
    }
    ~Vsftpd()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    bool running() const { return m_running; }
    int port() const { return m_port; }
    QString root() const { return m_dir.filePath(QStringLiteral("root")); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    bool m_running = false;
};

void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (qint64 left = size; left > 0; left -= block.size())
        file.write(block.constData(), std::min<qint64>(left, block.size()));
}

struct World
{
    QTemporaryDir dir;
    QString certificate = dir.filePath(QStringLiteral("cert.pem"));
    QString key = dir.filePath(QStringLiteral("key.pem"));
    QString source = dir.filePath(QStringLiteral("source.bin"));
    std::unique_ptr<Defaults> settings;
    std::unique_ptr<Vsftpd> plain;
    std::unique_ptr<Vsftpd> tls;
    bool ok = false;

    static World& get()
    {
        static World world;
        return world;
    }

private:
    World()
    {
        settings = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.json")));
        if (!run(QStringLiteral("openssl"),
                 {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                  "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=localhost", "-addext",
                  "subjectAltName=DNS:localhost,IP:127.0.0.1"}))
            return;
        QFile pem(certificate);
        pem.open(QIODevice::ReadOnly);
        FTPChannel::addClientTrustAnchors(pem.readAll());
        plain = std::make_unique<Vsftpd>(false, certificate, key);
        tls = std::make_unique<Vsftpd>(true, certificate, key);
        writeFile(source, kSize);
        ok = plain->running() && tls->running()
            && QFile::copy(source, plain->root() + QStringLiteral("/source.bin"))
            && QFile::copy(source, tls->root() + QStringLiteral("/source.bin"));
    }
};

// Seconds per transfer, by "download plain", "upload tls"... and by tool.
std::map<std::string, std::map<std::string, double>> g_seconds;

enum class Direction {
    download,
    upload
};

std::string label(Direction direction, bool tls)
{
    return std::string(direction == Direction::download ? "download" : "upload") + (tls ? " tls" : " plain");
}

void ours(benchmark::State& state, Direction direction, bool tls)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("vsftpd, curl or openssl is missing");
        return;
    }
    Vsftpd& server = tls ? *world.tls : *world.plain;
    Session session;
    session.proto = ConnProtocol::ftp;
    session.host = QStringLiteral("localhost");
    session.port = server.port();
    session.ftp.logon = FTPClientSettings::Logon::anonymous;
    session.ftp.encryption
        = tls ? FTPClientSettings::Encryption::explicit_ : FTPClientSettings::Encryption::plain;
    FTPClient::Options options;
    options.settings = world.settings.get();
    auto client = std::make_shared<FTPClient>(
        session, [](const QString&, bool) { return std::optional<QString>(); }, options);
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        RemoteFuture<void> transfer = direction == Direction::download
            ? client->download(server.root() + QStringLiteral("/source.bin"),
                               world.dir.filePath(QStringLiteral("ours-down.bin")), kSize, {}, {})
            : client->upload(world.source, server.root() + QStringLiteral("/ours-up.bin"), {}, {});
        transfer.waitForFinished();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!transfer.result()) {
            state.SkipWithError(transfer.result().error().text().toStdString().c_str());
            return;
        }
        const QString arrived = direction == Direction::download
            ? world.dir.filePath(QStringLiteral("ours-down.bin"))
            : server.root() + QStringLiteral("/ours-up.bin");
        if (QFileInfo(arrived).size() != kSize) {
            state.SkipWithError("the transferred file is not whole");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    g_seconds[label(direction, tls)]["ours"] = total / double(state.iterations());
    client->disconnect();
}

void curl(benchmark::State& state, Direction direction, bool tls)
{
    World& world = World::get();
    if (!world.ok) {
        state.SkipWithError("vsftpd, curl or openssl is missing");
        return;
    }
    Vsftpd& server = tls ? *world.tls : *world.plain;
    const QString base = QStringLiteral("ftp://localhost:%1/").arg(server.port());
    QStringList arguments = {QStringLiteral("-sS")};
    if (tls)
        arguments << QStringLiteral("--ssl-reqd") << QStringLiteral("--cacert") << world.certificate;
    if (direction == Direction::download)
        arguments << QStringLiteral("-o") << world.dir.filePath(QStringLiteral("curl-down.bin"))
                  << base + QStringLiteral("source.bin");
    else
        arguments << QStringLiteral("-T") << world.source << base + QStringLiteral("curl-up.bin");
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = run(QStringLiteral("curl"), arguments);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("curl failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * kSize);
    g_seconds[label(direction, tls)]["curl"] = total / double(state.iterations());
}

void registerAll()
{
    for (bool tls : {false, true}) {
        for (Direction direction : {Direction::download, Direction::upload}) {
            const std::string name = label(direction, tls);
            benchmark::RegisterBenchmark(("ours " + name).c_str(), ours, direction, tls)
                ->Iterations(2)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("curl " + name).c_str(), curl, direction, tls)
                ->Iterations(2)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, tools] : g_seconds) {
        const auto ours = tools.find("ours");
        const auto curl = tools.find("curl");
        if (ours == tools.end() || curl == tools.end())
            continue;
        std::printf("%-15s ours %7.1f MiB/s, curl %7.1f MiB/s: ours/curl = %.2f (goal >= 0.9)\n",
                    name.c_str(), 1024.0 / ours->second, 1024.0 / curl->second, curl->second / ours->second);
    }
    return 0;
}
