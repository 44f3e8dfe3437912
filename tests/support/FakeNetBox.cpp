/*
 * Answers HTTP or TLS requests for pages of device and virtual machine records, with scripted
 * faults, for client tests. The constructor starts a ServerThread that makes the server and hands
 * each connection to serve(). The test's setters and the connection handlers meet in one State
 * under its mutex, so a change counts from the next request handled. Records are kept as finished
 * JSON text, and a page is put together by joining them.
 */
#include "FakeNetBox.h"

#include "HttpRequestHead.h"
#include "ServerThread.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrlQuery>

#include <mutex>

// Held by shared pointer from the FakeNetBox, the server's callbacks and the handler of each
// connection, so it outlives whichever goes first. `options` and `port` are set during
// construction and stay as they are; the other fields are used under `lock`.
struct FakeNetBox::State
{
    mutable std::mutex lock;
    Options options;
    QList<QByteArray> devices;
    QList<QByteArray> vms;
    // When empty, requests pass without an Authorization header.
    QByteArray token = "t";
    int pageSize = 0;
    QByteArray nextHost;
    // By request number, counted over all connections together and starting at 1.
    QMap<int, Fault> faults;
    QList<Request> requests;

    quint16 port = 0;
};

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QSslConfiguration serverConfiguration(const TLSTestCertificates::Pair& pair)
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(pair.certificate));
    // Read as an elliptic curve key in PEM form, so the test certificates must come with a key of
    // that kind.
    tls.setPrivateKey(QSslKey(pair.key, QSsl::Ec));
    // Clients are not asked for a certificate of their own.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    return tls;
}

// One connection: requests read from the buffer as they come, answered in order.
void serve(const std::shared_ptr<FakeNetBox::State>& state, QTcpSocket* socket)
{
    // Shared with the readyRead handler, so it lives as long as that connection and gathers a
    // request that arrives in pieces.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [state, socket, buffer] {
        *buffer += socket->readAll();
        for (;;) {
            // One read may bring several requests or only part of one. The loop answers until no
            // complete head is left, and what remains waits in the buffer for the next read.
            const std::optional<HttpRequestHead> taken = takeRequestHead(*buffer);
            if (!taken)
                return;
            const FakeNetBox::Request& request = *taken;

            int status = 200;
            QByteArray body;
            QByteArray type = "application/json";
            QByteArray location;
            {
                std::lock_guard guard(state->lock);
                // Logged before it is judged, so refused, unknown and stalled requests count
                // towards the numbers that faults go by.
                state->requests.append(request);
                const int number = int(state->requests.size());
                const QList<QByteArray>* records = nullptr;
                // Paths match only as a whole, with the trailing slash; any other path leaves
                // `records` null and leads to the 404 below.
                if (request.path == "/api/dcim/devices/")
                    records = &state->devices;
                else if (request.path == "/api/virtualization/virtual-machines/")
                    records = &state->vms;
                if (state->faults.contains(number)) {
                    const FakeNetBox::Fault fault = state->faults.value(number);
                    // Leaves this request without an answer but the connection open; later
                    // requests on it are still served.
                    if (fault.stall)
                        continue;
                    if (fault.status != 0) {
                        status = fault.status;
                        body = fault.body;
                        type = fault.contentType;
                        location = fault.location;
                    }
                }
                // A fault with a status other than 200 skips all three branches and goes out as
                // scripted. A scripted 200 still needs the right token and a known path; its body
                // is sent as it is, or replaced by the usual page when empty. The token is checked
                // before the path, so an unknown path with a wrong token gives 403, not 404.
                if (status == 200 && !state->token.isEmpty()
                    && request.headers.value("authorization") != "Token " + state->token) {
                    status = 403;
                    body = R"({"detail":"Invalid token"})";
                } else if (status == 200 && !records) {
                    status = 404;
                    body = R"({"detail":"Not found."})";
                } else if (status == 200 && body.isEmpty()) {
                    const QUrlQuery query(QString::fromLatin1(request.query));
                    const int limit = query.queryItemValue(QStringLiteral("limit")).toInt();
                    const int offset = query.queryItemValue(QStringLiteral("offset")).toInt();
                    // The size set by the test wins over the request's limit, and a limit that is
                    // missing, zero or not a number gives 50.
                    const int size = state->pageSize > 0 ? state->pageSize : (limit > 0 ? limit : 50);
                    const int total = int(records->size());
                    body = "{\"count\":" + QByteArray::number(total) + ",\"next\":";
                    // With 120 records and a size of 50, offset 50 links to offset 100, as 100 <
                    // 120; offset 100 gives null, as 150 is past the end. The link names the size
                    // used, not the limit asked for: with a page size of 20, a first request for
                    // 100 gets "limit=20&offset=20".
                    if (offset + size < total) {
                        const QByteArray host = state->nextHost.isEmpty()
                            ? "127.0.0.1:" + QByteArray::number(state->port)
                            : state->nextHost;
                        body += "\"" + QByteArray(state->options.tls ? "https" : "http") + "://" + host
                            + request.path + "?limit=" + QByteArray::number(size)
                            + "&offset=" + QByteArray::number(offset + size) + "\"";
                    } else {
                        body += "null";
                    }
                    body += ",\"previous\":null,\"results\":[";
                    // An offset past the end runs no turn and leaves "results" empty, while
                    // "count" still gives the total.
                    for (int i = offset; i < std::min(total, offset + size); ++i) {
                        if (i > offset)
                            body += ',';
                        body += records->at(i);
                    }
                    body += "]}";
                }
            }
            // The connection is kept open, so the client finds the end of the body only by
            // Content-Length, which has to be its size in bytes. The lock is already released
            // here, and the write does not hold up the test.
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReason(status)
                + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
                + "\r\nConnection: keep-alive\r\n";
            if (!location.isEmpty())
                answer += "Location: " + location + "\r\n";
            answer += "\r\n" + body;
            socket->write(answer);
        }
    });
}

} // namespace

FakeNetBox::FakeNetBox()
    : FakeNetBox(Options {})
{ }

FakeNetBox::Fault FakeNetBox::answer(int status, const QByteArray& body, const QByteArray& contentType,
                                     const QByteArray& location)
{
    Fault fault;
    fault.status = status;
    fault.body = body;
    fault.contentType = contentType;
    fault.location = location;
    return fault;
}

FakeNetBox::Fault FakeNetBox::stalled()
{
    Fault fault;
    fault.stall = true;
    return fault;
}

FakeNetBox::FakeNetBox(Options options)
    : m_state(std::make_shared<State>())
{
    // Set before the server is built, as the factory below reads it to choose between plain and
    // TLS.
    m_state->options = options;
    const std::shared_ptr<State> state = m_state;
    m_server = std::make_unique<ServerThread>(
        [state](QObject* parent) -> QTcpServer* {
            if (!state->options.tls)
                return new QTcpServer(parent);
            auto* tls = new QSslServer(parent);
            tls->setSslConfiguration(serverConfiguration(state->options.certificate));
            return tls;
        },
        [state](QTcpSocket* socket) { serve(state, socket); });
    // Used for the "next" links. A client learns the port from the finished object, so it cannot
    // ask for a page before this is set.
    m_state->port = m_server->port();
}

// Defined here because the unique_ptr needs the complete ServerThread to delete it, and the header
// only declares that class.
FakeNetBox::~FakeNetBox() = default;

quint16 FakeNetBox::port() const
{
    return m_state->port;
}

QString FakeNetBox::address() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_state->options.tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_state->port);
}

QJsonObject FakeNetBox::device(int id, const QString& name, const QString& site, const QString& role,
                               const QString& status, const QString& ip4, const QString& ip6)
{
    // A colon in the address makes it family 6. An empty address gives JSON null in place of an
    // object.
    const auto ip = [](int id, const QString& address) -> QJsonValue {
        if (address.isEmpty())
            return QJsonValue::Null;
        return QJsonObject {
            {QStringLiteral("id"), id},
            {QStringLiteral("url"), QStringLiteral("http://netbox.lab/api/ipam/ip-addresses/%1/").arg(id)},
            {QStringLiteral("family"), address.contains(u':') ? 6 : 4},
            {QStringLiteral("address"), address}};
    };
    // "Berlin DC1" gets the slug "berlin-dc1". An empty name gives null, which is how a virtual
    // machine ends up without a site.
    const auto nested = [](int id, const QString& name) -> QJsonValue {
        if (name.isEmpty())
            return QJsonValue::Null;
        return QJsonObject {{QStringLiteral("id"), id},
                            {QStringLiteral("name"), name},
                            {QStringLiteral("slug"), name.toLower().replace(u' ', u'-')},
                            {QStringLiteral("display"), name}};
    };
    // Values that vary come from the id: device 7 has serial "FOC00000007", rack "R7" and position
    // 7. The nested objects have fixed ids, so two sites share id 21 and differ only in name, slug
    // and display. primary_ip takes the IPv4 address, then the IPv6 one, and is null without
    // either.
    return QJsonObject {
        {QStringLiteral("id"), id},
        {QStringLiteral("url"), QStringLiteral("http://netbox.lab/api/dcim/devices/%1/").arg(id)},
        {QStringLiteral("display"), name},
        {QStringLiteral("name"), name},
        {QStringLiteral("device_type"),
         QJsonObject {{QStringLiteral("id"), 7},
                      {QStringLiteral("manufacturer"), nested(3, QStringLiteral("Cisco"))},
                      {QStringLiteral("model"), QStringLiteral("Catalyst 9300-48P")},
                      {QStringLiteral("slug"), QStringLiteral("c9300-48p")}}},
        {QStringLiteral("role"), nested(11, role)},
        {QStringLiteral("tenant"), QJsonValue::Null},
        {QStringLiteral("platform"), nested(5, QStringLiteral("Cisco IOS-XE"))},
        {QStringLiteral("serial"), QStringLiteral("FOC%1").arg(id, 8, 10, QLatin1Char('0'))},
        {QStringLiteral("asset_tag"), QJsonValue::Null},
        {QStringLiteral("site"), nested(21, site)},
        {QStringLiteral("location"), QJsonValue::Null},
        {QStringLiteral("rack"), nested(31, QStringLiteral("R%1").arg(id % 40))},
        {QStringLiteral("position"), id % 42},
        {QStringLiteral("face"),
         QJsonObject {{QStringLiteral("value"), QStringLiteral("front")},
                      {QStringLiteral("label"), QStringLiteral("Front")}}},
        {QStringLiteral("status"),
         QJsonObject {{QStringLiteral("value"), status},
                      {QStringLiteral("label"), status.left(1).toUpper() + status.mid(1)}}},
        {QStringLiteral("primary_ip"), ip(100 + id, ip4.isEmpty() ? ip6 : ip4)},
        {QStringLiteral("primary_ip4"), ip(100 + id, ip4)},
        {QStringLiteral("primary_ip6"), ip(200 + id, ip6)},
        {QStringLiteral("comments"), QString()},
        {QStringLiteral("tags"), QJsonArray {}},
        {QStringLiteral("custom_fields"), QJsonObject {}},
        {QStringLiteral("created"), QStringLiteral("2026-01-05T09:12:44.123456Z")},
        {QStringLiteral("last_updated"), QStringLiteral("2026-02-11T16:40:02.654321Z")},
    };
}

QJsonObject FakeNetBox::virtualMachine(int id, const QString& name, const QString& cluster,
                                       const QString& role, const QString& ip4)
{
    // Starts from a device with no site, then drops or replaces the fields that tell the two kinds
    // apart.
    QJsonObject vm = device(id, name, QString(), role, QStringLiteral("active"), ip4);
    vm.remove(QStringLiteral("device_type"));
    vm.remove(QStringLiteral("rack"));
    vm.insert(QStringLiteral("url"),
              QStringLiteral("http://netbox.lab/api/virtualization/virtual-machines/%1/").arg(id));
    vm.insert(QStringLiteral("cluster"),
              QJsonObject {{QStringLiteral("id"), 4}, {QStringLiteral("name"), cluster}});
    return vm;
}

void FakeNetBox::setDevices(const QList<QJsonObject>& records)
{
    QList<QByteArray> texts;
    for (const QJsonObject& r : records)
        texts.append(compact(r));
    // Locked only for the swap: the records are turned into text before, so requests are not held
    // up by it.
    std::lock_guard guard(m_state->lock);
    m_state->devices = texts;
}

void FakeNetBox::setVirtualMachines(const QList<QJsonObject>& records)
{
    QList<QByteArray> texts;
    for (const QJsonObject& r : records)
        texts.append(compact(r));
    std::lock_guard guard(m_state->lock);
    m_state->vms = texts;
}

void FakeNetBox::generateDevices(int count)
{
    QList<QByteArray> texts;
    texts.reserve(count);
    static const QStringList sites {QStringLiteral("Berlin DC1"), QStringLiteral("Hamburg"),
                                    QStringLiteral("Munich")};
    static const QStringList roles {QStringLiteral("Access"), QStringLiteral("Core"),
                                    QStringLiteral("Firewall")};
    for (int i = 1; i <= count; ++i)
        texts.append(compact(
            device(i, QStringLiteral("sw-%1").arg(i, 5, 10, QLatin1Char('0')), sites[i % 3],
                   roles[(i / 3) % 3], i % 17 == 0 ? QStringLiteral("planned") : QStringLiteral("active"),
                   QStringLiteral("10.%1.%2.%3/24").arg(i >> 16).arg((i >> 8) & 255).arg(i & 255))));
    std::lock_guard guard(m_state->lock);
    m_state->devices = texts;
}

void FakeNetBox::setToken(const QByteArray& token)
{
    std::lock_guard guard(m_state->lock);
    m_state->token = token;
}

void FakeNetBox::setPageSize(int size)
{
    std::lock_guard guard(m_state->lock);
    m_state->pageSize = size;
}

void FakeNetBox::setNextHost(const QByteArray& hostPort)
{
    std::lock_guard guard(m_state->lock);
    m_state->nextHost = hostPort;
}

void FakeNetBox::setFault(int requestNumber, const Fault& fault)
{
    std::lock_guard guard(m_state->lock);
    // Replaces an earlier fault for that number. Requests already logged have used up theirs, so a
    // fault for one of them has no effect.
    m_state->faults.insert(requestNumber, fault);
}

void FakeNetBox::setCertificate(const TLSTestCertificates::Pair& certificate)
{
    // Handed to ServerThread, as the server object belongs to it and not to the locked state. A
    // plain HTTP server fails the cast and is left as it is.
    m_server->run([certificate](QTcpServer* server) {
        if (auto* tls = qobject_cast<QSslServer*>(server))
            tls->setSslConfiguration(serverConfiguration(certificate));
    });
}

QList<FakeNetBox::Request> FakeNetBox::requests() const
{
    std::lock_guard guard(m_state->lock);
    // A copy taken under the lock: requests that come later do not show up in it.
    return m_state->requests;
}
