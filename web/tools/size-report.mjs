// Prints the Brotli-compressed size of the built page's script and style
// sheet (fonts and icons excluded) against the page's budget. A report, not
// a test: it exits 0 whatever the sizes, and 1 only when the build is missing.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

// The page itself may spend 45 KB; the production-line picture has 25 KB of its own on top.
const PAGE_BUDGET = 45 * 1024;
const PICTURE_BUDGET = 25 * 1024;
const BUDGET = PAGE_BUDGET + PICTURE_BUDGET;
const dist = fileURLToPath(new URL("../../dist-shell", import.meta.url));

let html;
try {
  html = readFileSync(join(dist, "public.html"), "utf8");
} catch {
  console.error(`size report: ${dist}/public.html is missing; build the page first`);
  process.exit(1);
}

const files = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
const brotli = (bytes) =>
  brotliCompressSync(bytes, {
    params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length },
  }).length;

const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
let total = 0;
console.log("size report (Brotli, quality 11):");
for (const file of files) {
  const bytes = readFileSync(join(dist, file));
  const packed = brotli(bytes);
  total += packed;
  console.log(`  ${file.padEnd(34)} ${String(bytes.length).padStart(8)} B -> ${String(packed).padStart(7)} B (${kb(packed)})`);
}
const verdict = total <= BUDGET ? "within" : "OVER";
console.log(
  `  script + style sheet: ${total} B (${kb(total)}), ${verdict} the budget of ${kb(BUDGET)} ` +
    `(${kb(PAGE_BUDGET)} for the page + ${kb(PICTURE_BUDGET)} for the picture; scripts/scene-report.mjs splits them)`,
);
