// The importer: turns other programs' files into Vornhelm's sessions, commands, button bars and
// cheat sheets. Vornhelm calls the methods of VornhelmImport in a fresh engine each time; every
// argument is a text, and every answer is a text that Vornhelm checks key by key.
var VornhelmImport = (function () {
    "use strict";

    // Each reader gets one file ({ name, text }) and gives an import result for it, or null when the
    // file is not of its format. The first reader that takes a file wins.
    var readers = [];

    function emptyResult() {
        return { source: "", sessions: [], bars: [], commands: [], skipped: [], needPassword: 0, notes: [],
                 cheatSheets: [] };
    }

    function merge(into, part) {
        ["sessions", "bars", "commands", "skipped", "notes", "cheatSheets"].forEach(function (key) {
            if (Array.isArray(part[key]))
                Array.prototype.push.apply(into[key], part[key]);
        });
        if (typeof part.needPassword === "number")
            into.needPassword += part.needPassword;
    }

    function readFile(file) {
        for (var i = 0; i < readers.length; i++) {
            var part = readers[i](file);
            if (part)
                return part;
        }
        return null;
    }

    // files: the JSON text of [{ name, text }], one per gathered file.
    function parseJSON(filesJSON) {
        var files = JSON.parse(filesJSON);
        var result = emptyResult();
        var sources = [];
        files.forEach(function (file) {
            var part = readFile(file);
            if (!part) {
                // Never quote a file's text here: a chosen folder may hold private keys.
                result.skipped.push({ name: String(file.name), reason: "Not a format Vornhelm can import." });
                return;
            }
            merge(result, part);
            if (part.source && sources.indexOf(part.source) < 0)
                sources.push(part.source);
        });
        result.source = sources.join(", ");
        return JSON.stringify(result);
    }

    return { parseJSON: parseJSON };
})();
