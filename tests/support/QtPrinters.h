#pragma once

#include <QString>

#include <ostream>

// Readable failure messages for Qt texts in GoogleTest assertions (lists print element-wise).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
