// Prints what the production-line picture costs: the Brotli-compressed size
// it adds to the page's script (and of its code alone, Preact and the
// catalogue left out) against its 25 KB share of the page's budget, and the time to
// build the scene (description, thinning, keyframe rules) on a cold start,
// in fresh Node processes. A report, not a test: it exits 0 whatever the
// figures, and 1 only when the picture cannot be bundled.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { cpus, loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { build, loadConfigFromFile } from "vite";

const SIZE_BUDGET = 25 * 1024;
const TIME_BUDGET_MS = 30;
const RUNS = 7;
const root = fileURLToPath(new URL("..", import.meta.url));

async function bundle(entry, external) {
  const out = await build({
    configFile: false,
    root,
    logLevel: "silent",
    build: {
      write: false,
      minify: true,
      target: "es2022",
      lib: { entry: join(root, entry), formats: ["es"], fileName: "scene" },
      rollupOptions: { external },
    },
  });
  const chunks = (Array.isArray(out) ? out : [out]).flatMap((o) => o.output).filter((c) => c.type === "chunk");
  return chunks.map((c) => c.code).join("\n");
}

const brotli = (text) =>
  brotliCompressSync(Buffer.from(text), { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: text.length } }).length;
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

let picture;
let builder;
try {
  picture = await bundle("src/scene/index.tsx", (id) => /^preact/.test(id) || /[\\/]i18n(\/index)?(\.ts)?$/.test(id) || id === "../i18n");
  builder = await bundle("src/scene/scene.ts", (id) => /^preact/.test(id));
} catch (e) {
  console.error(`scene report: the picture could not be bundled: ${e.message}`);
  process.exit(1);
}

/**
 * What the picture adds to the page's script: the page built as it ships,
 * and built again with the picture replaced by an empty component.
 */
async function pageShare() {
  const { config } = await loadConfigFromFile({ command: "build", mode: "production" }, join(root, "vite.config.ts"), root);
  const stubDir = mkdtempSync(join(tmpdir(), "scene-stub-"));
  const stub = join(stubDir, "index.tsx");
  writeFileSync(stub, "export function ProductionLine() { return null; }\n");
  const withoutPicture = {
    name: "scene-report-stub",
    enforce: "pre",
    resolveId: (id, importer) => (id === "../scene" && importer?.endsWith("PicturePanel.tsx") ? stub : null),
  };
  const script = async (plugins) => {
    const out = await build({ ...config, configFile: false, logLevel: "silent", plugins, build: { ...config.build, write: false, emptyOutDir: false } });
    const chunks = (Array.isArray(out) ? out : [out]).flatMap((o) => o.output);
    return brotli(chunks.filter((c) => c.type === "chunk").map((c) => c.code).join("\n"));
  };
  try {
    const full = await script(config.plugins);
    const bare = await script([withoutPicture, ...config.plugins]);
    return { full, bare };
  } finally {
    rmSync(stubDir, { recursive: true, force: true });
  }
}

const packed = brotli(picture);
console.log("scene report:");
console.log(`  picture code alone: ${picture.length} B minified -> ${packed} B Brotli (${kb(packed)})`);
try {
  const { full, bare } = await pageShare();
  const share = full - bare;
  console.log(`  page script: ${full} B Brotli with the picture, ${bare} B without: the picture adds ${share} B (${kb(share)}), ${share <= SIZE_BUDGET ? "within" : "OVER"} its ${kb(SIZE_BUDGET)} share`);
} catch (e) {
  console.log(`  page script: not measured (${e.message})`);
}

// Each run is a fresh process: the first build there is what a page load pays.
const dir = mkdtempSync(join(tmpdir(), "scene-report-"));
try {
  writeFileSync(join(dir, "scene.mjs"), builder);
  const file = join(dir, "bench.mjs");
  writeFileSync(
    file,
    `import { buildScene } from "./scene.mjs";
const c0 = process.cpuUsage();
const t0 = performance.now();
buildScene();
const cold = performance.now() - t0;
const c1 = process.cpuUsage(c0);
const warm = [];
for (let i = 0; i < 5; i++) { const t = performance.now(); buildScene(); warm.push(performance.now() - t); }
console.log(JSON.stringify({ cold, cpu: (c1.user + c1.system) / 1000, warm: Math.min(...warm) }));
`,
  );
  const runs = Array.from({ length: RUNS }, () => JSON.parse(execFileSync(process.execPath, [file], { encoding: "utf8" })));
  const mid = (values) => values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const wall = mid(runs.map((r) => r.cold));
  const cpu = mid(runs.map((r) => r.cpu));
  const warm = Math.min(...runs.map((r) => r.warm));
  // On a busy machine the wall-clock time grows with the load; the CPU time
  // (all of the process's threads, the collector's included) does much less.
  const [load] = loadavg();
  console.log(`  scene build, cold start (median of ${RUNS} fresh processes): ${wall.toFixed(1)} ms wall, ${cpu.toFixed(1)} ms CPU, ${wall <= TIME_BUDGET_MS ? "within" : "OVER"} ${TIME_BUDGET_MS} ms; warm: ${warm.toFixed(1)} ms; load average ${load.toFixed(1)} on ${cpus().length} cores`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
