// Paces one list of commands on one device of a run on many, and writes what the run keeps.
//
// The engine makes one Device per device and hands it every chunk of the tab's output (feed) and a
// tick every 0.25 s; both answer the texts to type. Every call runs under a short time limit, so no
// call handles more than about one chunk. A command's output goes, as it comes, into the engine's
// transcript (`options.transcript`: the text is kept as UTF-8 outside this heap, and the output is a
// stretch of it, `outputs[i].from` to `.to`, in bytes; whole lines that need no cleaning beyond
// their CR LF ends it takes as they are, `addLines`, and the engine may hold a chunk's lines there
// and call feedAfterLines with the rest); without one it is kept here as the list of
// its pieces (`outputs[i].parts`). The transcript is a list of texts and such stretches, which the
// engine joins. A device first learns its prompt from the first line that ends like one and then
// stays quiet, turns paging off when asked (the answer is kept out of the transcript), then types
// one command each time the prompt is back. A "--More--" is answered with a space. report writes
// the transcript, summaryCSV the run's summary.csv.
var VornhelmRun = (function () {
  "use strict";

  // --- Commands that only show state

  // First words that read and never change a device; abbreviations as network CLIs take them.
  var SHOW_VERBS = {
    show: 1, sh: 1, sho: 1, display: 1, dis: 1, disp: 1, displ: 1, get: 1, ping: 1,
    traceroute: 1, tracert: 1, trace: 1, dir: 1, more: 1
  };
  // Output pipes that write a file on the device.
  var WRITING_PIPE = /\|\s*(redirect|append|tee|save)\b/i;

  function isShowOnly(commands) {
    if (!commands || typeof commands.length !== "number" || commands.length === 0) return false;
    for (var i = 0; i < commands.length; i++) {
      var line = String(commands[i]).trim();
      var verb = line.split(/\s+/)[0].toLowerCase();
      if (!Object.prototype.hasOwnProperty.call(SHOW_VERBS, verb) || WRITING_PIPE.test(line)) return false;
    }
    return true;
  }

  // --- Terminal text to plain text

  // CSI, OSC, DCS/SOS/PM/APC strings, character-set choices and the other two-byte escapes.
  var ESCAPES = /\x1b\[[0-?]*[ -\/]*[@-~]|\x9b[0-?]*[ -\/]*[@-~]|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)?|\x1b[PX^_][^\x1b]*(?:\x1b\\)?|\x1b[()*+-.\/][ -~]|\x1b[ -\/]*[0-~]/g;
  // Control characters a transcript has no use for (tab, line feed, return and backspace stay).
  var CONTROLS = /[\x00-\x07\x0b\x0c\x0e-\x1f\x7f]/g;

  // A line as a terminal would show it: a return goes back to the start, a backspace one cell.
  function renderLine(line) {
    if (line.indexOf("\r") < 0 && line.indexOf("\b") < 0) return line;
    var cells = [], col = 0;
    for (var i = 0; i < line.length; i++) {
      var c = line.charAt(i);
      if (c === "\r") col = 0;
      else if (c === "\b") { if (col > 0) col--; }
      else cells[col++] = c;
    }
    return cells.join("").replace(/\s+$/, "");
  }

  // Most output has no escape or odd control at all: a quick look first spares the replacing.
  var ANY_CONTROL = /[\x00-\x07\x0b\x0c\x0e-\x1f\x7f\x9b]/;

  function plainText(text) {
    if (ANY_CONTROL.test(text)) text = text.replace(ESCAPES, "").replace(CONTROLS, "");
    if (text.indexOf("\r") >= 0) text = text.replace(/\r+\n/g, "\n");
    if (text.indexOf("\r") < 0 && text.indexOf("\b") < 0) return text;
    var lines = text.split("\n");
    for (var i = 0; i < lines.length; i++) lines[i] = renderLine(lines[i]);
    return lines.join("\n");
  }

  function visibleLine(text) {
    return renderLine(text.replace(ESCAPES, "").replace(CONTROLS, "")).trim();
  }

  // --- Prompts

  var QUIET_MS = 500;        // the wait clock's pause before a line counts as a prompt
  var SETTLE_MS = 100;       // a prompt that came back must stay the last output this long
  var CARRY_LIMIT = 8192;    // an unfinished line longer than this goes to the output as it is
  var BANNER_LIMIT = 4096;
  var ECHO_SLACK = 1024;     // how far past the command's length an echoed line may reach

  var MORE = /-{2,}\s*\(?\s*more\b/i;
  // Lines that end like a prompt but ask for something else.
  var QUESTION = /user ?name|login|password|passphrase|passcode|yes\/no|\[confirm\]|continue\?/i;

  // The wait clock's rule: the last visible character is one that prompts end with.
  function endsLikePrompt(line) {
    return line.length > 0 && "#>$%]:?".indexOf(line.charAt(line.length - 1)) >= 0;
  }

  // The device's name inside its prompt, which stays when the mode changes ("sw1>", "sw1#",
  // "sw1(config)#", "<HW>", "[HW-Gi0/0/1]", "admin@fw:~$").
  function promptBase(prompt) {
    var t = prompt.replace(/^[<\[]/, "").replace(/[#>$%\]:?]$/, "");
    var cut = t.search(/[(:\[\s]/);
    return cut > 0 ? t.slice(0, cut) : t;
  }

  function pagingCommands(prompt, banner) {
    if (/junos|juniper/i.test(banner) || /^[^\s@]+@[^\s:]+[>#]$/.test(prompt)) return ["set cli screen-length 0"];
    if (/huawei|h3c|comware|\bvrp\b/i.test(banner) || /^<[^<>]+>$/.test(prompt) || /^\[[^\[\]]+\]$/.test(prompt))
      return ["screen-length 0 temporary"];
    if (/adaptive security appliance|\bASA\b|firepower/i.test(banner)) return ["terminal pager 0"];
    // A shell pages nothing unless told to.
    if (/[$%]$/.test(prompt)) return [];
    // IOS, NX-OS, EOS and the many that follow them; an ASA that did not say so in its banner
    // refuses the first and takes the second.
    return ["terminal length 0", "terminal pager 0"];
  }

  var REFUSED = /invalid|unknown|unrecognized|incomplete|error|not found/i;

  function seconds(ms) { return Math.round(ms / 1000) + " s"; }

  // --- Where the output of one command (or of a paging command) goes

  // The echo: the output's first line when it is no longer than the command and this slack, and
  // ends with the command.
  function isEcho(first, command) {
    if (first === null || first.length > command.length + ECHO_SLACK) return false;
    first = first.trim();
    return first.length >= command.length && first.slice(first.length - command.length) === command;
  }

  // Kept here, as pieces.
  function Pieces() { this.parts = []; }

  Pieces.prototype.add = function (text) { this.parts.push(text); };

  // Lines the engine can keep as they are: none here.
  Pieces.prototype.addLines = function () { return false; };
  Pieces.prototype.addHeld = function () { return false; };

  // The output, its echo and its last line end left out. Only the pieces at either end are
  // touched, never the whole text (it can be many megabytes).
  Pieces.prototype.output = function (command, echo) {
    var parts = this.parts;
    if (echo.length > 0) {
      var head = "", n = 0;
      while (n < parts.length && head.indexOf("\n") < 0 && head.length <= echo.length + ECHO_SLACK)
        head += parts[n++];
      var eol = head.indexOf("\n");
      if (isEcho(eol >= 0 ? head.slice(0, eol) : n === parts.length ? head : null, echo)) {
        var rest = eol < 0 ? "" : head.slice(eol + 1);
        parts.splice(0, n);
        if (rest.length > 0) parts.unshift(rest);
      }
    }
    while (parts.length > 0 && parts[parts.length - 1].length === 0) parts.pop();
    if (parts.length > 0) {
      var last = parts[parts.length - 1];
      if (last.charAt(last.length - 1) === "\n") parts[parts.length - 1] = last.slice(0, -1);
    }
    return { command: command, parts: parts };
  };

  // Kept in the engine's transcript from where it stands now: the same output as a stretch of
  // bytes. Only the echo's line is read back.
  function Stretch(transcript) {
    this.transcript = transcript;
    this.from = transcript.size();
    this.lines = typeof transcript.addLines === "function" && typeof transcript.addHeld === "function";
  }

  Stretch.prototype.add = function (text) { this.transcript.add(text); };

  // carry + text.slice(0, end), whole lines, added by the engine itself when their plain text is
  // only their CR LF ends made LF (no slicing, joining or replacing here); false when they need
  // plainText, and then nothing was added.
  Stretch.prototype.addLines = function (carry, text, end) {
    return this.lines === true && this.transcript.addLines(carry, text, end) === true;
  };

  // The same for carry + the text the engine holds (feedAfterLines).
  Stretch.prototype.addHeld = function (carry) {
    return this.lines === true && this.transcript.addHeld(carry) === true;
  };

  Stretch.prototype.output = function (command, echo) {
    var t = this.transcript, from = this.from, to = t.size();
    if (echo.length > 0 && to > from) {
      // A character is at most 3 bytes: a line with no end within this many is longer than any echo.
      var window = Math.min(to, from + 3 * (echo.length + ECHO_SLACK + 1));
      var eol = t.lineEnd(from, window);
      var first = eol >= 0 ? t.text(from, eol - 1) : window === to ? t.text(from, to) : null;
      if (isEcho(first, echo)) from = eol >= 0 ? eol : to;
    }
    if (to > from && t.text(to - 1, to) === "\n") to--;
    return { command: command, from: from, to: to };
  };

  // --- One device

  function Device(options) {
    options = options || {};
    var commands = options.commands;
    this.commands = [];
    if (commands && typeof commands.length === "number")
      for (var i = 0; i < commands.length; i++) this.commands.push(String(commands[i]));
    this.pagingOff = !!options.pagingOff;
    this.timeoutMs = Math.max(1, Number(options.timeoutSec) || 30) * 1000;
    this.connectMs = Math.max(1, Number(options.connectSec) || 25) * 1000;

    this.done = false;
    this.status = "";
    this.error = "";
    this.outputs = [];

    this.phase = "login";      // login, paging, command
    this.prompt = "";
    this.base = "";
    this.banner = "";
    this.carry = "";           // the unfinished last line
    var t = options.transcript;
    this.transcript = t && typeof t.add === "function" && typeof t.size === "function" ? t : null;
    this.sink = new Pieces();  // where the current command's finished lines go, as plain text
    this.paging = [];          // paging-off commands still to try
    this.index = -1;
    this.started = 0;
    this.sentAt = 0;
    this.lastOutput = 0;
    this.heard = false;
  }

  Device.prototype.start = function (now) {
    this.started = Number(now) || 0;
    this.lastOutput = this.started;
  };

  Device.prototype.feed = function (text, now) {
    if (this.done) return [];
    text = String(text);
    if (text.length === 0) return [];
    this.lastOutput = Number(now) || 0;
    this.heard = true;
    var nl = text.lastIndexOf("\n");
    if (nl >= 0) {
      if (!this.sink.addLines(this.carry, text, nl + 1)) this.take(this.carry + text.slice(0, nl + 1));
      this.carry = text.slice(nl + 1);
    } else {
      this.carry += text;
      if (this.carry.length > CARRY_LIMIT) {
        this.take(this.carry.slice(0, this.carry.length - 1024));
        this.carry = this.carry.slice(this.carry.length - 1024);
      }
    }
    return this.pager();
  };

  // The engine's feed of a chunk with a line end, when the output is kept in its transcript: the
  // chunk up to and with its last LF waits there (`transcript.held()`) and only the rest comes here.
  // The same as feed(held + rest, now), but lines the transcript can keep as they are never become a
  // string of this heap (whose collector a flood of them keeps busy).
  Device.prototype.feedAfterLines = function (rest, now) {
    if (this.done) return [];
    this.lastOutput = Number(now) || 0;
    this.heard = true;
    if (!this.sink.addHeld(this.carry)) this.take(this.carry + this.transcript.held());
    this.carry = String(rest);
    return this.pager();
  };

  Device.prototype.pager = function () {
    if (this.carry.length > 0 && this.carry.length < 512 && MORE.test(visibleLine(this.carry))) {
      // The pager's own line is no output; what it erases with comes next.
      this.carry = "";
      return [" "];
    }
    return [];
  };

  Device.prototype.take = function (raw) {
    var plain = plainText(raw);
    if (this.phase === "login") {
      if (this.banner.length < BANNER_LIMIT) this.banner += plain.slice(0, BANNER_LIMIT - this.banner.length);
    } else {
      this.sink.add(plain);
    }
  };

  Device.prototype.isPrompt = function (line) {
    if (line.length === 0) return false;
    if (line === this.prompt) return true;
    if (this.base.length === 0 || "#>$%]".indexOf(line.charAt(line.length - 1)) < 0) return false;
    var t = line.replace(/^[<\[]/, "");
    return t.slice(0, this.base.length) === this.base && line.length <= this.base.length + 64;
  };

  Device.prototype.tick = function (now) {
    if (this.done) return [];
    now = Number(now) || 0;
    var line = this.carry.length < CARRY_LIMIT ? visibleLine(this.carry) : "";
    if (this.phase === "login") {
      if (now - this.lastOutput >= QUIET_MS && endsLikePrompt(line) && !MORE.test(line) && !QUESTION.test(line)) {
        this.prompt = line;
        this.base = promptBase(line);
        this.carry = "";
        if (this.pagingOff) this.paging = pagingCommands(line, this.banner);
        return this.next(now);
      }
      if (now - this.started > this.connectMs) {
        this.end("failed", this.heard ? "Connected, but no prompt came within " + seconds(this.connectMs) + "."
                                      : "No answer within " + seconds(this.connectMs) + ".");
      }
      return [];
    }
    if (now - this.lastOutput >= SETTLE_MS && this.isPrompt(line)) {
      var output = this.stepOutput();
      if (this.phase === "paging") {
        // Refused: the next way of saying it; taken: commands from now on.
        if (!output.parts.some(function (part) { return REFUSED.test(part); })) this.paging = [];
      } else {
        this.outputs.push(output);
      }
      // Only now: a call stopped at its time limit before this point finds the prompt again.
      this.carry = "";
      this.sink = new Pieces();
      return this.next(now);
    }
    if (now - this.sentAt > this.timeoutMs) {
      var command = this.phase === "paging" ? this.sent : this.commands[this.index];
      if (this.phase === "command") this.keepPartial();
      this.end("timeout", "No prompt came back after “" + command + "” within " + seconds(this.timeoutMs) + ".");
    }
    return [];
  };

  // The output of the command just ended, its echo and the prompt left out.
  Device.prototype.stepOutput = function () {
    var command = this.phase === "paging" ? this.sent : this.commands[this.index];
    return this.sink.output(command, String(command || "").trim());
  };

  Device.prototype.keepPartial = function () {
    var rest = this.carry.length > 0 ? plainText(this.carry) : "";
    if (rest.length > 0) this.sink.add(rest + "\n");
    this.outputs.push(this.stepOutput());
    this.carry = "";
    this.sink = new Pieces();
  };

  Device.prototype.type = function (command, now) {
    this.sent = command;
    this.sentAt = now;
    // A paging command's answer is read here; a command's output is kept.
    this.sink = this.phase === "command" && this.transcript ? new Stretch(this.transcript) : new Pieces();
    return [command + "\r"];
  };

  Device.prototype.next = function (now) {
    if (this.paging.length > 0) {
      this.phase = "paging";
      return this.type(this.paging.shift(), now);
    }
    this.phase = "command";
    this.index++;
    if (this.index >= this.commands.length) {
      this.end("ok", "");
      return [];
    }
    return this.type(this.commands[this.index], now);
  };

  Device.prototype.end = function (status, error) {
    this.done = true;
    this.status = status;
    this.error = error;
  };

  Device.prototype.stop = function () {
    if (this.done) return;
    if (this.phase === "command") this.keepPartial();
    this.end("stopped", "Stopped before the end.");
  };

  Device.prototype.finish = function (status, message) {
    if (this.done) return;
    // A list that ends by logging out ends with the connection.
    if (this.phase === "command" && this.index === this.commands.length - 1
        && /^(exit|quit|logout|logoff)$/i.test(String(this.commands[this.index]).trim())) {
      this.keepPartial();
      this.end("ok", "");
      return;
    }
    if (this.phase === "command") this.keepPartial();
    this.end(String(status), String(message));
  };

  function oneLine(text) {
    return String(text == null ? "" : text).replace(ESCAPES, "").replace(/[\x00-\x1f\x7f]+/g, " ");
  }

  // The transcript, as texts and stretches of the engine's transcript to be joined.
  Device.prototype.report = function (name, host) {
    var date = new Date(this.started).toISOString().replace("T", " ").slice(0, 19) + " UTC";
    var lines = [
      "Device:   " + oneLine(name),
      "Host:     " + oneLine(host),
      "Date:     " + date,
      "Commands: " + this.commands.map(oneLine).join(" ; "),
      "Status:   " + oneLine(this.status) + (this.error ? " (" + oneLine(this.error) + ")" : ""),
      ""
    ];
    var out = [lines.join("\n")];
    for (var i = 0; i < this.outputs.length; i++) {
      var entry = this.outputs[i];
      out.push("\n=== " + oneLine(entry.command) + " ===\n");
      if (entry.parts) {
        for (var p = 0; p < entry.parts.length; p++) out.push(entry.parts[p]);
      } else {
        out.push({ from: entry.from, to: entry.to });
      }
      out.push("\n");
    }
    return out;
  };

  // --- Files

  function safeName(name) {
    var s = String(name == null ? "" : name)
      .replace(/[\x00-\x1f\x7f\/\\:*?"<>|]/g, "_")
      .replace(/\s+/g, " ")
      .trim()
      .replace(/^\.+/, "");
    if (s.length > 100) s = s.slice(0, 100);
    return s.length > 0 ? s : "device";
  }

  // RFC 4180: a field with a comma, quote or line break is quoted, its quotes doubled; CRLF ends
  // each record.
  function csvField(value) {
    var s = value == null ? "" : String(value);
    return /[",\r\n]/.test(s) ? "\"" + s.replace(/"/g, "\"\"") + "\"" : s;
  }

  var CSV_FIELDS = ["device", "host", "status", "seconds", "lines", "file", "message"];

  function summaryCSV(rows) {
    var out = CSV_FIELDS.join(",") + "\r\n";
    var n = rows && typeof rows.length === "number" ? rows.length : 0;
    for (var i = 0; i < n; i++) {
      var row = rows[i] || {};
      var fields = [];
      for (var f = 0; f < CSV_FIELDS.length; f++) fields.push(csvField(row[CSV_FIELDS[f]]));
      out += fields.join(",") + "\r\n";
    }
    return out;
  }

  return { isShowOnly: isShowOnly, Device: Device, safeName: safeName, summaryCSV: summaryCSV };
})();

// node: the benchmark feeds a file to one device in chunks and prints the time it took.
if (typeof module !== "undefined" && typeof require === "function" && typeof process !== "undefined"
    && require.main === module) {
  (function () {
    var fs = require("fs");
    var args = process.argv.slice(2);
    var data = fs.readFileSync(args[0], "utf8");
    var chunk = Number(args[1]) || 16384;
    var device = new VornhelmRun.Device({ commands: ["show stream"], pagingOff: false, timeoutSec: 600, connectSec: 25 });
    var now = 0;
    device.start(now);
    device.feed("sw1#", now);
    device.tick(now + 1000);
    var begin = process.hrtime.bigint();
    for (var at = 0; at < data.length; at += chunk) device.feed(data.slice(at, at + chunk), 1000);
    device.feed("\r\nsw1#", 1000);
    device.tick(5000);
    var ns = Number(process.hrtime.bigint() - begin);
    process.stdout.write(JSON.stringify({ ns: ns, status: device.status, lines: device.outputs.length ? device.outputs[0].parts.join("").split("\n").length : 0 }) + "\n");
  })();
}
