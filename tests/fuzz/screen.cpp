// The terminal screen fed host output in chunks, with resizes, pastes, keys, selections and
// read-back between them. Any crash, sanitizer report or hang is a finding.
#include "core/terminal/TerminalScreen.h"

#include <fuzzer/FuzzedDataProvider.h>

// Turns the fuzzer's bytes into a sequence of calls on one screen, which keeps its state from step
// to step, so a resize or key press meets whatever earlier output left behind. The loop ends when
// the input is used up, and the text is read back once more at the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    TerminalScreen screen(input.ConsumeIntegralInRange(2, 120), input.ConsumeIntegralInRange(1, 40));
    screen.setScrollbackLimit(100);
    while (input.remaining_bytes() > 0) {
        // Takes at least one byte while any remain, so each pass shortens the input. Values 7 to
        // 15 reach the default: nine choices in sixteen feed output.
        switch (input.ConsumeIntegralInRange(0, 15)) {
        case 0:
            // Unlike the constructor's sizes, these may be zero.
            screen.resize(input.ConsumeIntegralInRange(0, 130), input.ConsumeIntegralInRange(0, 50));
            break;
        case 1:
            screen.paste(QString::fromUtf8(input.ConsumeRandomLengthString(256)));
            break;
        case 2: {
            // Either a printable ASCII character or a code from 0x01000000 up, where Qt's keys
            // without a character begin.
            const int key = input.ConsumeBool() ? input.ConsumeIntegralInRange(0x20, 0x7e)
                                                : input.ConsumeIntegralInRange(0x01000000, 0x01000060);
            // 0x3e000000 is Shift, Control, Alt, Meta and Keypad together; values between may also
            // set bits that are no modifier.
            screen.keyPress(key, Qt::KeyboardModifiers(input.ConsumeIntegralInRange(0, 0x3e000000)),
                            QString::fromUtf8(input.ConsumeRandomLengthString(4)));
            break;
        }
        case 3: {
            // Read first, so the ends can fall just outside: with 40 lines, rows run from -2 to
            // 42.
            const int lines = screen.lineCount();
            screen.setSelection(
                {input.ConsumeIntegralInRange(-2, lines + 2), input.ConsumeIntegralInRange(-2, 130)},
                {input.ConsumeIntegralInRange(-2, lines + 2), input.ConsumeIntegralInRange(-2, 130)},
                TerminalScreen::SelectionUnit(input.ConsumeIntegralInRange(0, 2)));
            (void)screen.selectionText();
            break;
        }
        case 4:
            (void)screen.find(QString::fromUtf8(input.ConsumeRandomLengthString(8)), input.ConsumeBool());
            break;
        case 5:
            (void)screen.mouseButton(input.ConsumeIntegralInRange(1, 5), input.ConsumeBool(),
                                     input.ConsumeIntegralInRange(-1, 50),
                                     input.ConsumeIntegralInRange(-1, 130), Qt::NoModifier);
            break;
        case 6:
            (void)screen.primaryText();
            (void)screen.currentInputLine();
            (void)screen.takeDamage();
            break;
        default: {
            const std::string chunk = input.ConsumeRandomLengthString(4096);
            // Chunks are raw bytes, so a UTF-8 character or an escape sequence may be split
            // between two feeds.
            screen.feed(chunk.data(), chunk.size());
            break;
        }
        }
    }
    (void)screen.primaryText();
    return 0;
}
