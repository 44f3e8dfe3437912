/*
 * Checks RunTranscript, which keeps a device's output as UTF-8 in blocks and reads stretches of it
 * back by byte offset. The first tests compare it with a plain byte array holding the same text,
 * above all where characters, lines and stretches meet block ends. The last one runs the
 * compiled-in script through whole device dialogues: each Case is a list of Steps that a DeviceRun
 * plays at several chunk sizes and in three ways of keeping the output. The run that keeps it in
 * the script's heap comes first, and its Ending is what the two transcript runs must match.
 */
#include "core/runmany/RunTranscript.h"
#include "core/platform/ResourceScript.h"
#include "core/platform/ScriptSource.h"

#include <QJSEngine>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(RunTranscript, KeepsUtf8CountsLinesAndReadsStretchesBack)
{
    // Small blocks and a large one: stretches run over block ends, and a text larger than a block
    // gets one of its own.
    for (const qsizetype blockBytes : {qsizetype(8), RunTranscript::defaultBlockBytes}) {
        // Blocks of 8 bytes are shorter than most of the lines below, so nearly every stretch
        // crosses a block end; the default size puts the whole text into one block.
        RunTranscript t(blockBytes);
        // A character split over two calls, as a long line cut by the script can be.
        const QString emoji = QStringLiteral("a\U0001F600b");
        t.add(QStringLiteral("one\ntwo é\n"));
        // These two units are the "a" and the first half of the emoji's surrogate pair. The half
        // can't be encoded alone, so it has to wait for the next call, which begins with the other
        // half.
        t.add(emoji.left(2));
        t.add(emoji.mid(2) + QStringLiteral("\nthree"));
        // An empty text must change nothing.
        t.add(QString());
        t.add(QStringLiteral("\n\nfour and a longer line\n"));
        const QByteArray all
            = QStringLiteral("one\ntwo é\na\U0001F600b\nthree\n\nfour and a longer line\n").toUtf8();
        // The size is a double, the number type of the script that reads it, hence the cast.
        ASSERT_EQ(t.size(), double(all.size()));
        // Tries every start with every end, including empty stretches and the very end of the
        // text, so no block boundary is left out.
        for (qint64 from = 0; from <= all.size(); ++from) {
            const qint64 next = all.indexOf('\n', from);
            // The offset given is the one just past the LF, so it can serve as the start of the
            // next line; -1 means there is no further LF.
            EXPECT_EQ(t.lineEnd(from, t.size()), next < 0 ? -1 : next + 1) << from;
            for (qint64 to = from; to <= all.size(); ++to) {
                EXPECT_EQ(t.bytes({from, to}), all.mid(from, to - from)) << from << " " << to;
                EXPECT_EQ(t.lineBreaks({from, to}), all.mid(from, to - from).count('\n'))
                    << from << " " << to;
            }
        }
        // The second line starts at byte 4 and its LF is at byte 10, so a search that ends at 8
        // must not find it.
        EXPECT_EQ(t.lineEnd(4, 8), -1) << "no line end within the stretch";
        // The line end is 11 here. One less leaves out the LF, and bytes 4 to 10 are the six bytes
        // of "two é".
        EXPECT_EQ(t.text(4, t.lineEnd(4, t.size()) - 1), QStringLiteral("two é"));
        EXPECT_EQ(t.text(0, t.size()), QString::fromUtf8(all));
        // Marks out of range are clamped, never read past the text.
        EXPECT_EQ(t.stretch(-5, 1e18), (RunTranscript::Stretch {0, qint64(all.size())}));
        // Marks come from the script as doubles, so one that isn't a number has to be dealt with
        // as well; as a start it counts as 0.
        EXPECT_EQ(t.stretch(std::nan(""), 3), (RunTranscript::Stretch {0, 3}));
        // An end before the start gives an empty stretch at the start instead of a negative
        // length.
        EXPECT_EQ(t.stretch(9, 2), (RunTranscript::Stretch {9, 9}));
        // bytes() and lineBreaks() clamp by themselves too, for a stretch that wasn't made by
        // stretch().
        EXPECT_EQ(t.bytes({-3, 1000}), all);
        EXPECT_EQ(t.lineBreaks({5, 1000}), all.mid(5).count('\n'));
    }
}

// With a run's warm blocks: megabytes added in chunks that split characters and lines fill each block
// to its end and read back whole, across every block boundary.
TEST(RunTranscript, WarmBlocksAreFilledToTheirEndAndReadBack)
{
    RunTranscript t(std::make_shared<WarmBlocks>(2));
    QString text;
    // Counted in UTF-16 units. The é and the emoji take more bytes than units, so the encoded text
    // is longer still and needs more than three warm blocks' worth of room.
    for (int i = 0; text.size() < 3 * WarmBlocks::blockBytes; ++i)
        text += QStringLiteral("port %1 é \U0001F600 up\n").arg(i);
    // 4097 UTF-16 units: the chunk ends fall inside surrogate pairs too.
    for (qsizetype at = 0; at < text.size(); at += 4097)
        t.add(text.mid(at, 4097));
    const QByteArray all = text.toUtf8();
    ASSERT_EQ(t.size(), double(all.size()));
    const QList<QByteArrayView> views = t.views({0, qint64(all.size())});
    // The transcript's own first block, then warm blocks, each filled to within a character or two.
    ASSERT_GE(views.size(), 3);
    // A character isn't split between blocks, so a few bytes at the end may stay empty. 16 leaves
    // room for that, while a block given up early would show.
    EXPECT_GT(views[0].size(), RunTranscript::firstBlockBytes - 16);
    // The last block is left out, as it holds whatever remained and may be nearly empty.
    for (qsizetype i = 1; i + 1 < views.size(); ++i)
        EXPECT_GT(views[i].size(), WarmBlocks::blockBytes - 16) << i;
    EXPECT_EQ(t.bytes({0, qint64(all.size())}), all);
    qint64 at = 0;
    for (const QByteArrayView view : views) {
        // A stretch across the boundary, and its lines.
        const qint64 from = std::max<qint64>(0, at - 100);
        // Reaches 100 bytes beyond the block on both sides, so each stretch crosses both of its
        // ends, except at the start and end of the whole text.
        const qint64 to = std::min<qint64>(all.size(), at + view.size() + 100);
        EXPECT_EQ(t.bytes({from, to}), all.mid(from, to - from)) << at;
        EXPECT_EQ(t.lineBreaks({from, to}), all.mid(from, to - from).count('\n')) << at;
        // The views follow one another without a gap, so adding up their sizes gives the offset at
        // which the next block starts.
        at += view.size();
    }
}

// Whole lines the script hands over as they came: kept with their CR LF ends made LF, or refused
// (nothing kept) when the script has more to clean. A refused call leaves the transcript as it was for
// the next.
TEST(RunTranscript, AddsLinesThatOnlyNeedTheirCarriageReturnsDropped)
{
    // One call of addLines: the start of a line left over from earlier, the new text, how far into
    // the text to go, and what should be kept.
    struct Line
    {
        const char* name;
        QString carry;
        QString text;
        qsizetype end; // -1: just past the last LF
        // No value means the call is refused. That differs from an empty value, which is a call
        // that is accepted and adds nothing.
        std::optional<QByteArray> kept;
    };
    // A CR may be dropped if just CRs stand between it and the next LF, even when it ends the
    // carry and the LF begins the text. Other controls, tab and LF apart, need more cleaning and
    // so refuse the call. What lies past the end asked for isn't looked at: with end 3, "x\r\n" is
    // kept although an escape follows it. The text with NUL is built with its length, as it would
    // otherwise end at the NUL.
    const QList<Line> table = {
        {"CR LF ends, a tab and wide characters", "Gi1/0", "/1 up\r\nGröße\t中文 \U0001F600\r\nnext", -1,
         "Gi1/0/1 up\nGröße\t中文 \U0001F600\n"},
        {"CRs before a LF, a LF alone", "", "a\r\r\r\nb\nc\r\n", -1, "a\nb\nc\n"},
        {"a CR at the carry's end and its LF in the text", "one\r", "\ntwo\r\n", 6, "one\ntwo\n"},
        {"only up to the end asked for", "", "x\r\ny\x1b[0m\r\n", 3, "x\n"},
        {"nothing", "", "", 0, ""},
        {"a CR the line goes on after", "", "10%\r50%\r\n", 9, {}},
        {"a CR at the end", "", "abc\r", 4, {}},
        {"a backspace", "", "ab\bc\r\n", 6, {}},
        {"an escape", "", "\x1b[1mbold\r\n", 10, {}},
        {"a C1 CSI", "", QStringLiteral("a\u009B1mb\n"), 6, {}},
        {"NUL", "", QString::fromLatin1("a\0b\n", 4), 4, {}},
        {"a bell in the carry", "\x07", "x\n", 2, {}},
        {"a form feed", "", "a\fb\n", 4, {}},
        {"DEL", "", "a\x7f\n", 3, {}},
    };
    // Also behind plain lines, which put each case at another place in the blocks the text is
    // looked at in.
    for (const QString& plain :
         {QString(), QStringLiteral("Gi1/0/48 is up, line protocol is up\r\nok \r\r\n")}) {
        for (const Line& line : table) {
            RunTranscript t;
            // A finished line in front shows that a refused call doesn't damage what was there; it
            // is also the 1 in the line count below.
            t.add(QStringLiteral("before\n"));
            const qint64 before = qint64(t.size());
            // In front of the carry, or of the text when there is no carry.
            const QString carry = line.carry.isEmpty() ? line.carry : plain + line.carry;
            const QString text = line.carry.isEmpty() ? plain + line.text : line.text;
            // Moves the end along with the text. The plain lines are 43 units long, so an end of 3
            // becomes 46; when they went into the carry the text hasn't grown and the end stays.
            const qsizetype end
                = line.end < 0 ? text.lastIndexOf('\n') + 1 : line.end + (text.size() - line.text.size());
            // Accepted cases also keep the plain lines, without their CRs. A refused case stays
            // without a value, so even the plain lines in front of it must not be kept: a call is
            // taken whole or not at all.
            const std::optional<QByteArray> kept = line.kept.transform([&](const QByteArray& bytes) {
                return QString(plain).remove(QLatin1Char('\r')).toUtf8() + bytes;
            });
            EXPECT_EQ(t.addLines(carry, text, double(end)), kept.has_value()) << line.name;
            EXPECT_EQ(t.bytes({before, qint64(t.size())}), kept.value_or(QByteArray())) << line.name;
            EXPECT_EQ(t.lineBreaks({0, qint64(t.size())}), 1 + kept.value_or(QByteArray()).count('\n'))
                << line.name;
            // Text added after a refused call has to follow directly, with nothing of the refused
            // text in between.
            t.add(QStringLiteral("after"));
            EXPECT_EQ(t.bytes({0, qint64(t.size())}), "before\n" + kept.value_or(QByteArray()) + "after")
                << line.name;
        }
    }
}

// One device of the compiled-in script, keeping its output either in its own heap (pieces) or in a
// RunTranscript (stretches), as the engine runs it; `held`: fed as the engine feeds it, a chunk's
// lines held in the transcript.
struct DeviceRun
{
    // Each run gets an engine of its own, so no script state passes from one run to the next. It
    // is declared before `device`, so the script value is gone before its engine is.
    std::unique_ptr<ResourceScript> script
        = std::make_unique<ResourceScript>(*CompiledInScripts().script(QStringLiteral("runmany")),
                                           QStringLiteral("VornhelmRun"), std::chrono::seconds(20));
    RunTranscript transcript;
    QJSValue device;
    // In milliseconds. The test moves it on in its tick steps alone, so any amount of output
    // arrives without time passing for the script.
    double now = 1714555800000.0;
    bool kept;
    bool held;

    DeviceRun(const QStringList& commands, bool pagingOff, bool kept, bool held)
        : kept(kept)
        , held(held)
    {
        QJSValue options = script->engine().newObject();
        options.setProperty("commands", script->engine().toScriptValue(commands));
        options.setProperty("pagingOff", pagingOff);
        options.setProperty("timeoutSec", 5);
        options.setProperty("connectSec", 25);
        if (kept) {
            // The transcript is a member here and has no parent. Without this the engine's garbage
            // collector could take it as its own and delete it.
            QJSEngine::setObjectOwnership(&transcript, QJSEngine::CppOwnership);
            // Left unset for a run that keeps its output in the heap; having a transcript or not
            // is the one difference between the options of the two ways.
            options.setProperty("transcript", script->engine().newQObject(&transcript));
        }
        device = *script->construct("Device", {options});
        // Has to come before the first feed or tick, and gives the script its starting time.
        script->callOn(device, "start", {now});
    }
    // For a held run the chunk is split after its last LF: of "a\nb" the transcript holds the
    // first 2 units as lines and the script is fed just "b". A chunk without a LF has no whole
    // line to hold and goes the plain way.
    std::optional<QJSValue> feed(const QString& chunk)
    {
        const qsizetype lines = held ? chunk.lastIndexOf('\n') + 1 : 0;
        if (lines == 0)
            return script->callOn(device, "feed", {chunk, now});
        transcript.hold(chunk, lines);
        std::optional<QJSValue> answer = script->callOn(device, "feedAfterLines", {chunk.sliced(lines), now});
        // The hold is meant for this one call. Clearing it keeps the script from finding this
        // chunk's lines again when a later chunk is fed without holding.
        transcript.hold({}, 0);
        return answer;
    }
    QStringList typed(const std::optional<QJSValue>& answer)
    {
        // A call that failed gets a mark of its own, so it doesn't pass for one that had nothing
        // to type.
        return answer ? answer->toVariant().toStringList() : QStringList {"<no answer>"};
    }
    // What the engine reads at the end: each output's text and its lines, status, and the report.
    struct Ending
    {
        // Filled in by the test from the steps' answers; ending() leaves it empty.
        QStringList typed;
        QString status;
        QString error;
        QList<QByteArray> outputs;
        QList<qint64> lines;
        QByteArray report;
        // Compares every field, so a field added later becomes part of the check that the ways
        // agree.
        bool operator==(const Ending&) const = default;
    };
    // Reads the results the way each kind of run keeps them and turns both into the same bytes and
    // line counts. Call it once the device is done, as the outputs are not complete before.
    Ending ending()
    {
        Ending end {{}, device.property("status").toString(), device.property("error").toString(), {}, {},
                    {}};
        const QJSValue outputs = device.property("outputs");
        for (quint32 i = 0; i < outputs.property("length").toUInt(); ++i) {
            const QJSValue output = outputs.property(i);
            // Decided for each output, not for the whole run, so a run with a transcript may also
            // give an output as pieces.
            if (kept && output.property("from").isNumber()) {
                const RunTranscript::Stretch stretch = transcript.stretch(output.property("from").toNumber(),
                                                                          output.property("to").toNumber());
                end.outputs.append(transcript.bytes(stretch));
                // Line breaks plus one, as for the pieces below, so the counts of both ways can be
                // compared.
                end.lines.append(transcript.lineBreaks(stretch) + 1);
                continue;
            }
            // Pieces are joined before they are encoded: a long line may be cut inside a character.
            QString text;
            const QJSValue parts = output.property("parts");
            for (quint32 p = 0; p < parts.property("length").toUInt(); ++p)
                text += parts.property(p).toString();
            end.outputs.append(text.toUtf8());
            end.lines.append(text.count('\n') + 1);
        }
        const std::optional<QJSValue> report = script->callOn(device, "report", {"sw1", "10.0.0.1"});
        QString texts;
        // If the report call failed there is nothing to loop over, and the report stays empty.
        for (quint32 i = 0; report && i < report->property("length").toUInt(); ++i) {
            const QJSValue piece = report->property(i);
            if (piece.isString()) {
                texts += piece.toString();
                continue;
            }
            // Texts collected so far are written before the stretch that follows them, which keeps
            // the report in order. They are joined first and encoded then, so a character split
            // between two texts survives.
            end.report += texts.toUtf8();
            texts.clear();
            // A stretch has no meaning without a transcript. The mark makes such a run differ from
            // the others instead of failing here.
            end.report += kept ? transcript.bytes(transcript.stretch(piece.property("from").toNumber(),
                                                                     piece.property("to").toNumber()))
                               : QByteArray("<not a text>");
        }
        // Texts after the last stretch, or the whole report when it consists of texts alone.
        end.report += texts.toUtf8();
        return end;
    }
};

// Printed by the test framework when two endings differ. Each output is cut to 300 bytes, as some
// are thousands of lines long.
std::ostream& operator<<(std::ostream& out, const DeviceRun::Ending& end)
{
    out << end.typed.join(" / ").toStdString() << ": " << end.status.toStdString() << " ("
        << end.error.toStdString() << ")";
    for (int i = 0; i < end.outputs.size(); ++i)
        out << "\n[" << end.lines.value(i) << " lines] " << end.outputs[i].left(300).toStdString();
    return out;
}

// What happens to a device: output (cut into chunks unless `whole`), time passing, Stop, a lost
// connection.
struct Step
{
    enum Kind {
        feed,
        tick,
        stop,
        lost
    } kind;
    QString text;
    // Used by tick steps: how much time passes in all, which the test then splits into single
    // ticks.
    double ms = 0;
    // Used by feed steps: the text arrives as one chunk whatever the chunk size, as the pager case
    // asks for.
    bool whole = false;
};

Step out(const QString& text, bool whole = false)
{
    return {Step::feed, text, 0, whole};
}
Step wait(double ms)
{
    return {Step::tick, {}, ms, false};
}
Step stop()
{
    return {Step::stop, {}, 0, false};
}
Step lost()
{
    return {Step::lost, {}, 0, false};
}

// Cuts between characters, never inside one: the tab's decoder hands over whole characters.
QStringList chunks(const QString& text, qsizetype size)
{
    QStringList cut;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min(size, text.size() - at);
        // If the chunk would end on the first half of a surrogate pair, it takes the second half
        // too and is one unit longer than asked. With size 1, an "a" and an emoji give two chunks,
        // the second of two units.
        if (at + n < text.size() && text.at(at + n - 1).isHighSurrogate())
            ++n;
        cut.append(text.mid(at, n));
        at += n;
    }
    return cut;
}

// The pattern's %1 becomes the line's number, from 0, so each line differs and one that is lost or
// doubled shows up in the comparison.
QString lines(int count, const QString& pattern)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += pattern.arg(i);
    return text;
}

struct Case
{
    const char* name;
    QStringList commands;
    bool pagingOff;
    QList<Step> steps;
    // The first output as the engine reads it; none: not checked beyond both ways agreeing.
    std::optional<QByteArray> firstOutput = {};
};

TEST(RunTranscript, TheScriptEndsTheSameWhetherItKeepsOutputInItsHeapOrInTheTranscript)
{
    // Long enough for many chunks of 4096 units, and over the 20 000 units from which the tiny
    // chunk sizes are skipped.
    const QString listing = lines(3000, QStringLiteral("Gi1/0/%1 is up, line protocol is up\r\n"));
    // What should be left of the listing: the same lines ending in LF alone.
    const QString plainListing = QString(listing).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString wide = lines(400, QStringLiteral("Schnittstelle %1 – Größe 中文 \U0001F600\r\n"));
    // 6000 emoji without a line break, 12 000 UTF-16 units. The fill character is merely a
    // placeholder, and the replacement doesn't look again at the text it puts in.
    const QString longEmoji
        = QString(6000, QChar(0xD83D)).replace(QChar(0xD83D), QStringLiteral("\U0001F600"));
    // A dialogue opens with the prompt and a wait of 600 ms before the command's echo comes. The
    // expected output leaves out the echo, the closing prompt and the one line break in front of
    // it: "Version 15.2\r\n\r\n" before a prompt leaves "Version 15.2\n". Controls are carried
    // out, so "10%\r50%\r100%" leaves "100%" and "abc\b\bX" leaves "aXc". When time runs out the
    // unfinished last line stays, here "part t".
    const QList<Case> table = {
        {"a listing over many chunks",
         {"show interfaces"},
         false,
         {out("sw1#"), wait(600), out("show interfaces\r\n" + listing + "sw1#"), wait(250)},
         plainListing.chopped(1).toUtf8()},
        {"paging turned off, two commands, an echo split over chunks",
         {"show version", "show clock"},
         true,
         {out("sw1#"), wait(600), out("terminal length 0\r\nsw1#"), wait(250), out("show ver"),
          out("sion\r\nVersion 15.2\r\n\r\n"), out("sw1#"), wait(250), out("show clock\r\n*09:30:00\r\nsw1#"),
          wait(250)},
         "Version 15.2\n"},
        {"colours, titles, returns and backspaces",
         {"show log"},
         false,
         {out("sw1#"), wait(600),
          out("show log\r\n\x1b[1;31mred\x1b[0m line\r\n\x1b]0;title\x07titled\r\n10%\r50%\r100%\r\n"
              "abc\b\bX\r\n"),
          out("sw1#"), wait(250)},
         "red line\ntitled\n100%\naXc"},
        {"wide characters, and a line longer than the script carries cut inside a character",
         {"show wide"},
         false,
         {out("sw1#"), wait(600), out("show wide\r\n" + wide + longEmoji + "\r\nend\r\nsw1#"), wait(250)},
         (QString(wide).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + longEmoji + "\nend")
             .toUtf8()},
        {"plain lines among lines with controls, CR runs and lone CRs, over chunk ends",
         {"show mixed"},
         false,
         {out("sw1#"), wait(600),
          out("show mixed\r\n" + lines(300, QStringLiteral("port %1 up\r\r\n")) + "10%\r50%\r\nnul" + QChar(0)
              + "x\r\nbell\x07\r\ncsi \u009b1mx\r\ntab\tx\r\nback\bX\r\n"
              + lines(300, QStringLiteral("line %1 \u00e9\r\n")) + "sw1#"),
          wait(250)}},
        {"no echo: the device does not repeat the command",
         {"show clock"},
         false,
         {out("sw1#"), wait(600), out("*09:30:00 UTC\r\nsw1#"), wait(250)},
         "*09:30:00 UTC"},
        {"a first line that only ends like the command, past the echo's length",
         {"show x"},
         false,
         {out("sw1#"), wait(600), out(QString(2000, QLatin1Char('=')) + " show x\r\nrest\r\nsw1#"),
          wait(250)},
         QString(QString(2000, QLatin1Char('=')) + " show x\nrest").toUtf8()},
        {"only the echo, then an empty line",
         {"clear counters", "show x"},
         false,
         {out("sw1#"), wait(600), out("clear counters\r\nsw1#"), wait(250), out("show x\r\n\r\nsw1#"),
          wait(250)},
         ""},
        {"the pager answered",
         {"show run"},
         false,
         {out("sw1#"), wait(600), out("show run\r\nhostname sw1\r\n--More--", true),
          out("\b\b\b\b\b\b\b\b        \b\b\b\b\b\b\b\binterface Gi1\r\nsw1#", true), wait(250)},
         "hostname sw1\ninterface Gi1"},
        {"a time-out keeps the unfinished line",
         {"show tech", "show clock"},
         false,
         {out("sw1#"), wait(600), out("show tech\r\n" + listing + "part t"), wait(5200)},
         (plainListing + "part t").toUtf8()},
        {"Stop in the middle of the output",
         {"show tech"},
         false,
         {out("sw1#"), wait(600), out("show tech\r\n" + listing), stop()},
         plainListing.chopped(1).toUtf8()},
        {"the connection lost after a last exit",
         {"show version", "exit"},
         false,
         {out("sw1#"), wait(600), out("show version\r\nv1\r\nsw1#"), wait(250), out("exit\r\nbye\r\n"),
          lost()},
         "v1"},
    };
    for (const Case& c : table) {
        // From one character at a time up to everything in one piece, so echoes, line ends, escape
        // sequences and prompts get cut at many different places.
        for (const qsizetype size :
             {qsizetype(1), qsizetype(7), qsizetype(97), qsizetype(4096), qsizetype(1) << 30}) {
            // Tiny chunks only for the short outputs.
            if (size < 97 && std::any_of(c.steps.begin(), c.steps.end(), [](const Step& s) {
                    return s.text.size() > 20000;
                }))
                continue;
            // Set by way 0, which has to run before the other two, as they are compared with it.
            // It starts anew for each chunk size.
            std::optional<DeviceRun::Ending> first;
            // In the heap; in the transcript, fed chunks whole and as the engine feeds them.
            for (const int way : {0, 1, 2}) {
                const bool kept = way > 0;
                DeviceRun run(c.commands, c.pagingOff, kept, way == 2);
                QStringList typed;
                for (const Step& step : c.steps) {
                    switch (step.kind) {
                    case Step::feed:
                        for (const QString& chunk :
                             step.whole ? QStringList {step.text} : chunks(step.text, size))
                            typed += run.typed(run.feed(chunk));
                        break;
                    case Step::tick:
                        // Ticks as the engine makes them.
                        for (double left = step.ms; left > 0; left -= 250) {
                            // The last tick may be shorter: a wait of 600 ms makes ticks of 250,
                            // 250 and 100 ms.
                            run.now += std::min(250.0, left);
                            typed += run.typed(run.script->callOn(run.device, "tick", {run.now}));
                        }
                        break;
                    case Step::stop:
                        // No tick follows in the Stop case, so the script has to be done when this
                        // call returns.
                        run.script->callOn(run.device, "stop");
                        break;
                    case Step::lost:
                        // This is how a lost connection reaches the script. In the case that uses
                        // it the last command is "exit", so the output of the command before it
                        // must survive the call.
                        run.script->callOn(run.device, "finish",
                                           {"failed", "Couldn’t connect (see the tab for the reason)."});
                        break;
                    }
                }
                // Checked before anything is read, since the outputs and the report of a device
                // that is still busy would say little about the way they were kept.
                ASSERT_TRUE(run.device.property("done").toBool()) << c.name << " " << size << " " << way;
                DeviceRun::Ending end = run.ending();
                // What was typed belongs to the comparison too: the script must answer the device
                // with the same texts at the same steps in each way.
                end.typed = typed;
                if (kept) {
                    // Without this a script that ignored the transcript and used its heap would
                    // pass, as the endings would still be equal.
                    EXPECT_GT(run.transcript.size(), 0)
                        << c.name << ": the output was kept in the transcript";
                    EXPECT_EQ(end, *first) << c.name << ", chunks of " << size << ", held " << run.held
                                           << "\nin the transcript: " << end << "\nin the heap: " << *first;
                } else {
                    first = end;
                }
                // Agreement alone would not notice a mistake that all ways share, so the first
                // output is also compared with a fixed text where the case gives one.
                if (c.firstOutput) {
                    EXPECT_EQ(end.outputs.value(0), *c.firstOutput)
                        << c.name << ", chunks of " << size << ", way " << way;
                }
            }
        }
    }
}

} // namespace
