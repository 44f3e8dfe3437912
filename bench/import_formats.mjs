// The importer script under node, as the floor for bench_import_formats: node import_formats.mjs
// IMPORTERS_JS LOCATION… gathers the chosen files and folders as Vornhelm's import does (folders
// walked, names from the chosen folder's parent, the same extensions, links left alone), hands
// the list to parseJSON and prints the number of sessions found.
import { lstatSync, readdirSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";
import vm from "node:vm";

const [scriptPath, ...locations] = process.argv.slice(2);
const context = vm.createContext({});
vm.runInContext(readFileSync(scriptPath, "utf8"), context);
const importer = vm.runInContext("VornhelmImport", context);

const extensions = new Set(["ini", "xml", "csv", "reg", "mxtsessions", "json", "txt", "vornhelm", "yml", "yaml", ""]);
const decoder = new TextDecoder("utf-8", { fatal: true });
function text(path) {
    const bytes = readFileSync(path);
    if (bytes[0] === 0xff && bytes[1] === 0xfe)
        return new TextDecoder("utf-16le").decode(bytes.subarray(2));
    let t;
    try {
        t = decoder.decode(bytes);
    } catch {
        t = new TextDecoder("latin1").decode(bytes);
    }
    return t.charCodeAt(0) === 0xfeff ? t.slice(1) : t;
}
function extension(name) {
    const dot = name.lastIndexOf(".");
    return dot > 0 ? name.slice(dot + 1).toLowerCase() : "";
}
const files = [];
function walk(folder, prefix) {
    for (const entry of readdirSync(folder).sort()) {
        const path = join(folder, entry);
        const info = lstatSync(path);
        if (info.isSymbolicLink())
            continue;
        if (info.isDirectory())
            walk(path, prefix + entry + "/");
        else if (info.isFile() && extensions.has(extension(entry)))
            files.push({ name: prefix + entry, text: text(path) });
    }
}
for (const location of locations) {
    if (lstatSync(location).isDirectory())
        walk(location, basename(location) + "/");
    else
        files.push({ name: basename(location), text: text(location) });
}
const result = JSON.parse(importer.parseJSON(JSON.stringify(files)));
console.log(result.sessions.length);
