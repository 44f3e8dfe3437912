#pragma once

#include <QString>
#include <QStringView>

// Removes terminal escape sequences from text, in three passes over the whole text:
// operating-system commands (ESC "]" ... BEL or ESC "\"), control sequences (ESC "[" parameters,
// intermediates, final character), then character-set designations and the single-character
// escapes ESC "=", ">", "7", "8", "D", "E", "H", "M", "c". Any other ESC is kept as it is, as is an
// unterminated operating-system command.
//
// Each pass is one linear scan: device output is untrusted, and nothing here backtracks.
QString stripANSIEscapes(QStringView text);
