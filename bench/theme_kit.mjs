// The theme kit under node, as the floor for bench_theme_kit: node theme_kit.mjs KIT THEME_JSON
// [SERIES_JSON] prints the milliseconds per call of resolveJSON, presetsJSON and warningsJSON over
// 1,000 warm calls each, measured in-process; SERIES_JSON names arrays of theme texts that
// resolveJSON takes in turn, each timed the same way under its own name.
import { readFileSync } from "node:fs";
import vm from "node:vm";

const [kitPath, themePath, seriesPath] = process.argv.slice(2);
const context = vm.createContext({});
vm.runInContext(readFileSync(kitPath, "utf8"), context);
const kit = vm.runInContext("VornhelmThemeKit", context);
const theme = readFileSync(themePath, "utf8");
const calls = {
    resolveJSON: () => kit.resolveJSON(theme),
    presetsJSON: () => kit.presetsJSON(),
    warningsJSON: () => kit.warningsJSON(theme),
};
if (seriesPath) {
    for (const [name, texts] of Object.entries(JSON.parse(readFileSync(seriesPath, "utf8")))) {
        let next = 0;
        calls[name] = () => kit.resolveJSON(texts[next++ % texts.length]);
    }
}
const out = {};
for (const [name, call] of Object.entries(calls)) {
    for (let i = 0; i < 200; i++)
        call();
    const start = process.hrtime.bigint();
    for (let i = 0; i < 1000; i++)
        call();
    out[name] = Number(process.hrtime.bigint() - start) / 1e6 / 1000;
}
console.log(JSON.stringify(out));
