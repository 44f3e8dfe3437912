// Vornhelm's theme kit: the rules of custom window themes. The program hands it texts and takes
// texts back (JSON); it has no other way in or out. Theme files come from outside, so they are only
// ever read with JSON.parse.
var VornhelmThemeKit = (function () {
    "use strict";

    var PARTS = ["panels", "sessions", "commands", "buttonbar", "compose"];
    var PART_NAMES = {
        panels: "Panels",
        sessions: "Sessions panel",
        commands: "Commands panel",
        buttonbar: "Button bar",
        compose: "Compose"
    };
    var DEFAULTS = { background: "#1e1e1e", text: "#ececec", accent: "#34c759" };
    var FILE_FORMAT = "vornhelm-theme-file";

    function own(background, text, accent) {
        return { background: background, text: text, accent: accent };
    }

    function preset(name, parts, terminal) {
        var theme = { type: "vornhelm-theme", version: 1, name: name, parts: parts };
        if (terminal)
            theme.terminal = terminal;
        return theme;
    }

    var PRESETS = [
        preset("Vornhelm Dark", { panels: own("#1e1f24", "#e6e8ec", "#34c759") }, null),
        preset("Vornhelm Light", { panels: own("#f6f6f7", "#1d1d1f", "#0a84ff") }, "Classic Light"),
        preset("Vornhelm OLED", {
            panels: own("#000000", "#f2f4f7", "#39ff88"),
            sessions: own("#000000", "#d8dde4", "#39ff88"),
            commands: own("#000000", "#d8dde4", "#39ff88")
        }, "Vornhelm OLED"),
        preset("Midnight Blue", {
            panels: own("#0b1f3a", "#e6edf3", "#58a6ff"),
            sessions: own("#0a1a31", "#c9d6e6", "#58a6ff"),
            commands: own("#0a1a31", "#c9d6e6", "#58a6ff"),
            compose: own("#102a4c", "#e6edf3", "#79c0ff")
        }, "Midnight Blue"),
        preset("Forest", {
            panels: own("#13261b", "#dce8d2", "#8bd17c"),
            buttonbar: own("#1a3324", "#dce8d2", "#e6c86e")
        }, "Forest"),
        preset("Production Red", {
            panels: own("#2a0e12", "#f3e3e3", "#ff5c6c"),
            compose: own("#3a1218", "#f3e3e3", "#ff5c6c")
        }, "Crimson (Production)")
    ];

    // Made once: a literal in the function would be a new object at every call.
    var HEX_COLOR = /^#?([0-9a-fA-F]{6})$/;
    var RGBA_COLOR = /^rgba\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*\)$/;

    // "#rgb" is not a short form here: only "#" and six hexadecimal digits, or "rgba(r, g, b, a)".
    function parse(text) {
        if (typeof text !== "string")
            return null;
        var t = text.trim();
        var m = HEX_COLOR.exec(t);
        if (m) {
            var n = parseInt(m[1], 16);
            return { r: (n >> 16) & 255, g: (n >> 8) & 255, b: n & 255, a: 1 };
        }
        m = RGBA_COLOR.exec(t);
        if (m)
            return { r: clamp(+m[1], 0, 255), g: clamp(+m[2], 0, 255), b: clamp(+m[3], 0, 255), a: clamp(+m[4], 0, 1) };
        return null;
    }

    function clamp(v, lo, hi) {
        return v < lo ? lo : v > hi ? hi : v;
    }

    // The texts of every byte, two hexadecimal digits and decimal, made once: a call makes no
    // number texts of its own. (An index "| 0" is read as an integer; a fractional number would be
    // made a text to look it up.)
    var HEX2 = [], DECIMAL = [];
    for (var h = 0; h < 256; h++) {
        HEX2.push((h < 16 ? "0" : "") + h.toString(16));
        DECIMAL.push(String(h));
    }

    function two(v) {
        var n = Math.round(clamp(v, 0, 255));
        if (n >= 0 && n <= 255)
            return HEX2[n | 0];
        var s = n.toString(16); // NaN, from an "rgba" text such as "1.2.3"
        return s.length < 2 ? "0" + s : s;
    }

    function hex(c) {
        return "#" + two(c.r) + two(c.g) + two(c.b);
    }

    function decimal(v) {
        var n = Math.round(v);
        return n >= 0 && n <= 255 ? DECIMAL[n | 0] : String(n);
    }

    function rgba(c, alpha) {
        return "rgba(" + decimal(c.r) + ", " + decimal(c.g) + ", " + decimal(c.b) + ", " + alpha + ")";
    }

    function mix(a, b, t) {
        return { r: a.r + (b.r - a.r) * t, g: a.g + (b.g - a.g) * t, b: a.b + (b.b - a.b) * t, a: 1 };
    }

    function lin(v) {
        v /= 255;
        return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    }

    function luminance(c) {
        return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
    }

    function contrast(a, b) {
        var la = luminance(a), lb = luminance(b);
        return (Math.max(la, lb) + 0.05) / (Math.min(la, lb) + 0.05);
    }

    function isColors(value) {
        return value !== null && typeof value === "object" && typeof value.background === "string"
            && typeof value.text === "string" && typeof value.accent === "string";
    }

    // The three colour texts a part is drawn from: its own, else those of "panels", else the defaults.
    function chosenTexts(theme, part) {
        var parts = theme && typeof theme.parts === "object" && theme.parts !== null ? theme.parts : {};
        return isColors(parts[part]) ? parts[part] : isColors(parts.panels) ? parts.panels : DEFAULTS;
    }

    // Three colour texts read; one that is not a colour is the default's.
    function read(colors) {
        return {
            background: parse(colors.background) || parse(DEFAULTS.background),
            text: parse(colors.text) || parse(DEFAULTS.text),
            accent: parse(colors.accent) || parse(DEFAULTS.accent)
        };
    }

    function resolvePart(c) {
        var dark = luminance(c.background) < 0.18;
        var toward = dark ? { r: 255, g: 255, b: 255, a: 1 } : { r: 0, g: 0, b: 0, a: 1 };
        return {
            dark: dark,
            background: hex(c.background),
            panel: hex(mix(c.background, toward, dark ? 0.06 : 0.035)),
            panel2: hex(mix(c.background, toward, dark ? 0.11 : 0.07)),
            field: hex(mix(c.background, c.text, dark ? 0.12 : 0.08)),
            line: hex(mix(c.background, c.text, 0.18)),
            text: hex(c.text),
            muted: hex(mix(c.text, c.background, 0.4)),
            accent: hex(c.accent),
            hover: rgba(c.text, dark ? "0.08" : "0.06"),
            selected: rgba(c.accent, "0.28")
        };
    }

    function sameTexts(a, b) {
        return a.background === b.background && a.text === b.text && a.accent === b.accent;
    }

    // The latest resolved text of each part, with the three colour texts it came from: an edit
    // changes one part, and the others are not worked out again. What a part resolves to depends on
    // its three texts alone.
    var lastResolved = PARTS.map(function () { return null; });

    function resolvedPartJSON(index, colors) {
        var last = lastResolved[index];
        if (last && sameTexts(last, colors))
            return last.json;
        var json = JSON.stringify(resolvePart(read(colors)));
        lastResolved[index] = { background: colors.background, text: colors.text, accent: colors.accent, json: json };
        return json;
    }

    // What is wrong with a part's own three colours, kept the same way.
    var lastWarned = PARTS.map(function () { return null; });

    function partWarnings(index, colors) {
        var last = lastWarned[index];
        if (last && sameTexts(last, colors))
            return last.warnings;
        var name = PART_NAMES[PARTS[index]];
        var warnings = [];
        var keys = ["background", "text", "accent"];
        for (var k = 0; k < keys.length; k++) {
            if (!parse(colors[keys[k]]))
                warnings.push(name + ": “" + colors[keys[k]] + "” is not a colour.");
        }
        if (!warnings.length) {
            var c = read(colors);
            var ratio = contrast(c.text, c.background);
            if (ratio < 4.5)
                warnings.push(name + ": text is hard to read on its background (contrast "
                              + ratio.toFixed(1) + ":1).");
            if (contrast(c.accent, c.background) < 1.6)
                warnings.push(name + ": the accent hardly stands out from the background.");
        }
        lastWarned[index] = { background: colors.background, text: colors.text, accent: colors.accent, warnings: warnings };
        return warnings;
    }

    function parseTheme(text) {
        var theme = JSON.parse(String(text));
        return theme !== null && typeof theme === "object" ? theme : {};
    }

    // The theme in the form it is kept: known keys only, colours in lower case, null parts kept.
    function normalized(raw) {
        if (raw === null || typeof raw !== "object" || Array.isArray(raw))
            return null;
        if (typeof raw.name !== "string" || raw.parts === null || typeof raw.parts !== "object" || Array.isArray(raw.parts))
            return null;
        var parts = {};
        for (var i = 0; i < PARTS.length; i++) {
            var id = PARTS[i];
            if (!Object.prototype.hasOwnProperty.call(raw.parts, id))
                continue;
            var value = raw.parts[id];
            if (value === null) {
                parts[id] = null;
            } else if (isColors(value)) {
                var c = {};
                var keys = ["background", "text", "accent"];
                for (var k = 0; k < keys.length; k++) {
                    var parsed = parse(value[keys[k]]);
                    c[keys[k]] = parsed && parsed.a === 1 ? hex(parsed) : parsed ? value[keys[k]].trim() : DEFAULTS[keys[k]];
                }
                parts[id] = c;
            }
        }
        var theme = { type: "vornhelm-theme", version: 1, name: raw.name.slice(0, 200), parts: parts };
        if (typeof raw.terminal === "string")
            theme.terminal = raw.terminal.slice(0, 200);
        return theme;
    }

    return {
        presetsJSON: function () {
            return JSON.stringify(PRESETS);
        },

        // The same text as JSON.stringify of { panels: resolvePart(…), … }, built from each part's
        // text.
        resolveJSON: function (themeText) {
            var theme = parseTheme(themeText);
            var out = "{";
            for (var i = 0; i < PARTS.length; i++)
                out += (i ? ",\"" : "\"") + PARTS[i] + "\":" + resolvedPartJSON(i, chosenTexts(theme, PARTS[i]));
            return out + "}";
        },

        warningsJSON: function (themeText) {
            var theme = parseTheme(themeText);
            var parts = theme.parts !== null && typeof theme.parts === "object" ? theme.parts : {};
            var warnings = [];
            for (var i = 0; i < PARTS.length; i++) {
                if (isColors(parts[PARTS[i]]))
                    warnings.push.apply(warnings, partWarnings(i, parts[PARTS[i]]));
            }
            return JSON.stringify(warnings);
        },

        toFileJSON: function (themeText) {
            var theme = normalized(parseTheme(themeText));
            if (!theme)
                return "";
            return JSON.stringify({ format: FILE_FORMAT, formatVersion: 1, theme: theme }, null, 2) + "\n";
        },

        fromFileJSON: function (fileText) {
            var data;
            try {
                data = JSON.parse(String(fileText));
            } catch (e) {
                return JSON.stringify({ error: "That file isn’t a theme: it is not valid JSON." });
            }
            if (data !== null && typeof data === "object" && data.format === FILE_FORMAT)
                data = data.theme;
            var theme = normalized(data);
            if (!theme)
                return JSON.stringify({ error: "That file isn’t a Vornhelm theme." });
            return JSON.stringify({ theme: theme });
        }
    };
})();
