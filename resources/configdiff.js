// Compares two device configurations, before and after.
//
// compare(before, after, options) pairs the lines by a minimal line diff (Myers, with the middle
// snake so that memory stays linear), then turns a removed line followed by a similar added one
// into a change cut into word pieces. compareJSON is the same as JSON text; report writes it as
// plain text; lastOutput finds the last "show running-config" listing in a terminal's text.
var VornhelmDiff = (function () {
  "use strict";

  // Lines that change on every listing without anyone changing the device.
  var NOISE = [
    /^Building configuration/i,
    /^Current configuration\s*:\s*\d+\s*bytes/i,
    /^!\s*Last configuration change/i,
    /^!\s*NVRAM config last updated/i,
    /^!\s*Time:/i,
    /^ntp clock-period\b/i,
    /(^|\s)uptime(\s+is\b|\s*:)/i
  ];

  function isNoise(line) {
    var t = line.trim();
    for (var i = 0; i < NOISE.length; i++) if (NOISE[i].test(t)) return true;
    return false;
  }

  function splitLines(text) {
    text = String(text);
    if (text === "") return [];
    var lines = text.split("\n");
    if (lines[lines.length - 1] === "") lines.pop();
    for (var i = 0; i < lines.length; i++) {
      var l = lines[i];
      if (l.charCodeAt(l.length - 1) === 13) lines[i] = l.slice(0, -1);
    }
    return lines;
  }

  // --- Minimal line diff on numbered lines: the matched index pairs, in order.

  // The furthest reach of each diagonal, forward (v1) and backward (v2), shared by every bisection:
  // only the entries a bisection touched are reset afterwards, so a small range costs little.
  var v1 = new Int32Array(0), v2 = new Int32Array(0);

  function bisect(a, aLo, aHi, b, bLo, bHi) {
    var n = aHi - aLo, m = bHi - bLo;
    var maxD = Math.ceil((n + m) / 2);
    var off = maxD, len = 2 * maxD + 2;
    if (v1.length < len) {
      v1 = new Int32Array(len).fill(-1);
      v2 = new Int32Array(len).fill(-1);
    }
    // Locals: the engine reaches them faster than the enclosing scope's.
    var f = v1, r = v2;
    var delta = n - m, front = (delta % 2 !== 0);
    var k1start = 0, k1end = 0, k2start = 0, k2end = 0;
    var found = null, d;
    f[off + 1] = 0;
    r[off + 1] = 0;
    search:
    for (d = 0; d < maxD; d++) {
      for (var k1 = -d + k1start; k1 <= d - k1end; k1 += 2) {
        var k1o = off + k1, x1;
        if (k1 === -d || (k1 !== d && f[k1o - 1] < f[k1o + 1])) x1 = f[k1o + 1];
        else x1 = f[k1o - 1] + 1;
        var y1 = x1 - k1;
        while (x1 < n && y1 < m && a[aLo + x1] === b[bLo + y1]) { x1++; y1++; }
        f[k1o] = x1;
        if (x1 > n) k1end += 2;
        else if (y1 > m) k1start += 2;
        else if (front) {
          var k2o = off + delta - k1;
          if (k2o >= 0 && k2o < len && r[k2o] !== -1 && x1 >= n - r[k2o]) { found = [x1, y1]; break search; }
        }
      }
      for (var k2 = -d + k2start; k2 <= d - k2end; k2 += 2) {
        var k2o2 = off + k2, x2;
        if (k2 === -d || (k2 !== d && r[k2o2 - 1] < r[k2o2 + 1])) x2 = r[k2o2 + 1];
        else x2 = r[k2o2 - 1] + 1;
        var y2 = x2 - k2;
        while (x2 < n && y2 < m && a[aHi - x2 - 1] === b[bHi - y2 - 1]) { x2++; y2++; }
        r[k2o2] = x2;
        if (x2 > n) k2end += 2;
        else if (y2 > m) k2start += 2;
        else if (!front) {
          var k1o2 = off + delta - k2;
          if (k1o2 >= 0 && k1o2 < len && f[k1o2] !== -1) {
            var xf = f[k1o2], yf = off + xf - k1o2;
            if (xf >= n - x2) { found = [xf, yf]; break search; }
          }
        }
      }
    }
    var from = Math.max(0, off - d - 1), to = Math.min(len, off + d + 2);
    v1.fill(-1, from, to);
    v2.fill(-1, from, to);
    return found;
  }

  function matchRange(a, aLo, aHi, b, bLo, bHi, out) {
    while (aLo < aHi && bLo < bHi && a[aLo] === b[bLo]) { out.push(aLo, bLo); aLo++; bLo++; }
    var endA = aHi, endB = bHi;
    while (aLo < aHi && bLo < bHi && a[aHi - 1] === b[bHi - 1]) { aHi--; bHi--; }
    if (aLo < aHi && bLo < bHi) {
      var split = bisect(a, aLo, aHi, b, bLo, bHi);
      if (split) {
        matchRange(a, aLo, aLo + split[0], b, bLo, bLo + split[1], out);
        matchRange(a, aLo + split[0], aHi, b, bLo + split[1], bHi, out);
      }
    }
    for (var i = 0; i < endA - aHi; i++) out.push(aHi + i, bHi + i);
  }

  // Numbers for texts, equal texts equal numbers. A hash table of our own: the engine's Map and
  // objects used as dictionaries slow down badly with tens of thousands of keys.
  function Numbering(expected) {
    var size = 16;
    while (size < 2 * expected) size *= 2;
    this.mask = size - 1;
    this.slots = new Int32Array(size).fill(-1);
    this.texts = [];
  }
  Numbering.prototype.id = function (text) {
    var h = 0, n = text.length;
    for (var i = 0; i < n; i++) h = (h * 31 + text.charCodeAt(i)) | 0;
    var slot = h & this.mask;
    for (;;) {
      var id = this.slots[slot];
      if (id === -1) {
        id = this.texts.length;
        this.texts.push(text);
        this.slots[slot] = id;
        return id;
      }
      if (this.texts[id] === text) return id;
      slot = (slot + 1) & this.mask;
    }
  };

  // Matched pairs [i0, j0, i1, j1, ...] of two lists of texts.
  function matchLines(left, right) {
    var numbers = new Numbering(left.length + right.length), i;
    var leftIds = new Int32Array(left.length), rightIds = new Int32Array(right.length);
    for (i = 0; i < left.length; i++) leftIds[i] = numbers.id(left[i]);
    for (i = 0; i < right.length; i++) rightIds[i] = numbers.id(right[i]);
    var inA = new Uint8Array(numbers.texts.length), inB = new Uint8Array(numbers.texts.length);
    for (i = 0; i < leftIds.length; i++) inA[leftIds[i]] = 1;
    for (i = 0; i < rightIds.length; i++) inB[rightIds[i]] = 1;
    // A line found on one side only is never matched: leaving it out keeps the diff minimal and
    // makes wholly different listings cheap.
    var a = [], b = [], aIdx = [], bIdx = [];
    for (i = 0; i < leftIds.length; i++) {
      if (inB[leftIds[i]]) { a.push(leftIds[i]); aIdx.push(i); }
    }
    for (i = 0; i < rightIds.length; i++) {
      if (inA[rightIds[i]]) { b.push(rightIds[i]); bIdx.push(i); }
    }
    var pairs = [];
    matchRange(a, 0, a.length, b, 0, b.length, pairs);
    for (i = 0; i < pairs.length; i += 2) {
      pairs[i] = aIdx[pairs[i]];
      pairs[i + 1] = bIdx[pairs[i + 1]];
    }
    return pairs;
  }

  // --- Changed lines

  function firstWord(line) {
    var m = /\S+/.exec(line);
    return m ? m[0] : "";
  }

  // Same first word, and at least half of the longer line's characters found in the other.
  var charCounts = new Int32Array(65536);
  function similar(l, r) {
    var w = firstWord(l);
    if (w === "" || w !== firstWord(r)) return false;
    var common = 0, i, c;
    for (i = 0; i < l.length; i++) charCounts[l.charCodeAt(i)]++;
    for (i = 0; i < r.length; i++) {
      c = r.charCodeAt(i);
      if (charCounts[c] > 0) { charCounts[c]--; common++; }
    }
    for (i = 0; i < l.length; i++) charCounts[l.charCodeAt(i)] = 0;
    return 2 * common >= Math.max(l.length, r.length);
  }

  function tokens(line) {
    return line.match(/\s+|[^\s]+/g) || [];
  }

  function pieces(list, keep) {
    var out = [];
    for (var i = 0; i < list.length; i++) {
      var changed = !keep[i];
      var last = out[out.length - 1];
      if (last && last.d === changed) last.t += list[i];
      else out.push({ t: list[i], d: changed });
    }
    return out;
  }

  // Word pieces of both lines: the words they share (a longest common run of tokens) unmarked.
  function wordPieces(l, r) {
    var a = tokens(l), b = tokens(r);
    var keepA = new Array(a.length).fill(false), keepB = new Array(b.length).fill(false);
    var pairs = matchLines(a, b);
    for (var i = 0; i < pairs.length; i += 2) {
      keepA[pairs[i]] = true;
      keepB[pairs[i + 1]] = true;
    }
    return [pieces(a, keepA), pieces(b, keepB)];
  }

  // --- Comparison

  function numbered(text, ignoreNoise, skipped) {
    var lines = splitLines(text), kept = [];
    for (var i = 0; i < lines.length; i++) {
      if (ignoreNoise && isNoise(lines[i])) skipped.count++;
      else kept.push({ text: lines[i], n: i + 1 });
    }
    return kept;
  }

  // The last comparison: compareJSON and then compare with the same texts (as the program calls
  // them for the rows and then the report) compare once.
  var last = null;

  // The application gives its engine the same line matching made natively (VornhelmLineDiff: the
  // lines numbered, noise left out, paired and changed lines found with exactly the choices below);
  // elsewhere (node) the script matches the lines itself.
  function lineDiff() {
    return typeof VornhelmLineDiff === "object" && VornhelmLineDiff !== null
      && typeof VornhelmLineDiff.compare === "function" ? VornhelmLineDiff : null;
  }

  function compare(before, after, options) {
    var ignoreNoise = !!(options && options.ignoreNoise);
    before = String(before);
    after = String(after);
    if (last && last.ignoreNoise === ignoreNoise && last.before === before && last.after === after)
      return last.value;
    var native = lineDiff();
    var value = native ? compareNatively(native, before, after, ignoreNoise) : compareHere(before, after, ignoreNoise);
    last = { before: before, after: after, ignoreNoise: ignoreNoise, value: value };
    return value;
  }

  // Its rows are only those that differ (all the report needs); the whole answer, every row with
  // its word pieces, is its JSON text (`json`, not enumerable), made natively.
  function compareNatively(native, before, after, ignoreNoise) {
    var value = JSON.parse(native.compare(before, after, ignoreNoise)), pieces = [];
    value.rows.forEach(function (row) {
      if (row.type !== "chg") return;
      var w = wordPieces(row.left, row.right);
      row.lw = w[0];
      row.rw = w[1];
      pieces.push(JSON.stringify(w[0]), JSON.stringify(w[1]));
    });
    var json = native.answer(pieces);
    if (typeof json !== "string") throw new Error("no answer");
    Object.defineProperty(value, "json", { value: json });
    return value;
  }

  function compareHere(before, after, ignoreNoise) {
    var skipped = { count: 0 };
    var left = numbered(before, ignoreNoise, skipped), right = numbered(after, ignoreNoise, skipped);
    var pairs = matchLines(left.map(function (x) { return x.text; }), right.map(function (x) { return x.text; }));
    var rows = [], counts = { added: 0, removed: 0, changed: 0 };

    function hunk(iFrom, iTo, jFrom, jTo) {
      var j = jFrom;
      for (var i = iFrom; i < iTo; i++) {
        var k = j;
        while (k < jTo && !similar(left[i].text, right[k].text)) k++;
        if (k === jTo) {
          rows.push({ type: "del", left: left[i].text, ln: left[i].n });
          counts.removed++;
          continue;
        }
        for (; j < k; j++) {
          rows.push({ type: "add", right: right[j].text, rn: right[j].n });
          counts.added++;
        }
        var w = wordPieces(left[i].text, right[k].text);
        rows.push({ type: "chg", left: left[i].text, right: right[k].text, ln: left[i].n, rn: right[k].n,
                    lw: w[0], rw: w[1] });
        counts.changed++;
        j = k + 1;
      }
      for (; j < jTo; j++) {
        rows.push({ type: "add", right: right[j].text, rn: right[j].n });
        counts.added++;
      }
    }

    var i = 0, j = 0;
    for (var p = 0; p <= pairs.length; p += 2) {
      var mi = p < pairs.length ? pairs[p] : left.length, mj = p < pairs.length ? pairs[p + 1] : right.length;
      hunk(i, mi, j, mj);
      if (p < pairs.length) {
        rows.push({ type: "same", left: left[mi].text, right: right[mj].text, ln: left[mi].n, rn: right[mj].n });
        i = mi + 1;
        j = mj + 1;
      }
    }
    return { rows: rows, counts: counts, ignored: skipped.count };
  }

  function compareJSON(before, after, optionsText) {
    var value = compare(before, after, JSON.parse(optionsText));
    return typeof value.json === "string" ? value.json : JSON.stringify(value);
  }

  function plural(n, word) {
    return n + " " + word + (n === 1 ? "" : "s");
  }

  function report(value, leftLabel, rightLabel) {
    var c = value.counts, out = [];
    out.push("Config compare: " + leftLabel + " → " + rightLabel);
    out.push(c.added + " added, " + c.removed + " removed, " + c.changed + " changed"
             + (value.ignored ? " (" + plural(value.ignored, "noise line") + " ignored)" : ""));
    out.push("");
    var any = false;
    value.rows.forEach(function (row) {
      if (row.type === "same") return;
      any = true;
      if (row.type === "del") {
        out.push("- " + leftLabel + " line " + row.ln + ": " + row.left);
      } else if (row.type === "add") {
        out.push("+ " + rightLabel + " line " + row.rn + ": " + row.right);
      } else {
        out.push("~ " + leftLabel + " line " + row.ln + ", " + rightLabel + " line " + row.rn + ":");
        out.push("    " + leftLabel + ": " + row.left);
        out.push("    " + rightLabel + ": " + row.right);
      }
    });
    if (!any) out.push("No differences.");
    return out.join("\n") + "\n";
  }

  // --- The last running-configuration listing in a terminal's text

  var SHOW_RUN = /^(.*?[#>$%]\s*)(sh|sho|show)\s+run\S*(\s.*)?$/i;

  function lastOutput(text) {
    var lines = splitLines(text);
    for (var i = lines.length - 1; i >= 0; i--) {
      var m = SHOW_RUN.exec(lines[i]);
      if (!m) continue;
      var prompt = m[1].trim(), listing = [];
      for (var j = i + 1; j < lines.length; j++) {
        var line = lines[j];
        if (prompt !== "" && line.trim().indexOf(prompt) === 0) break;
        listing.push(line);
        if (line.trim() === "end") break;
      }
      while (listing.length && listing[listing.length - 1].trim() === "") listing.pop();
      while (listing.length && listing[0].trim() === "") listing.shift();
      if (listing.length) return listing.join("\n") + "\n";
    }
    return "";
  }

  return { compare: compare, compareJSON: compareJSON, report: report, lastOutput: lastOutput };
})();

// node: the benchmark runs this file on two files and prints the report.
if (typeof module !== "undefined" && typeof require === "function" && typeof process !== "undefined"
    && require.main === module) {
  (function () {
    var fs = require("fs");
    var args = process.argv.slice(2);
    var before = fs.readFileSync(args[0], "utf8"), after = fs.readFileSync(args[1], "utf8");
    var options = JSON.stringify({ ignoreNoise: args[2] === "--ignore-noise" });
    var json = VornhelmDiff.compareJSON(before, after, options);
    var text = VornhelmDiff.report(VornhelmDiff.compare(before, after, JSON.parse(options)), "Before", "After");
    process.stdout.write(text);
    process.stderr.write(json.length + "\n");
  })();
}
