// The importer: turns other programs' files into Vornhelm's sessions, commands, button bars and
// cheat sheets, writes the backup file and Ansible inventories, and reads PLAY RECAPs. Vornhelm
// calls the methods of VornhelmImport in a fresh engine each time; every argument is a text, and
// every answer is a text that Vornhelm checks key by key.
//
// Notes and skip reasons name files and entries, never what they hold: a chosen folder may hold
// private keys, and a CSV may hold passwords.
var VornhelmImport = (function () {
    "use strict";

    var NOT_READ = "Not a format Vornhelm reads.";
    var BACKUP_FORMAT = "Vornhelm backup";
    var BACKUP_VERSION = 1;
    var SSH_CONFIG_FOLDER = "Imported from ssh config";

    var defaultPorts = { ssh: 22, sftp: 22, ftp: 21, telnet: 23, raw: 23, serial: 0, local: 0, rdp: 3389,
                         vnc: 5900, web: 443 };

    // ---- Small helpers.

    function emptyResult() {
        return { source: "", sessions: [], bars: [], commands: [], skipped: [], needPassword: 0, notes: [],
                 cheatSheets: [] };
    }

    function lines(text) {
        return String(text).split(/\r\n|\r|\n/);
    }

    function dropBOM(text) {
        return text.charCodeAt(0) === 0xFEFF ? text.slice(1) : text;
    }

    function baseName(path) {
        var parts = String(path).split("/");
        return parts[parts.length - 1];
    }

    function extension(path) {
        var base = baseName(path);
        var dot = base.lastIndexOf(".");
        return dot > 0 ? base.slice(dot + 1).toLowerCase() : "";
    }

    function has(object, key) {
        return Object.prototype.hasOwnProperty.call(object, key);
    }

    // A port from text: a whole number 1–65535, else the fallback.
    function portOf(value, fallback) {
        var text = String(value === undefined || value === null ? "" : value).trim();
        if (!/^[0-9]{1,5}$/.test(text))
            return fallback;
        var port = parseInt(text, 10);
        return port >= 1 && port <= 65535 ? port : fallback;
    }

    // The protocol a word names, or null.
    function protocolOf(word) {
        var w = String(word || "").trim().toLowerCase();
        if (w === "")
            return "ssh";
        var table = { ssh: "ssh", ssh1: "ssh", ssh2: "ssh", sftp: "sftp", scp: "sftp", ftp: "ftp", ftps: "ftp",
                      telnet: "telnet", raw: "raw", tcp: "raw", rlogin: "raw", serial: "serial", local: "local",
                      shell: "local", rdp: "rdp", vnc: "vnc", web: "web", http: "web", https: "web" };
        return has(table, w) ? table[w] : null;
    }

    function newSession(name, proto, host, port, username, folder) {
        var session = { name: name, proto: proto, host: host, port: port, username: username || "" };
        if (folder !== undefined && folder !== null)
            session.folder = folder;
        if (proto === "serial") {
            // Every key: the session's serial settings are read whole or not at all.
            session.serial = { device: host, baud: 9600, dataBits: 8, parity: "none", stopBits: 1, flow: "none" };
            session.host = "";
        } else if (proto === "web") {
            session.webAddresses = [/^[a-z][a-z0-9+.-]*:\/\//i.test(host) ? host : "https://" + host];
            session.host = "";
        }
        return session;
    }

    // ---- CSV (RFC 4180: quotes, doubled quotes, line breaks inside quotes).

    function csvRows(text, delimiter) {
        var rows = [];
        var row = [];
        var field = "";
        var quoted = false;
        var i = 0;
        var n = text.length;
        while (i < n) {
            var c = text[i];
            if (quoted) {
                if (c === '"') {
                    if (text[i + 1] === '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    quoted = false;
                    i++;
                    continue;
                }
                field += c;
                i++;
                continue;
            }
            if (c === '"' && field === "") {
                quoted = true;
            } else if (c === delimiter) {
                row.push(field);
                field = "";
            } else if (c === "\r" || c === "\n") {
                row.push(field);
                rows.push(row);
                row = [];
                field = "";
                if (c === "\r" && text[i + 1] === "\n")
                    i++;
            } else {
                field += c;
            }
            i++;
        }
        if (field !== "" || row.length > 0) {
            row.push(field);
            rows.push(row);
        }
        return rows;
    }

    // Header words (any case, spaces and underscores ignored) and what they fill.
    var csvColumns = {
        name: "name", label: "name", title: "name", session: "name", sessionname: "name", displayname: "name",
        folder: "folder", group: "folder", path: "folder", folderpath: "folder", foldername: "folder",
        protocol: "protocol", proto: "protocol", type: "protocol", connectiontype: "protocol",
        host: "host", hostname: "host", address: "host", ip: "host", ipaddress: "host", server: "host",
        port: "port",
        username: "username", user: "username", login: "username",
        notes: "notes", note: "notes", description: "notes", comment: "notes", comments: "notes",
        password: "password", pass: "password", passwd: "password", secret: "password"
    };

    function csvHeader(row) {
        var map = {};
        row.forEach(function (cell, index) {
            var key = String(cell).toLowerCase().replace(/[\s_\-]/g, "");
            if (has(csvColumns, key) && !has(map, csvColumns[key]))
                map[csvColumns[key]] = index;
        });
        return map;
    }

    function readCSV(file) {
        var text = dropBOM(file.text);
        var first = lines(text)[0] || "";
        var delimiter = [",", ";", "\t"].filter(function (d) { return first.indexOf(d) >= 0; })[0];
        if (!delimiter)
            return null;
        var rows = csvRows(text, delimiter);
        if (rows.length === 0)
            return null;
        var columns = csvHeader(rows[0]);
        if (!has(columns, "host"))
            return null;
        var result = emptyResult();
        result.source = "CSV";
        var cell = function (row, key) {
            return has(columns, key) && columns[key] < row.length ? String(row[columns[key]]).trim() : "";
        };
        for (var r = 1; r < rows.length; r++) {
            var row = rows[r];
            if (row.every(function (c) { return String(c).trim() === ""; }))
                continue;
            var host = cell(row, "host");
            var name = cell(row, "name") || host || baseName(file.name) + " row " + (r + 1);
            var proto = protocolOf(cell(row, "protocol"));
            if (proto === null) {
                result.skipped.push({ name: name, reason: "Not a protocol Vornhelm knows." });
                continue;
            }
            if (host === "" && proto !== "local") {
                result.skipped.push({ name: name, reason: "No host." });
                continue;
            }
            var session = newSession(name, proto, host, portOf(cell(row, "port"), defaultPorts[proto]),
                                     cell(row, "username"), has(columns, "folder") ? cell(row, "folder") : null);
            var notes = cell(row, "notes");
            if (notes !== "")
                session.notes = notes;
            if (cell(row, "password") !== "")
                result.needPassword++;
            result.sessions.push(session);
        }
        return result;
    }

    // ---- Vornhelm backup.

    function backupJSON(objectJSON) {
        var backup = JSON.parse(objectJSON);
        return JSON.stringify({ format: BACKUP_FORMAT, version: BACKUP_VERSION, backup: backup }, null, 2) + "\n";
    }

    function readBackup(file) {
        var text = dropBOM(file.text).trim();
        if (text[0] !== "{")
            return null;
        var wrapper;
        try {
            wrapper = JSON.parse(text);
        } catch (e) {
            return null;
        }
        if (!wrapper || wrapper.format !== BACKUP_FORMAT || typeof wrapper.backup !== "object" || !wrapper.backup)
            return null;
        var backup = wrapper.backup;
        var result = emptyResult();
        result.source = "Vornhelm backup";
        var list = function (key) { return Array.isArray(backup[key]) ? backup[key] : []; };
        list("sessions").forEach(function (session) {
            if (session && typeof session === "object") {
                if (session.savePassword === true)
                    result.needPassword++;
                result.sessions.push(session);
            }
        });
        list("commands").forEach(function (c) {
            if (c && typeof c === "object")
                result.commands.push({ name: c.name, group: c.group, text: c.text, appendEnter: c.appendEnter });
        });
        list("bars").forEach(function (b) {
            if (b && typeof b === "object")
                result.bars.push({ name: b.name, buttons: Array.isArray(b.buttons) ? b.buttons.filter(function (x) {
                    return x && typeof x === "object";
                }).map(function (x) {
                    return { label: x.label, text: x.text, appendEnter: x.appendEnter };
                }) : [] });
        });
        list("cheatSheets").forEach(function (s) {
            if (s && typeof s === "object")
                result.cheatSheets.push({ name: s.name, text: s.text });
        });
        if (typeof wrapper.version === "number" && wrapper.version > BACKUP_VERSION)
            result.notes.push(baseName(file.name) + " was made by a newer Vornhelm: what this version knows was read.");
        return result;
    }

    // ---- OpenSSH client configuration.

    function sshLine(raw) {
        var line = raw.trim();
        if (line === "" || line[0] === "#")
            return null;
        var m = /^([A-Za-z][A-Za-z0-9]*)(?:\s*=\s*|\s+)(.*)$/.exec(line);
        if (!m)
            return undefined;
        var value = m[2].trim();
        return { keyword: m[1].toLowerCase(), word: m[1], value: value };
    }

    function unquote(value) {
        return value.replace(/^"+|"+$/g, "");
    }

    // The words of a Host line; quoted words keep their spaces.
    function sshWords(value) {
        var words = [];
        var re = /"([^"]*)"|(\S+)/g;
        var m;
        while ((m = re.exec(value)) !== null)
            words.push(m[1] !== undefined ? m[1] : m[2]);
        return words;
    }

    function globToRegExp(pattern) {
        var re = "^";
        for (var i = 0; i < pattern.length; i++) {
            var c = pattern[i];
            if (c === "*")
                re += ".*";
            else if (c === "?")
                re += ".";
            else
                re += c.replace(/[\\^$.*+?()[\]{}|\/]/g, "\\$&");
        }
        return new RegExp(re + "$", "i");
    }

    // ssh's rule: a negated pattern that matches excludes the name; otherwise any plain match counts.
    function hostMatches(patterns, name) {
        var matched = false;
        for (var i = 0; i < patterns.length; i++) {
            var p = patterns[i];
            var negated = p[0] === "!";
            if (globToRegExp(negated ? p.slice(1) : p).test(name)) {
                if (negated)
                    return false;
                matched = true;
            }
        }
        return matched;
    }

    function isPattern(word) {
        return /[*?!]/.test(word);
    }

    function readSSHConfig(file) {
        var parsed = [];
        var hosts = 0;
        var all = lines(dropBOM(file.text));
        for (var i = 0; i < all.length; i++) {
            var line = sshLine(all[i]);
            if (line === undefined)
                return null;
            if (line === null)
                continue;
            if (line.keyword === "host" || line.keyword === "match")
                hosts++;
            parsed.push(line);
        }
        if (hosts === 0)
            return null;

        var result = emptyResult();
        result.source = "SSH config";
        var fileName = baseName(file.name);
        // Blocks: the lines before the first Host apply to every host; Match blocks cannot be judged here.
        var blocks = [{ patterns: ["*"], match: false, settings: [] }];
        var names = [];
        var included = false;
        parsed.forEach(function (line, index) {
            if (line.keyword === "host") {
                var words = sshWords(line.value);
                blocks.push({ patterns: words, match: false, settings: [] });
                words.forEach(function (word) {
                    if (isPattern(word))
                        result.skipped.push({ name: "Host " + word, reason: "A pattern, not one host." });
                    else if (names.indexOf(word) < 0)
                        names.push(word);
                });
            } else if (line.keyword === "match") {
                blocks.push({ patterns: [], match: true, settings: [] });
                result.skipped.push({ name: "Match (" + fileName + ")", reason: "Match blocks are not imported." });
            } else if (line.keyword === "include") {
                included = true;
            } else {
                blocks[blocks.length - 1].settings.push(line);
            }
        });
        if (included)
            result.notes.push(fileName + " includes other files, which were not read: choose them too.");

        names.forEach(function (name) {
            // As ssh reads it: the first value of each keyword wins.
            var value = {};
            var commands = [];
            blocks.forEach(function (block) {
                if (block.match || !hostMatches(block.patterns, name))
                    return;
                block.settings.forEach(function (s) {
                    if (s.keyword === "proxycommand" || s.keyword === "localcommand"
                        || s.keyword === "permitlocalcommand" || s.keyword === "knownhostscommand") {
                        if (!has(value, s.keyword)) {
                            value[s.keyword] = s.value;
                            commands.push(s.word + " " + s.value);
                        }
                        return;
                    }
                    if (!has(value, s.keyword))
                        value[s.keyword] = unquote(s.value);
                });
            });
            var host = has(value, "hostname") ? value.hostname.replace(/%h/g, name).replace(/%%/g, "%") : name;
            var session = newSession(name, "ssh", host, portOf(value.port, 22), value.user || "", SSH_CONFIG_FOLDER);
            if (has(value, "identityfile")) {
                session.identityFile = value.identityfile;
                session.auth = "publicKey";
            }
            if (has(value, "proxyjump") && value.proxyjump.toLowerCase() !== "none")
                session.jumpHost = value.proxyjump;
            if (has(value, "forwardagent"))
                session.agentForwarding = value.forwardagent.toLowerCase() === "yes";
            if (has(value, "compression"))
                session.compression = value.compression.toLowerCase() === "yes";
            if (commands.length > 0)
                session.extraOptions = commands.join("\n");
            result.sessions.push(session);
        });
        return result;
    }

    // ---- Ansible inventories.

    // "web[01:03].lab" → web01.lab, web02.lab, web03.lab; letters too ("[a:c]"); an optional step.
    function expandHostRange(pattern) {
        var m = /^(.*?)\[([0-9a-zA-Z]+):([0-9a-zA-Z]+)(?::([0-9]+))?\](.*)$/.exec(pattern);
        if (!m)
            return [pattern];
        var out = [];
        var step = m[4] ? parseInt(m[4], 10) : 1;
        if (step < 1)
            return [pattern];
        var rest = expandHostRange(m[5]);
        var push = function (middle) {
            rest.forEach(function (tail) { out.push(m[1] + middle + tail); });
        };
        if (/^[0-9]+$/.test(m[2]) && /^[0-9]+$/.test(m[3])) {
            var from = parseInt(m[2], 10);
            var to = parseInt(m[3], 10);
            var width = m[2].length;
            if (to < from || (to - from) / step > 10000)
                return [pattern];
            for (var i = from; i <= to; i += step) {
                var digits = String(i);
                while (digits.length < width)
                    digits = "0" + digits;
                push(digits);
            }
        } else if (/^[a-zA-Z]$/.test(m[2]) && /^[a-zA-Z]$/.test(m[3])) {
            for (var c = m[2].charCodeAt(0); c <= m[3].charCodeAt(0); c += step)
                push(String.fromCharCode(c));
        } else {
            return [pattern];
        }
        return out;
    }

    // An inventory as groups: { name: { hosts: [names], hostVars: {name: vars}, vars: {}, children: [] } }.
    function newInventory() {
        return { groups: {}, order: [], hostOrder: [], hostVars: {} };
    }

    function group(inventory, name) {
        if (!has(inventory.groups, name)) {
            inventory.groups[name] = { hosts: [], vars: {}, children: [], parents: [] };
            inventory.order.push(name);
        }
        return inventory.groups[name];
    }

    function addHost(inventory, groupName, host, vars) {
        var g = group(inventory, groupName);
        if (g.hosts.indexOf(host) < 0)
            g.hosts.push(host);
        if (!has(inventory.hostVars, host)) {
            inventory.hostVars[host] = {};
            inventory.hostOrder.push(host);
        }
        Object.keys(vars || {}).forEach(function (k) { inventory.hostVars[host][k] = vars[k]; });
    }

    function addChild(inventory, parent, child) {
        var p = group(inventory, parent);
        var c = group(inventory, child);
        if (p.children.indexOf(child) < 0)
            p.children.push(child);
        if (c.parents.indexOf(parent) < 0)
            c.parents.push(parent);
    }

    // key=value words of an INI host line; values may be quoted.
    function iniVars(text) {
        var vars = {};
        var re = /([A-Za-z_][A-Za-z0-9_]*)=("([^"]*)"|'([^']*)'|(\S*))/g;
        var m;
        while ((m = re.exec(text)) !== null)
            vars[m[1]] = m[3] !== undefined ? m[3] : m[4] !== undefined ? m[4] : m[5];
        return vars;
    }

    function readAnsibleINI(file) {
        var ext = extension(file.name);
        if (["", "ini", "cfg", "txt", "hosts", "inventory"].indexOf(ext) < 0 && ext.length <= 4)
            return null;
        var inventory = newInventory();
        var section = { name: "ungrouped", kind: "hosts" };
        var sections = 0;
        var hostLines = 0;
        var all = lines(dropBOM(file.text));
        for (var i = 0; i < all.length; i++) {
            var line = all[i].trim();
            if (line === "" || line[0] === "#" || line[0] === ";")
                continue;
            var header = /^\[([^\]:\s]+)(?::(children|vars|hosts))?\]$/.exec(line);
            if (header) {
                section = { name: header[1], kind: header[2] || "hosts" };
                group(inventory, section.name);
                sections++;
                continue;
            }
            if (section.kind === "vars") {
                var kv = /^([A-Za-z_][A-Za-z0-9_]*)\s*[=:]\s*(.*)$/.exec(line);
                if (!kv)
                    return null;
                group(inventory, section.name).vars[kv[1]] = kv[2].replace(/^(["'])(.*)\1$/, "$2");
                continue;
            }
            var hm = /^([^\s=,"']+)(\s+.*)?$/.exec(line);
            if (!hm)
                return null;
            var rest = hm[2] || "";
            if (rest.trim() !== "" && !/^\s+[A-Za-z_][A-Za-z0-9_]*=/.test(rest))
                return null;
            if (section.kind === "children") {
                addChild(inventory, section.name, hm[1]);
                continue;
            }
            var vars = iniVars(rest);
            expandHostRange(hm[1]).forEach(function (host) { addHost(inventory, section.name, host, vars); });
            hostLines++;
        }
        if (sections === 0 && hostLines === 0)
            return null;
        // A plain list of words with no section and no variable is not taken for an inventory.
        if (sections === 0 && !/ansible_/.test(file.text))
            return null;
        return inventorySessions(inventory, file);
    }

    // A small reader of the YAML that inventories use: block mappings by indentation, block
    // sequences, scalars (plain, quoted), "{}" and "[]", comments.
    function parseYAML(text) {
        var rows = [];
        lines(dropBOM(text)).forEach(function (raw) {
            if (/^\s*(#.*)?$/.test(raw) || /^(---|\.\.\.)\s*$/.test(raw))
                return;
            if (/\t/.test(raw.match(/^\s*/)[0]))
                throw new Error("tab indentation");
            rows.push({ indent: raw.match(/^ */)[0].length, text: stripComment(raw.trim()) });
        });
        var pos = 0;
        function scalar(value) {
            var v = value.trim();
            if (v === "" || v === "~" || v === "null" || v === "Null" || v === "NULL")
                return null;
            if (v === "{}")
                return {};
            if (v === "[]")
                return [];
            var q = /^"((?:[^"\\]|\\.)*)"$/.exec(v);
            if (q)
                return JSON.parse('"' + q[1] + '"');
            var s = /^'((?:[^']|'')*)'$/.exec(v);
            if (s)
                return s[1].replace(/''/g, "'");
            if (/^(true|True|TRUE|yes|Yes)$/.test(v))
                return true;
            if (/^(false|False|FALSE|no|No)$/.test(v))
                return false;
            if (/^-?[0-9]+$/.test(v))
                return parseInt(v, 10);
            if (/^[{\[]/.test(v))
                throw new Error("flow collection");
            return v;
        }
        function block(indent) {
            if (pos >= rows.length || rows[pos].indent < indent)
                return null;
            var here = rows[pos].indent;
            if (rows[pos].text[0] === "-" && /^-(\s|$)/.test(rows[pos].text)) {
                var list = [];
                while (pos < rows.length && rows[pos].indent === here && /^-(\s|$)/.test(rows[pos].text)) {
                    var item = rows[pos].text.slice(1).trim();
                    pos++;
                    if (item === "")
                        list.push(block(here + 1));
                    else if (/^[^"'{\[].*?:(\s|$)/.test(item))
                        throw new Error("mapping in a sequence item");
                    else
                        list.push(scalar(item));
                }
                return list;
            }
            var map = {};
            while (pos < rows.length && rows[pos].indent === here) {
                var m = /^("[^"]*"|'[^']*'|.+?)\s*:(?:\s+(.*)|$)/.exec(rows[pos].text);
                if (!m)
                    throw new Error("not a mapping");
                var key = String(scalar(m[1]));
                pos++;
                if (m[2] !== undefined && m[2].trim() !== "")
                    map[key] = scalar(m[2]);
                else if (pos < rows.length && rows[pos].indent > here)
                    map[key] = block(rows[pos].indent);
                else if (pos < rows.length && rows[pos].indent === here && /^-(\s|$)/.test(rows[pos].text))
                    map[key] = block(here);
                else
                    map[key] = null;
            }
            return map;
        }
        var value = block(0);
        if (pos < rows.length)
            throw new Error("bad indentation");
        return value;
    }

    function stripComment(text) {
        // A "#" after a blank starts a comment, outside quotes.
        var quote = null;
        for (var i = 0; i < text.length; i++) {
            var c = text[i];
            if (quote) {
                if (c === quote)
                    quote = null;
            } else if (c === '"' || c === "'") {
                quote = c;
            } else if (c === "#" && (i === 0 || text[i - 1] === " ")) {
                return text.slice(0, i).trim();
            }
        }
        return text;
    }

    function readAnsibleYAML(file) {
        var ext = extension(file.name);
        if (ext !== "yml" && ext !== "yaml")
            return null;
        var doc;
        try {
            doc = parseYAML(file.text);
        } catch (e) {
            return null;
        }
        if (!doc || typeof doc !== "object" || Array.isArray(doc))
            return null;
        var isGroup = function (g) {
            return g === null || (typeof g === "object" && !Array.isArray(g) && Object.keys(g).every(function (k) {
                return k === "hosts" || k === "children" || k === "vars";
            }));
        };
        var names = Object.keys(doc);
        if (names.length === 0 || !names.every(function (k) { return isGroup(doc[k]); }))
            return null;
        var inventory = newInventory();
        var walk = function (name, g) {
            group(inventory, name);
            if (!g)
                return;
            if (g.vars && typeof g.vars === "object")
                Object.keys(g.vars).forEach(function (k) { inventory.groups[name].vars[k] = g.vars[k]; });
            if (g.hosts && typeof g.hosts === "object") {
                Object.keys(g.hosts).forEach(function (pattern) {
                    var vars = g.hosts[pattern] && typeof g.hosts[pattern] === "object" ? g.hosts[pattern] : {};
                    expandHostRange(pattern).forEach(function (host) { addHost(inventory, name, host, vars); });
                });
            }
            if (g.children && typeof g.children === "object") {
                Object.keys(g.children).forEach(function (child) {
                    addChild(inventory, name, child);
                    walk(child, isGroup(g.children[child]) ? g.children[child] : null);
                });
            }
        };
        names.forEach(function (name) { walk(name, doc[name]); });
        return inventorySessions(inventory, file);
    }

    // The variables a host ends with: "all", then its groups from the outermost in, then its own.
    function effectiveVars(inventory, host) {
        var chain = [];
        var seen = {};
        var visit = function (name) {
            if (has(seen, name))
                return;
            seen[name] = true;
            inventory.groups[name].parents.forEach(visit);
            chain.push(name);
        };
        inventory.order.forEach(function (name) {
            if (inventory.groups[name].hosts.indexOf(host) >= 0)
                visit(name);
        });
        var vars = {};
        var apply = function (from) { Object.keys(from).forEach(function (k) { vars[k] = from[k]; }); };
        if (has(inventory.groups, "all"))
            apply(inventory.groups.all.vars);
        chain.forEach(function (name) {
            if (name !== "all")
                apply(inventory.groups[name].vars);
        });
        apply(inventory.hostVars[host]);
        return vars;
    }

    // The folder of a group: its path of first parents, "all" left out.
    function groupPath(inventory, name) {
        var path = [];
        var seen = {};
        while (name && name !== "all" && !has(seen, name)) {
            seen[name] = true;
            path.unshift(name);
            var parents = inventory.groups[name].parents.filter(function (p) { return p !== "all"; });
            name = parents.length > 0 ? parents[0] : null;
        }
        return path.join("/");
    }

    function inventorySessions(inventory, file) {
        var result = emptyResult();
        result.source = "Ansible inventory";
        inventory.hostOrder.forEach(function (host) {
            var vars = effectiveVars(inventory, host);
            var home = inventory.order.filter(function (name) {
                return inventory.groups[name].hosts.indexOf(host) >= 0;
            })[0];
            var folder = groupPath(inventory, home) || "ungrouped";
            var connection = String(vars.ansible_connection || "").toLowerCase();
            var proto = connection === "telnet" ? "telnet" : "ssh";
            var address = vars.ansible_host !== undefined && vars.ansible_host !== null ? String(vars.ansible_host)
                : vars.ansible_ssh_host !== undefined ? String(vars.ansible_ssh_host) : host;
            var port = portOf(vars.ansible_port !== undefined ? vars.ansible_port : vars.ansible_ssh_port,
                              defaultPorts[proto]);
            var user = vars.ansible_user !== undefined ? vars.ansible_user : vars.ansible_ssh_user;
            if (vars.ansible_password !== undefined || vars.ansible_ssh_pass !== undefined)
                result.needPassword++;
            result.sessions.push(newSession(host, proto, address, port, user === undefined || user === null ? ""
                                                                                              : String(user), folder));
        });
        if (inventory.hostOrder.length === 0)
            result.notes.push(baseName(file.name) + " holds no hosts.");
        return result;
    }

    // The sessions as an INI inventory: a group per folder, connection variables only where they
    // differ from Ansible's defaults.
    function inventoryJSON(sessionsJSON) {
        var sessions = JSON.parse(sessionsJSON);
        if (!Array.isArray(sessions))
            return "";
        var groups = {};
        var order = [];
        var used = {};
        sessions.forEach(function (s) {
            if (!s || typeof s !== "object" || typeof s.host !== "string" || s.host.trim() === "")
                return;
            var folder = typeof s.folder === "string" && s.folder.trim() !== "" ? s.folder : "ungrouped";
            var groupName = folder.replace(/[^A-Za-z0-9_]+/g, "_").replace(/^_+|_+$/g, "") || "ungrouped";
            if (/^[0-9]/.test(groupName))
                groupName = "g_" + groupName;
            var base = String(typeof s.name === "string" && s.name.trim() !== "" ? s.name : s.host).trim()
                .replace(/[\s\[\]=,"'#;]+/g, "_");
            var name = base;
            for (var n = 2; has(used, name); n++)
                name = base + "_" + n;
            used[name] = true;
            var line = name;
            var host = s.host.trim();
            if (host !== name)
                line += " ansible_host=" + host;
            var proto = typeof s.proto === "string" ? s.proto : "ssh";
            var port = typeof s.port === "number" ? s.port : defaultPorts[proto] || 22;
            if (port !== 22)
                line += " ansible_port=" + port;
            if (typeof s.username === "string" && s.username.trim() !== "" && !/\s/.test(s.username.trim()))
                line += " ansible_user=" + s.username.trim();
            if (proto === "telnet")
                line += " ansible_connection=telnet";
            if (!has(groups, groupName)) {
                groups[groupName] = [];
                order.push(groupName);
            }
            groups[groupName].push(line);
        });
        if (order.length === 0)
            return "";
        return order.map(function (g) { return "[" + g + "]\n" + groups[g].join("\n") + "\n"; }).join("\n");
    }

    // ---- NetBox.

    // The name of a nested NetBox object ({ name, display, slug }), or of a plain value.
    function netboxName(value) {
        if (value === null || value === undefined)
            return "";
        if (typeof value !== "object")
            return String(value).trim();
        var name = [value.name, value.display, value.label, value.slug].filter(function (v) {
            return typeof v === "string" && v.trim() !== "";
        })[0];
        return name ? name.trim() : "";
    }

    // The address of an IP object ("10.0.0.1/24") or text, without its prefix length.
    function netboxAddress(value) {
        var text = value && typeof value === "object" ? value.address : value;
        if (typeof text !== "string")
            return "";
        return text.trim().replace(/\/[0-9]{1,3}$/, "");
    }

    // A folder part: a "/" inside a site or role name must not make a folder of its own.
    function folderPart(text) {
        return text.replace(/\//g, "-");
    }

    // records: the JSON text of NetBox's device and virtual-machine objects; optionsJSON: { base,
    // username, activeOnly }. Folders "NetBox/<site>/<role>", a cluster in place of the site for a
    // virtual machine.
    function netboxJSON(recordsJSON, optionsJSON) {
        var records = JSON.parse(recordsJSON);
        var options = JSON.parse(optionsJSON) || {};
        var username = typeof options.username === "string" ? options.username.trim() : "";
        var activeOnly = options.activeOnly !== false;
        var result = emptyResult();
        result.source = "NetBox";
        if (!Array.isArray(records))
            return JSON.stringify(result);
        records.forEach(function (record, index) {
            if (!record || typeof record !== "object" || Array.isArray(record))
                return;
            var name = netboxName(record.name) || netboxName(record.display)
                || (record.id !== undefined ? "NetBox object " + netboxName(record.id) : "NetBox object " + (index + 1));
            var status = record.status;
            var statusValue = String(status && typeof status === "object" ? status.value : status || "").toLowerCase();
            if (activeOnly && status !== undefined && status !== null && statusValue !== "active") {
                var label = netboxName(status && typeof status === "object" ? status.label || status.value : status);
                result.skipped.push({ name: name, reason: "Status " + (label || "unknown") + ", not Active." });
                return;
            }
            var host = netboxAddress(record.primary_ip4) || netboxAddress(record.primary_ip6)
                || netboxAddress(record.primary_ip);
            if (host === "") {
                result.skipped.push({ name: name, reason: "No primary IP address." });
                return;
            }
            var isVM = has(record, "cluster") || (typeof record.url === "string"
                                                   && record.url.indexOf("/virtualization/") >= 0);
            var place = isVM ? netboxName(record.cluster) || netboxName(record.site) : netboxName(record.site);
            var role = netboxName(record.role) || netboxName(record.device_role);
            var folder = ["NetBox"].concat([place, role].filter(function (p) { return p !== ""; }).map(folderPart))
                .join("/");
            result.sessions.push(newSession(name, "ssh", host, 22, username, folder));
        });
        return JSON.stringify(result);
    }

    // ---- PLAY RECAP.

    function recapJSON(text) {
        var all = lines(String(text).replace(/\x1b\[[0-9;?]*[A-Za-z]/g, "").replace(/\x1b\][^\x07]*\x07/g, ""));
        var start = -1;
        for (var i = 0; i < all.length; i++)
            if (/PLAY RECAP/.test(all[i]))
                start = i;
        if (start < 0)
            return "[]";
        var rows = [];
        for (var j = start + 1; j < all.length; j++) {
            var line = all[j].trim();
            var m = /^(\S+)\s*:\s*(.*)$/.exec(line);
            if (!m || !/\bok=\d+/.test(m[2])) {
                if (rows.length > 0 || line !== "")
                    break;
                continue;
            }
            var count = function (key) {
                var c = new RegExp("\\b" + key + "=(\\d+)").exec(m[2]);
                return c ? parseInt(c[1], 10) : 0;
            };
            rows.push({ host: m[1], failed: count("failed"), unreachable: count("unreachable") });
        }
        return JSON.stringify(rows);
    }

    // ---- Other terminal programs. Their files are outside input: every reader takes what it
    // knows and leaves the rest, and saved passwords (encrypted in these files) are only counted.

    var NOT_A_HOST = "No host.";

    function unknownKind(kind) {
        return "Not a protocol Vornhelm knows (" + kind + ").";
    }

    // A whole number from a number or decimal text; null otherwise.
    function numberOf(value) {
        if (typeof value === "number")
            return isFinite(value) ? Math.floor(value) : null;
        var text = String(value === undefined || value === null ? "" : value).trim();
        return /^-?[0-9]{1,10}$/.test(text) ? parseInt(text, 10) : null;
    }

    function validPort(port, fallback) {
        return typeof port === "number" && port >= 1 && port <= 65535 ? port : fallback;
    }

    // "a\b/c" → "a/b/c", empty parts dropped.
    function folderPath(text) {
        return String(text || "").split(/[\\\/]+/).map(function (p) { return p.trim(); })
            .filter(function (p) { return p !== ""; }).join("/");
    }

    // One line for extraOptions: a line break inside could add an option nobody sees.
    function optionLine(keyword, value) {
        return keyword + " " + String(value).replace(/[\r\n]+/g, " ").trim();
    }

    // Adds a found session, or its reason for being skipped. fields: name, proto (ours, or null
    // with kind), host, port, username, folder, and optional serial, identityFile, jumpHost,
    // extraOptions, notes, domain, password (counted only).
    function addFound(result, f) {
        if (!f.proto) {
            result.skipped.push({ name: f.name, reason: unknownKind(f.kind) });
            return;
        }
        var host = String(f.host || "").trim();
        if (host === "" && f.proto !== "serial" && f.proto !== "local") {
            result.skipped.push({ name: f.name, reason: NOT_A_HOST });
            return;
        }
        var session = newSession(f.name, f.proto, host, validPort(f.port, defaultPorts[f.proto]),
                                 String(f.username || "").trim(), f.folder);
        if (f.proto === "serial") {
            session.serial.device = String(f.device || host).trim();
            if (typeof f.baud === "number" && f.baud > 0)
                session.serial.baud = f.baud;
            ["dataBits", "parity", "stopBits", "flow"].forEach(function (key) {
                if (f[key] !== undefined && f[key] !== null)
                    session.serial[key] = f[key];
            });
            if (session.serial.device === "") {
                result.skipped.push({ name: f.name, reason: "No serial line." });
                return;
            }
        }
        if (f.proto === "web" && host !== "") {
            var scheme = f.scheme || "https";
            var port = validPort(f.port, null);
            session.webAddresses = [scheme + "://" + (host.indexOf(":") >= 0 && host[0] !== "[" ? "[" + host + "]" : host)
                                    + (port && port !== (scheme === "http" ? 80 : 443) ? ":" + port : "") + "/"];
        }
        if (f.identityFile) {
            session.identityFile = String(f.identityFile);
            session.auth = "publicKey";
        }
        if (f.jumpHost)
            session.jumpHost = String(f.jumpHost);
        if (f.extraOptions)
            session.extraOptions = f.extraOptions;
        if (f.notes)
            session.notes = String(f.notes);
        if (f.proto === "rdp" && f.domain)
            session.rdp = { domain: String(f.domain), fullScreen: false, width: 1920, height: 1080,
                            redirectClipboard: true, redirectDrives: false, multiMonitor: false };
        if (f.password)
            result.needPassword++;
        result.sessions.push(session);
    }

    function resultFrom(source) {
        var result = emptyResult();
        result.source = source;
        return result;
    }

    // -- PuTTY: the registry export and the session files of ~/.putty/sessions.

    // UTF-8 bytes as text; null when they are not UTF-8.
    function utf8Text(bytes) {
        var out = "";
        for (var i = 0; i < bytes.length;) {
            var b = bytes[i];
            var need = b < 0x80 ? 0 : b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xF0 && b < 0xF5 ? 3 : -1;
            if (need < 0 || i + need >= bytes.length)
                return null;
            var code = need === 0 ? b : b & (0x3F >> need);
            for (var k = 1; k <= need; k++) {
                var c = bytes[i + k];
                if ((c & 0xC0) !== 0x80)
                    return null;
                code = (code << 6) | (c & 0x3F);
            }
            if ((need === 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (need === 3 && (code < 0x10000 || code > 0x10FFFF)))
                return null;
            out += String.fromCodePoint(code);
            i += need + 1;
        }
        return out;
    }

    // PuTTY writes session names with "%XX" for spaces and other characters (bytes of UTF-8, or of
    // the Windows code page, which is then read as Latin-1).
    function puttyName(escaped) {
        var text = String(escaped);
        if (!/%[0-9A-Fa-f]{2}/.test(text))
            return text;
        var bytes = [];
        var plain = true;
        for (var i = 0; i < text.length; i++) {
            var m = /^%([0-9A-Fa-f]{2})$/.exec(text.slice(i, i + 3));
            var c = text.charCodeAt(i);
            if (m) {
                bytes.push(parseInt(m[1], 16));
                i += 2;
            } else if (c < 0x80) {
                bytes.push(c);
            } else {
                plain = false;
                break;
            }
        }
        if (!plain)
            return text;
        var decoded = utf8Text(bytes);
        return decoded !== null ? decoded : bytes.map(function (b) { return String.fromCharCode(b); }).join("");
    }

    var puttyKinds = { ssh: "ssh", telnet: "telnet", raw: "raw", serial: "serial" };

    function puttySession(result, rawName, values) {
        var name = puttyName(rawName);
        if (name === "Default Settings")
            return;
        var kind = String(values.Protocol || "ssh").trim().toLowerCase();
        var proto = has(puttyKinds, kind) ? puttyKinds[kind] : null;
        var host = String(values.HostName || "").trim();
        var username = String(values.UserName || "");
        // "user@host" in the host field.
        var at = host.lastIndexOf("@");
        if (at > 0 && proto !== "serial") {
            if (username === "")
                username = host.slice(0, at);
            host = host.slice(at + 1);
        }
        var found = { name: name, kind: kind, proto: proto, host: host, port: numberOf(values.PortNumber),
                      username: username, folder: "PuTTY" };
        if (proto === "serial") {
            found.device = String(values.SerialLine || "");
            found.baud = numberOf(values.SerialSpeed);
            var bits = numberOf(values.SerialDataBits);
            if (bits >= 5 && bits <= 8)
                found.dataBits = bits;
            var stop = numberOf(values.SerialStopHalfbits);
            if (stop === 2 || stop === 4)
                found.stopBits = stop / 2;
            var parity = numberOf(values.SerialParity);
            if (parity === 0 || parity === 1 || parity === 2)
                found.parity = ["none", "odd", "even"][parity];
            var flow = numberOf(values.SerialFlowControl);
            if (flow === 0 || flow === 1 || flow === 2)
                found.flow = ["none", "xonXoff", "rtsCts"][flow];
        }
        if (values.PublicKeyFile && String(values.PublicKeyFile).trim() !== "")
            found.identityFile = String(values.PublicKeyFile).trim();
        var method = numberOf(values.ProxyMethod);
        var proxyHost = String(values.ProxyHost || "").trim();
        if (method === 5 && String(values.ProxyTelnetCommand || "").trim() !== "") {
            // A program on this computer: kept as written, for the user to judge in the preview.
            found.extraOptions = optionLine("ProxyCommand", values.ProxyTelnetCommand);
        } else if (method === 6 && proxyHost !== "") {
            var proxyPort = numberOf(values.ProxyPort);
            var proxyUser = String(values.ProxyUsername || "").trim();
            found.jumpHost = (proxyUser !== "" ? proxyUser + "@" : "") + proxyHost
                + (proxyPort && proxyPort !== 22 ? ":" + proxyPort : "");
        }
        addFound(result, found);
    }

    // A registry string: "…" with \\ and \" inside.
    function registryValue(raw) {
        var text = raw.trim();
        var s = /^"((?:[^"\\]|\\.)*)"$/.exec(text);
        if (s)
            return s[1].replace(/\\(.)/g, "$1");
        var d = /^dword:([0-9A-Fa-f]{1,8})$/.exec(text);
        if (d)
            return parseInt(d[1], 16);
        return undefined;
    }

    function readPuTTYRegistry(file) {
        var text = dropBOM(file.text);
        if (!/^\s*(Windows Registry Editor Version [0-9.]+|REGEDIT4)\s*(\r|\n|$)/.test(text))
            return null;
        var found = [];
        var current = null;
        lines(text).forEach(function (raw) {
            var line = raw.trim();
            var key = /^\[(-?)(.*)\]$/.exec(line);
            if (key) {
                var m = /\\SimonTatham\\PuTTY\\Sessions\\([^\\]+)$/i.exec(key[2]);
                current = key[1] === "" && m ? { name: m[1], values: {} } : null;
                if (current)
                    found.push(current);
                return;
            }
            var v = current && /^"((?:[^"\\]|\\.)*)"\s*=\s*(.*)$/.exec(line);
            if (v) {
                var value = registryValue(v[2]);
                if (value !== undefined)
                    current.values[v[1].replace(/\\(.)/g, "$1")] = value;
            }
        });
        var result = resultFrom("PuTTY");
        found.forEach(function (s) { puttySession(result, s.name, s.values); });
        if (found.length === 0)
            result.notes.push(baseName(file.name) + " holds no PuTTY sessions.");
        return result;
    }

    // A file of ~/.putty/sessions: "Key=value" lines, named after the escaped session name.
    function readPuTTYSessionFile(file) {
        var values = {};
        var count = 0;
        var all = lines(dropBOM(file.text));
        for (var i = 0; i < all.length; i++) {
            if (all[i] === "")
                continue;
            var m = /^([A-Za-z][A-Za-z0-9]*)=(.*)$/.exec(all[i]);
            if (!m)
                return null;
            values[m[1]] = m[2];
            count++;
        }
        if (count === 0 || !has(values, "HostName") || !has(values, "Protocol"))
            return null;
        var result = resultFrom("PuTTY");
        puttySession(result, baseName(file.name), values);
        return result;
    }

    // -- INI files (MobaXterm): sections of key=value lines, in order.
    function iniSections(text) {
        var sections = [];
        var current = { name: "", entries: [] };
        sections.push(current);
        lines(text).forEach(function (raw) {
            var line = raw.replace(/^\s+/, "");
            if (line === "" || line[0] === ";" || line[0] === "#")
                return;
            var header = /^\[([^\]]*)\]\s*$/.exec(line);
            if (header) {
                current = { name: header[1].trim(), entries: [] };
                sections.push(current);
                return;
            }
            var eq = line.indexOf("=");
            if (eq > 0)
                current.entries.push({ key: line.slice(0, eq).trim(), value: line.slice(eq + 1) });
        });
        return sections;
    }

    // -- MobaXterm: MobaXterm.ini and .mxtsessions. A session is "name= #icon#kind%host%port%user%…#…",
    // in [Bookmarks] sections whose SubRep names their folder ("a\b").

    var mobaKinds = { "0": "ssh", "1": "telnet", "4": "rdp", "5": "vnc", "6": "ftp", "7": "sftp", "8": "serial" };
    var mobaKindNames = { "2": "Rlogin", "3": "XDMCP", "9": "File", "10": "Shell", "11": "Browser", "12": "Mosh",
                          "13": "AWS S3", "14": "WSL" };
    var standardBauds = [110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200, 128000,
                         230400, 256000, 460800, 921600];

    function readMobaXterm(file) {
        var text = dropBOM(file.text);
        if (!/^\s*\[Bookmarks(_[0-9]+)?\]\s*$/im.test(text))
            return null;
        var sections = iniSections(text);
        var saved = {};
        sections.forEach(function (section) {
            if (section.name.toLowerCase() !== "passwords")
                return;
            // "ssh22:user@host=…": only which accounts have one.
            section.entries.forEach(function (e) {
                var colon = e.key.indexOf(":");
                saved[e.key.slice(colon + 1).toLowerCase()] = true;
            });
        });
        var result = resultFrom("MobaXterm");
        sections.forEach(function (section) {
            if (!/^Bookmarks(_[0-9]+)?$/i.test(section.name))
                return;
            var folder = "MobaXterm";
            section.entries.forEach(function (e) {
                if (/^SubRep$/i.test(e.key)) {
                    folder = folderPath(e.value) || "MobaXterm";
                    return;
                }
                if (/^ImgNum$/i.test(e.key))
                    return;
                var parts = e.value.trim().split("#");
                if (parts.length < 3 || parts[0] !== "") {
                    result.skipped.push({ name: e.key, reason: "Not a session line Vornhelm reads." });
                    return;
                }
                var fields = parts[2].split("%");
                var kind = fields[0].trim();
                var proto = has(mobaKinds, kind) ? mobaKinds[kind] : null;
                var field = function (i) {
                    var v = i < fields.length ? fields[i].trim() : "";
                    return v === "<default>" || v === "-1" ? "" : v;
                };
                var found = { name: e.key, kind: has(mobaKindNames, kind) ? mobaKindNames[kind] : "kind " + kind,
                              proto: proto, host: field(1), port: numberOf(field(2)), folder: folder };
                if (proto !== "vnc" && proto !== "serial")
                    found.username = field(3);
                if (proto === "serial") {
                    // The line as "COM3  (description)" or a device path, and a standard speed.
                    found.host = "";
                    for (var i = 1; i < fields.length && i < 12; i++) {
                        var word = fields[i].trim().split(/\s+/)[0];
                        if (!found.device && /^(COM[0-9]+|\/dev\/\S+)$/i.test(word))
                            found.device = word;
                        var n = numberOf(fields[i]);
                        if (!found.baud && standardBauds.indexOf(n) >= 0)
                            found.baud = n;
                    }
                }
                found.password = found.username && has(saved, (found.username + "@" + found.host).toLowerCase());
                addFound(result, found);
            });
        });
        return result;
    }

    // -- XML: a small reader of elements, attributes and text (no DTDs), iterative so that deep
    // nesting cannot exhaust the stack. Gives the root element, or null.

    function xmlText(text) {
        return text.replace(/&(#x[0-9A-Fa-f]{1,6}|#[0-9]{1,7}|amp|lt|gt|quot|apos);/g, function (all, entity) {
            switch (entity) {
            case "amp": return "&";
            case "lt": return "<";
            case "gt": return ">";
            case "quot": return '"';
            case "apos": return "'";
            }
            var code = entity[1] === "x" ? parseInt(entity.slice(2), 16) : parseInt(entity.slice(1), 10);
            return code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) ? String.fromCodePoint(code) : "";
        });
    }

    function parseXML(text) {
        var root = { name: "", attrs: {}, children: [], text: "" };
        var stack = [root];
        var i = 0;
        var n = text.length;
        var tag = /<([A-Za-z_][\w:.\-]*)((?:\s+[A-Za-z_][\w:.\-]*\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*(\/?)>/y;
        var attr = /([A-Za-z_][\w:.\-]*)\s*=\s*(?:"([^"]*)"|'([^']*)')/g;
        while (i < n) {
            var lt = text.indexOf("<", i);
            if (lt < 0) {
                stack[stack.length - 1].text += xmlText(text.slice(i));
                break;
            }
            stack[stack.length - 1].text += xmlText(text.slice(i, lt));
            if (text.startsWith("<!--", lt)) {
                var endComment = text.indexOf("-->", lt + 4);
                if (endComment < 0)
                    return null;
                i = endComment + 3;
            } else if (text.startsWith("<![CDATA[", lt)) {
                var endData = text.indexOf("]]>", lt + 9);
                if (endData < 0)
                    return null;
                stack[stack.length - 1].text += text.slice(lt + 9, endData);
                i = endData + 3;
            } else if (text[lt + 1] === "?" || text[lt + 1] === "!") {
                var endDecl = text.indexOf(">", lt);
                if (endDecl < 0)
                    return null;
                i = endDecl + 1;
            } else if (text[lt + 1] === "/") {
                var close = /^<\/([A-Za-z_][\w:.\-]*)\s*>/.exec(text.slice(lt, lt + 300));
                if (!close || stack.length < 2 || stack[stack.length - 1].name !== close[1])
                    return null;
                stack.pop();
                i = lt + close[0].length;
            } else {
                tag.lastIndex = lt;
                var m = tag.exec(text);
                if (!m)
                    return null;
                var element = { name: m[1], attrs: {}, children: [], text: "" };
                var a;
                attr.lastIndex = 0;
                while ((a = attr.exec(m[2])) !== null)
                    element.attrs[a[1]] = xmlText(a[2] !== undefined ? a[2] : a[3]);
                stack[stack.length - 1].children.push(element);
                if (m[3] !== "/")
                    stack.push(element);
                i = tag.lastIndex;
            }
        }
        if (stack.length !== 1)
            return null;
        var elements = root.children;
        return elements.length === 1 ? elements[0] : null;
    }

    // The name without its namespace prefix.
    function localName(element) {
        var colon = element.name.indexOf(":");
        return colon >= 0 ? element.name.slice(colon + 1) : element.name;
    }

    // -- mRemoteNG: confCons.xml (containers are folders) and its CSV export.

    var mremoteKinds = { ssh1: "ssh", ssh2: "ssh", telnet: "telnet", raw: "raw", rdp: "rdp", vnc: "vnc",
                         http: "web", https: "web" };

    function mremoteFound(name, kind, host, port, username, domain, password, notes, folder) {
        var k = String(kind || "").trim();
        var proto = has(mremoteKinds, k.toLowerCase()) ? mremoteKinds[k.toLowerCase()] : null;
        return { name: name, kind: k || "none", proto: proto, host: host, port: numberOf(port), username: username,
                 domain: domain, password: String(password || "") !== "", notes: notes, folder: folder || "mRemoteNG",
                 scheme: k.toLowerCase() === "http" ? "http" : "https" };
    }

    function readMRemoteNGXML(file) {
        if (extension(file.name) !== "xml" && !/<\w*:?Connections[\s>]/.test(file.text.slice(0, 2000)))
            return null;
        var root;
        try {
            root = parseXML(dropBOM(file.text));
        } catch (e) {
            return null;
        }
        if (!root || localName(root) !== "Connections")
            return null;
        var result = resultFrom("mRemoteNG");
        if (/^true$/i.test(root.attrs.FullFileEncryption || "")) {
            result.notes.push("This mRemoteNG file is encrypted: export it without full-file encryption.");
            return result;
        }
        var pending = root.children.map(function (c) { return { element: c, folder: [] }; });
        while (pending.length > 0) {
            var item = pending.shift();
            var node = item.element;
            if (localName(node) !== "Node")
                continue;
            var name = node.attrs.Name || "?";
            if (/^container$/i.test(node.attrs.Type || "")) {
                var inner = item.folder.concat([name.replace(/\//g, "-")]);
                pending = node.children.map(function (c) { return { element: c, folder: inner }; }).concat(pending);
                continue;
            }
            addFound(result, mremoteFound(name, node.attrs.Protocol, node.attrs.Hostname, node.attrs.Port,
                                          node.attrs.Username, node.attrs.Domain, node.attrs.Password,
                                          node.attrs.Descr, item.folder.join("/")));
        }
        return result;
    }

    function csvTable(text, delimiter) {
        var rows = csvRows(text, delimiter);
        if (rows.length === 0)
            return null;
        var index = {};
        rows[0].forEach(function (cell, i) {
            var key = String(cell).trim().toLowerCase();
            if (!has(index, key))
                index[key] = i;
        });
        return {
            rows: rows.slice(1).filter(function (row) {
                return !row.every(function (c) { return String(c).trim() === ""; });
            }),
            has: function (key) { return has(index, key); },
            cell: function (row, key) {
                return has(index, key) && index[key] < row.length ? String(row[index[key]]).trim() : "";
            }
        };
    }

    function readMRemoteNGCSV(file) {
        var text = dropBOM(file.text);
        var first = lines(text)[0] || "";
        if (!/(^|;)Hostname(;|$)/.test(first) || !/(^|;)Protocol(;|$)/.test(first)
            || !/(^|;)(PuttySession|NodeType|ConnectToConsole|RenderingEngine)(;|$)/.test(first))
            return null;
        var table = csvTable(text, ";");
        if (!table)
            return null;
        var result = resultFrom("mRemoteNG");
        // Newer exports name each row's container by id; older ones give the folder path.
        var containers = {};
        table.rows.forEach(function (row) {
            if (/^container$/i.test(table.cell(row, "nodetype")))
                containers[table.cell(row, "id")] = { name: table.cell(row, "name"), parent: table.cell(row, "parent") };
        });
        var pathOf = function (id) {
            var parts = [];
            var seen = {};
            while (id !== "" && has(containers, id) && !has(seen, id)) {
                seen[id] = true;
                parts.unshift(containers[id].name.replace(/\//g, "-"));
                id = containers[id].parent;
            }
            return parts.join("/");
        };
        table.rows.forEach(function (row) {
            if (/^container$/i.test(table.cell(row, "nodetype")))
                return;
            var folder = table.has("parent") ? pathOf(table.cell(row, "parent")) : folderPath(table.cell(row, "folder"));
            addFound(result, mremoteFound(table.cell(row, "name") || table.cell(row, "hostname"),
                                          table.cell(row, "protocol"), table.cell(row, "hostname"),
                                          table.cell(row, "port"), table.cell(row, "username"),
                                          table.cell(row, "domain"), table.cell(row, "password"),
                                          table.cell(row, "description"), folder));
        });
        return result;
    }

    // -- SecureCRT: the Config folder's Sessions/**/*.ini (S:"Key"=text, D:"Key"=hex) and the XML
    // export (<key name> folders holding <string>/<dword> values).

    var secureCRTKinds = { ssh2: "ssh", ssh1: "ssh", telnet: "telnet", raw: "raw", serial: "serial",
                           "local shell": "local" };

    function secureCRTFound(name, values, folder) {
        var kind = String(values["Protocol Name"] || "SSH2").trim();
        var lower = kind.toLowerCase();
        var proto = has(secureCRTKinds, lower) ? secureCRTKinds[lower] : null;
        var port = lower === "ssh2" ? values["[SSH2] Port"] : lower === "ssh1" ? values["[SSH1] Port"] : values.Port;
        var found = { name: name, kind: kind, proto: proto, host: values.Hostname, port: port,
                      username: values.Username, folder: folder || "SecureCRT",
                      password: String(values["Password V2"] || values.Password || "").trim() !== "" };
        if (proto === "serial") {
            found.device = String(values["Com Port"] || "").trim();
            found.baud = values["Baud Rate"];
        }
        return found;
    }

    function readSecureCRTIni(file) {
        var all = lines(dropBOM(file.text));
        var values = {};
        var typed = 0;
        var firstSeen = false;
        for (var i = 0; i < all.length; i++) {
            var line = all[i];
            if (line.trim() === "")
                continue;
            var m = /^([SDBZ]):"([^"]*)"=(.*)$/.exec(line);
            if (!firstSeen && !m)
                return null;
            firstSeen = true;
            if (!m)
                continue; // the value lines of a B: or Z: entry
            typed++;
            if (m[1] === "S")
                values[m[2]] = m[3];
            else if (m[1] === "D" && /^[0-9A-Fa-f]{1,8}$/.test(m[3].trim()))
                values[m[2]] = parseInt(m[3].trim(), 16);
        }
        if (typed === 0)
            return null;
        var result = resultFrom("SecureCRT");
        var base = baseName(file.name);
        // Folder settings, the default session and the other settings files hold no session.
        if (/^(__FolderData__|Default)\.ini$/i.test(base) || (!has(values, "Hostname") && !has(values, "Protocol Name")))
            return result;
        var parts = String(file.name).split("/");
        parts.pop();
        var at = -1;
        for (var p = 0; p < parts.length; p++)
            if (parts[p].toLowerCase() === "sessions")
                at = p;
        var folder = (at >= 0 ? parts.slice(at + 1) : parts).join("/");
        addFound(result, secureCRTFound(base.replace(/\.ini$/i, ""), values, folder));
        return result;
    }

    function readSecureCRTXML(file) {
        if (!/<VanDyke[\s>]/.test(file.text.slice(0, 2000)))
            return null;
        var root;
        try {
            root = parseXML(dropBOM(file.text));
        } catch (e) {
            return null;
        }
        if (!root || root.name !== "VanDyke")
            return null;
        var result = resultFrom("SecureCRT");
        var sessions = root.children.filter(function (c) { return c.name === "key" && c.attrs.name === "Sessions"; })[0];
        if (!sessions)
            return result;
        var pending = sessions.children.map(function (c) { return { element: c, folder: [] }; });
        while (pending.length > 0) {
            var item = pending.shift();
            var key = item.element;
            if (key.name !== "key")
                continue;
            var name = key.attrs.name || "?";
            var values = {};
            key.children.forEach(function (c) {
                if (c.name === "string")
                    values[c.attrs.name] = c.text;
                else if (c.name === "dword")
                    values[c.attrs.name] = numberOf(c.text);
            });
            if (has(values, "Hostname") || has(values, "Protocol Name")) {
                if (!(item.folder.length === 0 && name === "Default"))
                    addFound(result, secureCRTFound(name, values, item.folder.join("/")));
                continue;
            }
            if (name === "__FolderData__")
                continue;
            var inner = item.folder.concat([name.replace(/\//g, "-")]);
            pending = key.children.map(function (c) { return { element: c, folder: inner }; }).concat(pending);
        }
        return result;
    }

    // -- Termius: its CSV export (Groups, Label, Tags, Hostname/IP, Protocol, Port…). Its SSH config
    // export is read as SSH config.

    var termiusKinds = { ssh: "ssh", telnet: "telnet", sftp: "sftp" };

    function readTermiusCSV(file) {
        var text = dropBOM(file.text);
        var first = (lines(text)[0] || "").toLowerCase();
        if (first.indexOf("hostname/ip") < 0 && !(/(^|,)label(,|$)/.test(first) && /(^|,)groups(,|$)/.test(first)))
            return null;
        var table = csvTable(text, ",");
        if (!table)
            return null;
        var result = resultFrom("Termius");
        table.rows.forEach(function (row) {
            var host = table.cell(row, "hostname/ip") || table.cell(row, "hostname") || table.cell(row, "address");
            var kind = table.cell(row, "protocol") || "ssh";
            var proto = has(termiusKinds, kind.toLowerCase()) ? termiusKinds[kind.toLowerCase()] : null;
            addFound(result, { name: table.cell(row, "label") || host, kind: kind, proto: proto, host: host,
                               port: numberOf(table.cell(row, "port")), username: table.cell(row, "username"),
                               folder: folderPath(table.cell(row, "groups")) || "Termius",
                               password: table.cell(row, "password") !== "" });
        });
        return result;
    }

    // ---- The file list.

    // In the order tried: the first reader that takes a file wins.
    var readers = [readBackup, readPuTTYRegistry, readMobaXterm, readMRemoteNGXML, readSecureCRTXML, readSecureCRTIni,
                   readPuTTYSessionFile, readSSHConfig, readAnsibleYAML, readMRemoteNGCSV, readTermiusCSV, readCSV,
                   readAnsibleINI];

    function merge(into, part) {
        ["sessions", "bars", "commands", "skipped", "notes", "cheatSheets"].forEach(function (key) {
            if (Array.isArray(part[key]))
                Array.prototype.push.apply(into[key], part[key]);
        });
        if (typeof part.needPassword === "number")
            into.needPassword += part.needPassword;
    }

    // filesJSON: the JSON text of [{ name, text }], one per gathered file.
    function parseJSON(filesJSON) {
        var files = JSON.parse(filesJSON);
        var result = emptyResult();
        var sources = [];
        files.forEach(function (file) {
            var name = String(file && file.name);
            var text = file && typeof file.text === "string" ? file.text : "";
            var part = null;
            for (var i = 0; i < readers.length && !part; i++) {
                try {
                    part = readers[i]({ name: name, text: text });
                } catch (e) {
                    part = null;
                }
            }
            if (!part) {
                result.skipped.push({ name: name, reason: NOT_READ });
                return;
            }
            merge(result, part);
            sources.push(part.source);
        });
        result.source = sources.length > 0 && sources.every(function (s) { return s === sources[0]; }) ? sources[0] : "";
        return JSON.stringify(result);
    }

    return { parseJSON: parseJSON, netboxJSON: netboxJSON, backupJSON: backupJSON, recapJSON: recapJSON, inventoryJSON: inventoryJSON };
})();

// Under node, for the benchmark that runs the same script there.
if (typeof module !== "undefined")
    module.exports = VornhelmImport;
