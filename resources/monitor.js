// Monitoring logic of Vornhelm: up/down state of watched devices and the parsing and
// classification of syslog messages. Evaluated once in its own engine; every member is reached
// through the global VornhelmMonitor. Must stay fast: it runs once per received message.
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

    function parse(text) {
        var raw = String(text).replace(/[\r\n\0]+$/, "");
        var s = raw.replace(/^[\s\0]+/, "");
        var out = { raw: raw, host: undefined, message: "", severity: undefined, facility: undefined, app: "" };

        var pri = /^<(\d{1,3})>/.exec(s);
        if (pri && Number(pri[1]) <= 191) {
            var value = Number(pri[1]);
            out.severity = value & 7;
            out.facility = value >> 3;
            s = s.slice(pri[0].length);
        }

        var m = RFC5424.exec(s);
        if (m) {
            out.host = nil(m[2]);
            var app = nil(m[3]);
            var proc = nil(m[4]);
            var i = skipStructuredData(s, m[0].length);
            var msg = s.slice(i).replace(/^ /, "").replace(/^\uFEFF/, "");
            out.app = app;
            out.message = app ? app + (proc ? "[" + proc + "]" : "") + ": " + msg : msg;
        } else {
            var seq = SEQUENCE.exec(s);
            if (seq)
                s = s.slice(seq[0].length);
            var early = HOST_BEFORE_TIME.exec(s);
            if (early) {
                out.host = early[1];
                s = s.slice(early[0].length);
            }
            var time = BSD_TIME.exec(s) || ISO_TIME.exec(s);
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
            var tag = /^([^\s:\[]+)(?:\[[^\]]*\])?: /.exec(s);
            if (tag)
                out.app = tag[1];
        }

        if (out.severity === undefined) {
            var mnemonic = MNEMONIC.exec(out.message);
            if (mnemonic)
                out.severity = Number(mnemonic[1]);
        }
        if (out.host !== undefined)
            out.host = out.host.replace(/^\[|\]$/g, "").replace(/\.$/, "");
        return out;
    }

    // ---- Rules ---------------------------------------------------------------------------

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
                var lower = text.toLowerCase();
                for (var k = 0; k < words.length; k++) {
                    if (lower.indexOf(words[k]) < 0)
                        return false;
                }
                return true;
            }
        };
    }

    // "*" stands for any run of characters; otherwise the whole name must match, any case.
    function globMatches(glob, name) {
        if (!name)
            return false;
        var source = glob.replace(/[.+?^${}()|[\]\\]/g, "\\$&").replace(/\*/g, ".*");
        return new RegExp("^" + source + "$", "i").test(name);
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
                    host: typeof r.host === "string" && r.host.trim() !== "" ? r.host.trim() : undefined,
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
        var text = parsed.message.slice(0, MATCH_LENGTH) + "\n" + parsed.raw.slice(0, MATCH_LENGTH);
        for (var k = 0; k < rules.length; k++) {
            var rule = rules[k];
            if (!rule.matcher)
                continue; // an invalid pattern matches nothing
            if (rule.maxSeverity !== undefined && severity > rule.maxSeverity)
                continue;
            if (rule.host !== undefined && !globMatches(rule.host, parsed.host) && !globMatches(rule.host, from))
                continue;
            if (!rule.matcher.test(text))
                continue;
            return rule;
        }
        return null;
    }

    function syslogJSON(text, from, now, rulesJSON) {
        var parsed = parse(text);
        var message = { message: parsed.message, raw: parsed.raw, app: parsed.app };
        if (parsed.host !== undefined)
            message.host = parsed.host;
        if (parsed.severity !== undefined)
            message.severity = parsed.severity;
        if (parsed.facility !== undefined)
            message.facility = parsed.facility;
        var answer = { message: message };
        var rule = firstMatch(rulesFrom(String(rulesJSON)), parsed, String(from));
        if (rule)
            answer.alarm = { level: rule.level, rule: rule.name };
        return JSON.stringify(answer);
    }

    function regex(pattern) {
        return compile(pattern) ? true : null;
    }

    return {
        DEFAULT_RULES: DEFAULT_RULES,
        Target: Target,
        duration: duration,
        syslogJSON: syslogJSON,
        regex: regex
    };
})();
