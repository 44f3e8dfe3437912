// Monitoring logic of Vornhelm: up/down state of watched devices and the parsing and
// classification of syslog messages. Evaluated once in its own engine; every member is reached
// through the global VornhelmMonitor. Must stay fast: it runs for every received message.
var VornhelmMonitor = (function () {
    "use strict";

    // Rules in force while the user has not made a list of their own. The first rule that
    // matches a message decides the alarm's level. Their ids hold no "-": the rules page offers
    // Delete only for the user's own rules (UUID texts), these can only be switched off.
    var DEFAULT_RULES = [
        { id: "defaultSevere", name: "Emergency, alert or critical",
          maxSeverity: 2, level: "critical", on: true },
        { id: "defaultLinkDown", name: "Interface or link down",
          // A keyword, later the word down. Written so that no text makes it backtrack: the
          // look-ahead takes the first keyword once and for all (a look-ahead is never re-entered).
          pattern: "/^(?=([\\s\\S]*?\\b(?:link|line protocol|interface|port|neighbou?r)\\b))\\1(?=[\\s\\S]*\\bdown\\b)/i",
          level: "major", on: true },
        { id: "defaultErrors", name: "Errors",
          maxSeverity: 3, level: "major", on: true },
        { id: "defaultLoginFailures", name: "Login failures",
          pattern: "/(authentication|login|logon) fail|failed password|invalid user/i",
          level: "minor", on: true },
        { id: "defaultConfigChanged", name: "Configuration changed",
          pattern: "/configured from|config(uration)? (changed|saved)|%SYS-5-CONFIG/i",
          level: "minor", on: true }
    ];

    // ---- Up/down -------------------------------------------------------------------------

    // One watched device. A device is down after `failAfter` unanswered checks in a row, and up
    // again at the first answer.
    function Target(options) {
        var n = options && typeof options.failAfter === "number" ? Math.floor(options.failAfter) : 2;
        this.failAfter = n >= 1 ? n : 1;
        this.state = "unknown";
        this.since = 0;
        this.failures = 0;
        this.firstFailure = 0;
    }

    // Returns {type: "down"} for every failed check while down (the caller folds repeats),
    // {type: "up", downFor: ms} on recovery, null otherwise.
    Target.prototype.result = function (answered, now, ms) {
        if (answered) {
            var was = this.state;
            var downSince = this.since;
            this.failures = 0;
            if (was === "up")
                return null;
            this.state = "up";
            this.since = now;
            if (was === "down")
                return { type: "up", downFor: Math.max(0, now - downSince) };
            return null;
        }
        if (this.failures === 0)
            this.firstFailure = now;
        this.failures += 1;
        if (this.failures < this.failAfter)
            return null;
        if (this.state !== "down") {
            this.state = "down";
            // Down since the first check that went unanswered.
            this.since = this.firstFailure;
        }
        return { type: "down" };
    };

    function duration(ms) {
        var total = Math.round(Number(ms) / 1000);
        if (!isFinite(total) || total < 0)
            total = 0;
        var days = Math.floor(total / 86400);
        var hours = Math.floor((total % 86400) / 3600);
        var minutes = Math.floor((total % 3600) / 60);
        var seconds = total % 60;
        if (days > 0)
            return days + "d " + hours + "h";
        if (hours > 0)
            return hours + "h " + minutes + "m";
        if (minutes > 0)
            return minutes + "m " + seconds + "s";
        return seconds + "s";
    }

    // ---- Syslog parsing ------------------------------------------------------------------

    var MONTH = "(?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)";
    // BSD time stamps, with the variants network devices send: a leading * or . (clock not
    // in sync), a year, fractions, a time zone, and a colon after it.
    var BSD_TIME = new RegExp("^[*.]?" + MONTH + " {1,2}\\d{1,2}(?: \\d{4})? \\d{1,2}:\\d{2}:\\d{2}(?:\\.\\d+)?"
                              + "(?: [A-Z]{2,5}[+-]?\\d{0,4})?:? +");
    var ISO_TIME = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}:\d{2}(?:\.\d+)?(?:Z|[+-]\d{2}:?\d{2})?:? +/;
    var SEQUENCE = /^\d+: +/;
    // A host name or address: no colon (that would be a tag), no brackets, no %.
    var HOST = /^([A-Za-z0-9][A-Za-z0-9._\-]*|\[?[0-9A-Fa-f]*:[0-9A-Fa-f]*:[0-9A-Fa-f:.]*\]?) +/;
    var HOST_BEFORE_TIME = new RegExp("^([A-Za-z0-9][A-Za-z0-9._\\-]*): +(?=[*.]?" + MONTH + " )");
    var MNEMONIC = /%[A-Z0-9_]+-([0-7])-[A-Z0-9_]+/;
    var RFC5424 = /^1 (\S+) (\S+) (\S+) (\S+) (\S+) /;
    var LINE_ENDS = /[\r\n\0]+$/;
    var LEADING_SPACE = /^[\s\0]+/;
    var TAG = /^([^\s:\[]+)(?:\[[^\]]*\])?: /;
    var ONE_SPACE = /^ /;
    var BOM = /^\uFEFF/;
    var BRACKETS = /^\[|\]$/g;
    var TRAILING_DOT = /\.$/;

    // Expressions are tried only where their first character can match, and texts are cut only
    // where there is something to cut: a message costs mostly the garbage it leaves in the engine
    // (every match and every cut text is an object to collect).
    function isDigit(c) {
        return c >= 48 && c <= 57;
    }

    function isAsciiLetterOrDigit(c) {
        return isDigit(c) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
    }

    // "*", "." or the first letter of a month.
    function canStartBsdTime(c) {
        return c === 42 || c === 46 || c === 74 || c === 70 || c === 77 || c === 65 || c === 83 || c === 79
            || c === 78 || c === 68;
    }

    function nil(field) {
        return field === "-" ? "" : field;
    }

    // Skips structured data ("-" or one or more [id name="value" ...] elements) and gives the
    // index after it.
    function skipStructuredData(s, i) {
        if (s.charAt(i) === "-")
            return i + 1;
        while (s.charAt(i) === "[") {
            var inQuotes = false;
            i += 1;
            for (; i < s.length; i++) {
                var c = s.charAt(i);
                if (c === "\\") {
                    i += 1;
                } else if (c === "\"") {
                    inQuotes = !inQuotes;
                } else if (c === "]" && !inQuotes) {
                    i += 1;
                    break;
                }
            }
        }
        return i;
    }

    // The length of a "<PRI>" of one to three digits at the start, and its value; null without one.
    function priority(s) {
        if (s.charCodeAt(0) !== 60)
            return null;
        var k = 1;
        var value = 0;
        while (k < 4 && isDigit(s.charCodeAt(k))) {
            value = value * 10 + s.charCodeAt(k) - 48;
            k += 1;
        }
        if (k === 1 || s.charCodeAt(k) !== 62)
            return null;
        return { length: k + 1, value: value };
    }

    function parse(text) {
        var raw = String(text);
        var last = raw.charCodeAt(raw.length - 1);
        if (last === 13 || last === 10 || last === 0)
            raw = raw.replace(LINE_ENDS, "");
        var s = raw;
        var first = s.charCodeAt(0);
        // Printable ASCII is neither white space nor NUL.
        if (!(first >= 33 && first <= 126))
            s = s.replace(LEADING_SPACE, "");
        var out = { raw: raw, host: undefined, message: "", severity: undefined, facility: undefined, app: "" };

        var pri = priority(s);
        if (pri && pri.value <= 191) {
            out.severity = pri.value & 7;
            out.facility = pri.value >> 3;
            s = s.slice(pri.length);
        }

        var m = s.charCodeAt(0) === 49 && s.charCodeAt(1) === 32 ? RFC5424.exec(s) : null;
        if (m) {
            out.host = nil(m[2]);
            var app = nil(m[3]);
            var proc = nil(m[4]);
            var i = skipStructuredData(s, m[0].length);
            var msg = s.slice(i).replace(ONE_SPACE, "").replace(BOM, "");
            out.app = app;
            out.message = app ? app + (proc ? "[" + proc + "]" : "") + ": " + msg : msg;
        } else {
            var seq = isDigit(s.charCodeAt(0)) ? SEQUENCE.exec(s) : null;
            if (seq)
                s = s.slice(seq[0].length);
            var early = isAsciiLetterOrDigit(s.charCodeAt(0)) && s.indexOf(": ") > 0 ? HOST_BEFORE_TIME.exec(s) : null;
            if (early) {
                out.host = early[1];
                s = s.slice(early[0].length);
            }
            var start = s.charCodeAt(0);
            var time = canStartBsdTime(start) ? BSD_TIME.exec(s) : null;
            if (!time && isDigit(start))
                time = ISO_TIME.exec(s);
            if (time) {
                s = s.slice(time[0].length);
                if (out.host === undefined) {
                    var host = HOST.exec(s);
                    if (host && s.length > host[0].length) {
                        out.host = host[1];
                        s = s.slice(host[0].length);
                    }
                }
            }
            out.message = s;
            var tag = s.indexOf(": ") > 0 ? TAG.exec(s) : null;
            if (tag)
                out.app = tag[1];
        }

        if (out.severity === undefined && out.message.indexOf("%") >= 0) {
            var mnemonic = MNEMONIC.exec(out.message);
            if (mnemonic)
                out.severity = Number(mnemonic[1]);
        }
        if (out.host !== undefined) {
            var h = out.host;
            if (h.charCodeAt(0) === 91 || h.charCodeAt(h.length - 1) === 93)
                h = h.replace(BRACKETS, "");
            if (h.charCodeAt(h.length - 1) === 46)
                h = h.replace(TRAILING_DOT, "");
            out.host = h;
        }
        return out;
    }

    // ---- Rules ---------------------------------------------------------------------------

    // The lower case of the latest text asked for: rules of words share it.
    var lowerOf = null;
    var lowered = "";

    function lowerCase(text) {
        if (text !== lowerOf) {
            lowerOf = text;
            lowered = text.toLowerCase();
        }
        return lowered;
    }

    // A pattern between slashes is a regular expression (flags after the closing slash); any
    // other text is words that must all appear, in any letter case. No pattern matches all.
    function compile(pattern) {
        if (pattern === undefined || pattern === null)
            return { test: function () { return true; } };
        pattern = String(pattern);
        var re = /^\/([\s\S]*)\/([a-z]*)$/.exec(pattern);
        if (re && pattern.length >= 2) {
            try {
                var compiled = new RegExp(re[1], re[2].replace(/g|y/g, ""));
                return { test: function (text) { return compiled.test(text); } };
            } catch (e) {
                return null;
            }
        }
        var words = pattern.toLowerCase().split(/\s+/).filter(function (w) { return w.length > 0; });
        return {
            test: function (text) {
                var lower = lowerCase(text);
                for (var k = 0; k < words.length; k++) {
                    if (lower.indexOf(words[k]) < 0)
                        return false;
                }
                return true;
            }
        };
    }

    // "*" stands for any run of characters; otherwise the whole name must match, any case.
    function globFor(glob) {
        var source = glob.replace(/[.+?^${}()|[\]\\]/g, "\\$&").replace(/\*/g, ".*");
        return new RegExp("^" + source + "$", "i");
    }

    function globMatches(glob, name) {
        return !!name && glob.test(name);
    }

    var compiledFor = null;
    var compiledRules = [];

    function rulesFrom(json) {
        if (json === compiledFor)
            return compiledRules;
        var list = [];
        try {
            var parsed = JSON.parse(json);
            if (Array.isArray(parsed))
                list = parsed;
        } catch (e) {
            list = [];
        }
        compiledRules = list.filter(function (r) { return r && typeof r === "object" && r.on !== false; })
            .map(function (r) {
                return {
                    name: typeof r.name === "string" ? r.name : "",
                    level: typeof r.level === "string" ? r.level : "major",
                    maxSeverity: typeof r.maxSeverity === "number" ? r.maxSeverity : undefined,
                    host: typeof r.host === "string" && r.host.trim() !== "" ? globFor(r.host.trim()) : undefined,
                    matcher: compile(typeof r.pattern === "string" ? r.pattern : undefined)
                };
            });
        compiledFor = json;
        return compiledRules;
    }

    // Rules look at the start of a message only, so that a long message costs no more than a
    // short one.
    var MATCH_LENGTH = 2048;

    function firstMatch(rules, parsed, from) {
        var severity = parsed.severity === undefined ? 5 : parsed.severity;
        // Made when a rule first needs it.
        var text = null;
        for (var k = 0; k < rules.length; k++) {
            var rule = rules[k];
            if (!rule.matcher)
                continue; // an invalid pattern matches nothing
            if (rule.maxSeverity !== undefined && severity > rule.maxSeverity)
                continue;
            if (rule.host !== undefined && !globMatches(rule.host, parsed.host) && !globMatches(rule.host, from))
                continue;
            if (text === null)
                text = parsed.message.slice(0, MATCH_LENGTH) + "\n" + parsed.raw.slice(0, MATCH_LENGTH);
            if (!rule.matcher.test(text))
                continue;
            return rule;
        }
        return null;
    }

    function answerFor(text, from, rules) {
        var parsed = parse(text);
        var message = { message: parsed.message, raw: parsed.raw, app: parsed.app };
        if (parsed.host !== undefined)
            message.host = parsed.host;
        if (parsed.severity !== undefined)
            message.severity = parsed.severity;
        if (parsed.facility !== undefined)
            message.facility = parsed.facility;
        var answer = { message: message };
        var rule = firstMatch(rules, parsed, String(from));
        if (rule)
            answer.alarm = { level: rule.level, rule: rule.name };
        return answer;
    }

    function syslogJSON(text, from, now, rulesJSON) {
        return JSON.stringify(answerFor(text, from, rulesFrom(String(rulesJSON))));
    }

    // Many messages in one call (a call costs far more than reading a short message): the answer
    // of syslogJSON for texts[i] and froms[i], as an object, is pushed onto `answers`; null when
    // the message cannot be read. Goes on from answers.length, so that a caller whose call was
    // stopped knows how far it got and can go on after the message that was being read.
    function syslogAnswers(texts, froms, now, rulesJSON, answers) {
        var rules = rulesFrom(String(rulesJSON));
        for (var i = answers.length; i < texts.length; i++) {
            var answer = null;
            try {
                answer = answerFor(texts[i], froms[i], rules);
            } catch (e) {
                answer = null;
            }
            answers.push(answer);
        }
    }

    function regex(pattern) {
        return compile(pattern) ? true : null;
    }

    return {
        DEFAULT_RULES: DEFAULT_RULES,
        Target: Target,
        duration: duration,
        syslogJSON: syslogJSON,
        syslogAnswers: syslogAnswers,
        regex: regex
    };
})();
