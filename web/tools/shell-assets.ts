// Vite plugin: the files that the page names by fixed paths ("/brand-mark.svg",
// "/app-icon.png", "/fonts/...", "/picture/...") are written into a generated public folder,
// which Vite serves in development and copies into the build output as is.
import { mkdirSync, copyFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import type { Plugin } from "vite";
import { brandMarkSvg } from "../src/brand";
import { pictureFiles } from "../src/scene/drawn";
import { brandMarkPng } from "./raster-mark";

/** Output name under "/fonts/" → the npm font file it is copied from. */
const FONT_FILES: Record<string, string> = {
  "dm-sans-latin.woff2": "@fontsource-variable/dm-sans/files/dm-sans-latin-standard-normal.woff2",
  "dm-sans-latin-ext.woff2": "@fontsource-variable/dm-sans/files/dm-sans-latin-ext-standard-normal.woff2",
  "dm-sans-italic-latin.woff2": "@fontsource-variable/dm-sans/files/dm-sans-latin-standard-italic.woff2",
  "dm-sans-italic-latin-ext.woff2": "@fontsource-variable/dm-sans/files/dm-sans-latin-ext-standard-italic.woff2",
  "dm-mono-400-latin.woff2": "@fontsource/dm-mono/files/dm-mono-latin-400-normal.woff2",
  "dm-mono-400-latin-ext.woff2": "@fontsource/dm-mono/files/dm-mono-latin-ext-400-normal.woff2",
  "dm-mono-500-latin.woff2": "@fontsource/dm-mono/files/dm-mono-latin-500-normal.woff2",
  "dm-mono-500-latin-ext.woff2": "@fontsource/dm-mono/files/dm-mono-latin-ext-500-normal.woff2",
};

export function shellAssets(root: string): Plugin {
  const dir = join(root, "node_modules", ".shell-public");
  return {
    name: "dorvex-shell-assets",
    config() {
      const require = createRequire(join(root, "package.json"));
      mkdirSync(join(dir, "fonts"), { recursive: true });
      for (const [name, source] of Object.entries(FONT_FILES)) {
        copyFileSync(require.resolve(source), join(dir, "fonts", name));
      }
      writeFileSync(join(dir, "brand-mark.svg"), brandMarkSvg());
      writeFileSync(join(dir, "app-icon.png"), brandMarkPng());
      // The production-line picture, written out once here so that the page only loads it.
      mkdirSync(join(dir, "picture"), { recursive: true });
      for (const [name, text] of Object.entries(pictureFiles())) writeFileSync(join(dir, name), text);
      return { publicDir: dir };
    },
  };
}
