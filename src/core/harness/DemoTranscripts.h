#pragma once

#include <QString>

// The device output that demo tabs show without connecting anywhere: a data-centre core switch, an
// edge router and a Linux web server. Each is built once and ends at a prompt without a line end;
// every line before ends "\r\n"; colours are SGR sequences.
const QString& coreSwitchTranscript();
const QString& edgeRouterTranscript();
const QString& serverShellTranscript();
