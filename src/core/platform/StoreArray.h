#pragma once

#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// Reading a store that holds a JSON array of objects one element at a time, through a small
// buffer. Parsing the whole document first would build a tree several times the file's size,
// and for a large library the first touch of that memory costs more than the parse itself.
//
// Only a well-formed array of objects is read this way, and nothing is ever reported: any
// other text, a read error, a file that is not regular or too large, or an element `take`
// refuses, declines, and the caller reads the file the ordinary way, which then reports what
// is wrong exactly as it always has. An element is parsed by QJsonDocument alone, so what is
// taken is what the whole document would have held.

enum class StoreArrayRead {
    complete, // every element was taken, in order
    missing, // no file
    declined, // read nothing usable: use the ordinary reader
};

// Called for more of the text: fills up to `size` bytes at `to`, returns how many (0 at the
// end, negative on an error).
using StoreArraySource = std::function<qsizetype(char* to, qsizetype size)>;
// Called for each element in order; false declines the read. `expected` guesses how many
// elements the whole array holds, from the text's size and the first element's (0: no guess), so
// that the caller can make room once.
using StoreArrayTake = std::function<bool(const QJsonObject& element, qsizetype expected)>;
// The same with the element's text, from "{" to "}", not yet parsed (valid only during the call):
// for a caller that parses it elsewhere, with QJsonDocument and the same checks.
using StoreArrayTakeText = std::function<bool(QByteArrayView element, qsizetype expected)>;

StoreArrayRead readStoreArray(const QString& path, qint64 limit, const StoreArrayTake& take);
// `size`: the text's size when known, for the guess.
StoreArrayRead readStoreArray(const StoreArraySource& source, qint64 limit, const StoreArrayTake& take,
                              qint64 size = 0);
StoreArrayRead readStoreArrayText(const QString& path, qint64 limit, const StoreArrayTakeText& take);
StoreArrayRead readStoreArrayText(const StoreArraySource& source, qint64 limit,
                                  const StoreArrayTakeText& take, qint64 size = 0);
// The element as readStoreArray takes it: nullopt for a text that is no JSON object.
std::optional<QJsonObject> parseStoreElement(QByteArrayView element);
