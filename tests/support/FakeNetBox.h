#pragma once

#include "HttpRequestHead.h"
#include "TLSTestCertificates.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class ServerThread;

// A NetBox REST service on 127.0.0.1 (an ephemeral port), plain HTTP or TLS with a test certificate:
// pages of devices and virtual machines ("results", "count", "next" by limit and offset) behind a
// token, a log of every request with its headers, and faults scripted by request number.
//
// It serves on a thread of its own, so a test or benchmark may wait in any way; every member is
// callable from the thread that made it. Stopped with the object.
class FakeNetBox
{
public:
    struct Options
    {
        bool tls = false;
        TLSTestCertificates::Pair certificate;
    };
    using Request = HttpRequestHead;
    struct Fault
    {
        // Answered with this status and body (0: the usual page).
        int status = 0;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray location;
        // Never answered.
        bool stall = false;
    };
    static Fault answer(int status, const QByteArray& body,
                        const QByteArray& contentType = "application/json", const QByteArray& location = {});
    static Fault stalled();

    FakeNetBox();
    explicit FakeNetBox(Options options);
    ~FakeNetBox();
    FakeNetBox(const FakeNetBox&) = delete;
    FakeNetBox& operator=(const FakeNetBox&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:PORT" or "https://…".
    QString address() const;

    // A device record as NetBox gives it; an empty address leaves primary_ip4 null.
    static QJsonObject device(int id, const QString& name, const QString& site, const QString& role,
                              const QString& status = QStringLiteral("active"),
                              const QString& ip4 = QString(), const QString& ip6 = QString());
    static QJsonObject virtualMachine(int id, const QString& name, const QString& cluster,
                                      const QString& role, const QString& ip4);
    void setDevices(const QList<QJsonObject>& records);
    void setVirtualMachines(const QList<QJsonObject>& records);
    // `count` generated devices of a realistic size (for the benchmark).
    void generateDevices(int count);

    // The token that is accepted ("Authorization: Token …"); others get 403.
    void setToken(const QByteArray& token);
    // Records per page; 0 takes the request's limit.
    void setPageSize(int size);
    // The host[:port] that "next" links name, in place of this server's.
    void setNextHost(const QByteArray& hostPort);
    // The answer to the request with this number (1 is the first).
    void setFault(int requestNumber, const Fault& fault);
    // The certificate of connections from now on.
    void setCertificate(const TLSTestCertificates::Pair& certificate);

    QList<Request> requests() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    // Goes first: its connections hold the state.
    std::unique_ptr<ServerThread> m_server;
};
