// The whole picture: its four layers, shared definitions and animation
// tracks, built once when the script loads.
import type { SceneDefs } from "./defs";
import { proj, type P2, type P3 } from "./geom";
import { floorLayer } from "./floor";
import { hallLayer } from "./hall";
import { thinPolygon } from "./hull";
import { keyframesCss, type Track } from "./keyframes";
import { HALL } from "./layout";
import { lightLayer } from "./light";
import { bladeClip, productionLine } from "./machines";
import { walk, type SceneNode } from "./nodes";
import { people, screenClip } from "./people";
import { disc, url } from "./shapes";
import { Tracks } from "./timeline";

export interface Layers {
  floor: SceneNode[];
  hall: SceneNode[];
  line: SceneNode[];
  light: SceneNode[];
}

export interface Scene {
  layers: Layers;
  defs: SceneDefs;
  tracks: Track[];
}

/** The inside of the hall as seen: floor and the walls' inner faces. */
function hallClip(): P2[] {
  const { x0, x1, y0, y1, height: h } = HALL;
  const p: P3[] = [[x0, y1, 0], [x0, y1, h], [x0, y0, h], [x1, y0, h], [x1, y0, 0], [x1, y1, 0]];
  return p.map(proj);
}

/** Builds the scene description, unthinned. */
export function describeScene(): Scene {
  const T = new Tracks();
  const line = productionLine(T);
  const folk = people(T);
  const floor = floorLayer(T, [...line.shadows, ...folk.shadows]);
  const light = lightLayer(T);
  const hole = disc([0, 0, 0], "z", 6, url("hole"), 24);
  return {
    layers: {
      floor,
      hall: hallLayer(),
      line: [...folk.back, ...line.back, ...line.batches, ...line.front, ...folk.middle, ...folk.front],
      light,
    },
    defs: {
      clips: { "clip-hall": hallClip(), "clip-blade": bladeClip(), "clip-screen": screenClip() },
      symbols: { "sym-hole": [hole], "sym-mote": [disc([0, 0, 0], "y", 3.2, url("mote"), 24)] },
    },
    tracks: [...T.all.values()],
  };
}

/** Thins every polygon of the layers and symbols once, in place; returns how many points went. */
export function thinScene(scene: Scene): number {
  let removed = 0;
  const thin = (n: SceneNode) => {
    if (n.k !== "p") return;
    const before = n.pts.length;
    const after = thinPolygon(n.pts);
    if (after.length !== before) n.pts = after;
    removed += before - after.length;
  };
  const { floor, hall, line, light } = scene.layers;
  for (const nodes of [floor, hall, line, light, ...Object.values(scene.defs.symbols)]) walk(nodes, thin);
  return removed;
}

/** The scene as drawn: described, thinned, and its keyframe rules. */
export function buildScene(): Scene & { css: string } {
  const scene = describeScene();
  thinScene(scene);
  return { ...scene, css: keyframesCss(scene.tracks) };
}
