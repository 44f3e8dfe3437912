/*
 * Cuts HTTP request heads out of a byte buffer that grows as data arrives, and gives reason
 * phrases for status codes. The parser leaves the buffer alone until the blank line that ends a
 * head is there, so it can be called again after each read. What follows the head, such as a body
 * or the next request, stays in the buffer.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <optional>

// One HTTP/1.1 request head as the loopback fake servers read it.
struct HttpRequestHead
{
    QByteArray method;
    QByteArray path;
    QByteArray query;
    // Names in lower case.
    QMap<QByteArray, QByteArray> headers;
};

// Takes the first complete request head off `buffer`; nothing while it has not all arrived.
inline std::optional<HttpRequestHead> takeRequestHead(QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    // Splitting at '\n' leaves a '\r' on the lines, which the trimmed() calls below take off.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    buffer.remove(0, end + 4);
    HttpRequestHead request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    // "/a?b=1" gives path "/a" and query "b=1".
    const qsizetype question = target.indexOf('?');
    request.path = question < 0 ? target : target.left(question);
    request.query = question < 0 ? QByteArray() : target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Skips lines with no name before a colon; a repeated name keeps its last value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    return request;
}

inline QByteArray httpReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
