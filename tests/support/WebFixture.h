#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// The device web interface of tests/support/web-fixture.py, started on an ephemeral port of
// 127.0.0.1 (https with `certificate` and `key`) and stopped with the object.
class WebFixture
{
public:
    explicit WebFixture(const QStringList& arguments = {});
    ~WebFixture();
    WebFixture(const WebFixture&) = delete;
    WebFixture& operator=(const WebFixture&) = delete;

    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // The address of a path on the fixture.
    QUrl url(const QString& path = QStringLiteral("/")) const;

private:
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
};
