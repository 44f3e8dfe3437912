#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

// A list row's identifier: prefix + the UUID in its stored text (upper case, 36 characters), built
// without intermediate strings, as large libraries build thousands of them ("s:", "c:").
inline QString prefixedUuidText(QStringView prefix, const QUuid& id)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    QString text(prefix.size() + 36, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (QChar c : prefix)
        *out++ = c.unicode();
    const unsigned char bytes[16] = {
        uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
        uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
        id.data4[0],           id.data4[1],           id.data4[2],          id.data4[3],
        id.data4[4],           id.data4[5],           id.data4[6],          id.data4[7],
    };
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = u'-';
        *out++ = hex[bytes[i] >> 4];
        *out++ = hex[bytes[i] & 15];
    }
    return text;
}
