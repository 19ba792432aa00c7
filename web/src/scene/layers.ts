// The split of the picture into images and live layers, as the page uses it.
// Finding the split compares every still piece with the moving ones and takes
// seconds, so it is worked out when the page is built (scripts/still-layers.ts
// writes layers.json) and only looked up when the page loads; a test keeps the
// stored split equal to the one the scene gives.
import type { Scene } from "./scene";
import { boxOf, isImageLayer, LAYERS, layersOf, pieces, type Box, type Context, type Part } from "./still";
import type { SceneNode } from "./nodes";

export interface StoredLayers {
  /** One digit per piece: its layer. */
  layers: string;
  /** The box each image layer's pieces cover, by layer; null for live layers. */
  boxes: (Box | null)[];
}

export function sceneParts(scene: Scene): Part[] {
  const { floor, hall, line, light } = scene.layers;
  return [
    { nodes: floor, drawnOnce: true },
    { nodes: hall, drawnOnce: true },
    { nodes: line, drawnOnce: false },
    { nodes: light, drawnOnce: true },
  ];
}

export const sceneContext = (scene: Scene): Context => ({ tracks: new Map(scene.tracks.map((t) => [t.name, t])), symbols: scene.defs.symbols });

/** Works out the split (slow: for the build and its test). */
export function computeLayers(scene: Scene): StoredLayers {
  const parts = sceneParts(scene);
  const ctx = sceneContext(scene);
  const layers = layersOf(parts, ctx);
  const all = parts.flatMap((p) => pieces(p.nodes));
  const box = (l: number) => boxOf(all.filter((_, i) => layers[i] === l), ctx)?.map((v) => Math.round(v * 10) / 10) as Box | undefined;
  const boxes = Array.from({ length: LAYERS }, (_, l) => (isImageLayer(l) ? (box(l) ?? null) : null));
  return { layers: layers.join(""), boxes };
}

export interface Layer {
  /** Its place in the stored split, bottom to top. */
  index: number;
  /** Drawn once as an image (with the box its pieces cover), or live. */
  image: Box | null;
  nodes: SceneNode[];
}

/**
 * The picture's layers from the stored split. Should the stored split not fit
 * the scene (it is checked by a test, so only a build that skipped it), the
 * whole picture stays live in one layer: slower, but it looks the same.
 */
export function sceneLayers(scene: Scene, stored: StoredLayers): Layer[] {
  const all = sceneParts(scene).flatMap((p) => pieces(p.nodes));
  if (stored.layers.length !== all.length) return [{ index: 0, image: null, nodes: all }];
  return stored.boxes
    .map((box, l) => ({ index: l, image: box, nodes: all.filter((_, i) => stored.layers[i] === String(l)) }))
    .filter((layer) => layer.nodes.length > 0);
}
