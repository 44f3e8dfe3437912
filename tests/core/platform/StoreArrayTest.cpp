/*
 * Tests the reader that takes a JSON array of objects one element at a time from a byte source or
 * a file, with QJsonDocument as the reference. Bytes go in through one callback, each parsed
 * element comes out through another, and the answer is complete, declined or missing. Elements are
 * handed over before the end of the text is known, so a declined read may already have delivered
 * some.
 */
#include "core/platform/StoreArray.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace {

struct Outcome
{
    StoreArrayRead result;
    QJsonArray taken;
};

// The text handed over `piece` bytes at a time.
Outcome readInPieces(const QByteArray& text, qsizetype piece, qint64 limit = 1 << 20)
{
    qsizetype at = 0;
    Outcome outcome;
    // The source fills at most size bytes and returns how many; 0 marks the end, which follows
    // here by itself once nothing is left.
    outcome.result = readStoreArray(
        [&](char* to, qsizetype size) {
            // Bounded by the piece, the reader's buffer and the rest of the text: 10 bytes in
            // pieces of 7 arrive as 7, 3 and 0.
            const qsizetype n = std::min({piece, size, text.size() - at});
            std::memcpy(to, text.constData() + at, size_t(n));
            at += n;
            return n;
        },
        limit,
        [&](const QJsonObject& element, qsizetype) {
            outcome.taken.append(element);
            // True asks for the next element; false would end the read as declined.
            return true;
        },
        text.size());
    return outcome;
}

} // namespace

// Whatever the text and however it arrives, the element reader either takes exactly what the
// whole-document parser finds, or declines; it never takes something the whole parse refuses.
TEST(StoreArray, TakesWhatTheWholeDocumentHoldsOrDeclines)
{
    const QByteArray big(300000, 'x'); // an element larger than the first buffer
    struct Case
    {
        QByteArray text;
        bool quick; // read element by element (else declined)
    };
    // The strings with braces, quotes and backslashes check that text inside a string is not taken
    // for structure, and the deep nesting that the reader gives up in an orderly way.
    const Case cases[] = {
        {"[]", true},
        {" \r\n\t[ \n ] \n", true},
        {"[\n    {\n        \"a\": 1\n    },\n    {\n    }\n]\n", true},
        {R"([{"s":"}{][,\"\\"},{"t":"\\\\"},{"u":"\"}"}])", true},
        {R"([{"a":[{"b":[1,2,{"c":{}}]}],"d":null,"e":-1.5e3,"f":"\u00e9\ud83d\ude00"}])", true},
        {"[{\"big\":\"" + big + "\"},{\"after\":true}]", true},
        {"[{\"dup\":1,\"dup\":2}]", true},
        // The ordinary reader decides these, and reports what is wrong.
        {"", false},
        {"{}", false},
        {"[1]", false},
        {"[{}, 3]", false},
        {"[\"a\"]", false},
        {"[{},]", false},
        {"[,{}]", false},
        {"[{} {}]", false},
        {"[{}] x", false},
        {"[{}][]", false},
        {"[{}", false},
        {"[{\"a\":", false},
        {"[{\"a\":1}}]", false},
        {"[{\"a\":[}]]", false},
        {"[{\"a\":tru}]", false},
        {"[{\"a\":\"unterminated}]", false},
        {"\xEF\xBB\xBF[{}]", false}, // a byte-order mark: left to the ordinary reader
        {"[{\"a\":1}\v]", false},
        {"[" + QByteArray(200, '[') + QByteArray(200, ']') + "]", false},
        {"[{\"a\":" + QByteArray(200, '[') + QByteArray(200, ']') + "}]", false},
    };
    for (const Case& c : cases) {
        QJsonParseError error;
        const QJsonDocument whole = QJsonDocument::fromJson(c.text, &error);
        // Pieces of one byte put a break at every position, within escapes and literals too; the
        // last size hands over the whole text at once.
        for (const qsizetype piece :
             {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(4096), c.text.size() + 1}) {
            const Outcome outcome = readInPieces(c.text, std::max(piece, qsizetype(1)));
            const std::string label
                = c.text.left(60).toStdString() + " in pieces of " + std::to_string(piece);
            if (!c.quick) {
                // Only the answer is compared, since elements before the faulty spot may have been
                // taken. Declined does not mean invalid: {} and [1] are proper JSON but not arrays
                // of objects.
                EXPECT_EQ(outcome.result, StoreArrayRead::declined) << label;
                continue;
            }
            // Guards the table itself: a row marked quick must be valid JSON, or the comparison
            // below means nothing.
            ASSERT_EQ(error.error, QJsonParseError::NoError) << label;
            ASSERT_EQ(outcome.result, StoreArrayRead::complete) << label;
            EXPECT_EQ(outcome.taken, whole.array()) << label;
        }
    }
}

TEST(StoreArray, DeclinesARefusedElementAnErrorOrMoreThanTheLimit)
{
    const QByteArray text = R"([{"n":1},{"n":2},{"n":3}])";
    int taken = 0;
    // The lambda carries its own read position, so it serves a single read.
    EXPECT_EQ(readStoreArray(
                  [&, at = qsizetype(0)](char* to, qsizetype size) mutable {
                      const qsizetype n = std::min(size, text.size() - at);
                      std::memcpy(to, text.constData() + at, size_t(n));
                      at += n;
                      return n;
                  },
                  1 << 20,
                  [&](const QJsonObject& element, qsizetype) {
                      ++taken;
                      // Refuses the second of three elements; the count of 2 below shows that the
                      // third is never offered.
                      return element.value("n").toInt() != 2;
                  }),
              StoreArrayRead::declined);
    EXPECT_EQ(taken, 2);

    // A negative count reports a read error, which must not pass for the end of the text.
    EXPECT_EQ(readStoreArray([](char*, qsizetype) { return qsizetype(-1); }, 1 << 20,
                             [](const QJsonObject&, qsizetype) { return true; }),
              StoreArrayRead::declined);
    // The limit is inclusive: the text has 25 bytes, so 25 completes and 24 declines.
    EXPECT_EQ(readInPieces(text, 5, text.size()).result, StoreArrayRead::complete);
    EXPECT_EQ(readInPieces(text, 5, text.size() - 1).result, StoreArrayRead::declined);
}

TEST(StoreArray, FilesAreReadWhenRegularAndTheGuessMakesRoomOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("store.json");
    // Builds an element callback that notes the expected count passed along with each element. It
    // holds the list by reference, so the list must outlive the read.
    auto take = [](QList<qsizetype>& guesses) {
        return [&guesses](const QJsonObject&, qsizetype expected) {
            guesses.append(expected);
            return true;
        };
    };
    QList<qsizetype> guesses;
    EXPECT_EQ(readStoreArray(path, 1 << 20, take(guesses)), StoreArrayRead::missing);

    QByteArray text = "[\n";
    // The names end in a single digit, so the elements are equally long and a guess made from
    // sizes can come close to the true 100.
    for (int i = 0; i < 100; ++i)
        text += QByteArray(i ? ",\n" : "") + R"(    {"name": "sw-)" + QByteArray::number(i % 10)
            + R"(", "notes": ")" + QByteArray(100, 'n') + "\"}";
    text += "\n]\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    EXPECT_EQ(readStoreArray(path, 1 << 20, take(guesses)), StoreArrayRead::complete);
    // Exactly 100 also shows that the read of the missing file delivered nothing.
    ASSERT_EQ(guesses.size(), 100);
    // The guess may be too high, which only reserves spare room, but not too low, or the room
    // would not last for all elements.
    EXPECT_GE(guesses[0], 100);
    EXPECT_LE(guesses[0], 140);
    EXPECT_EQ(readStoreArray(path, text.size() - 1, take(guesses)), StoreArrayRead::declined);

    // A plain open for reading would block on a FIFO without a writer, so the reader has to
    // decline without waiting.
    const QString fifo = dir.filePath("fifo.json");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(readStoreArray(fifo, 1 << 20, take(guesses)), StoreArrayRead::declined);
    EXPECT_EQ(readStoreArray(dir.path(), 1 << 20, take(guesses)), StoreArrayRead::declined);
}
