// Writes src/scene/layers.json: which pieces of the picture are drawn once as
// images and which stay live (see src/scene/still.ts). Run after changing the
// scene: npm run still-layers
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { computeLayers } from "../src/scene/layers";
import { buildScene } from "../src/scene/scene";

const out = fileURLToPath(new URL("../src/scene/layers.json", import.meta.url));
writeFileSync(out, JSON.stringify(computeLayers(buildScene())) + "\n");
console.log(`wrote ${out}`);
