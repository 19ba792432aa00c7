import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vite";
import { contentPolicy } from "./tools/content-policy";
import { shellAssets } from "./tools/shell-assets";

const root = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root,
  plugins: [tailwindcss(), shellAssets(root), contentPolicy()],
  build: {
    // The shell embeds this folder at the top of the repository.
    outDir: fileURLToPath(new URL("../dist-shell", import.meta.url)),
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    // Terser packs the script about 4 % smaller than esbuild after Brotli.
    minify: "terser",
    terserOptions: { module: true, compress: { passes: 2 } },
    modulePreload: { polyfill: false },
    rollupOptions: { input: fileURLToPath(new URL("public.html", import.meta.url)) },
  },
});
