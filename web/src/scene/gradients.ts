// The picture's further named gradients (besides the materials'): light
// pools and cones, windows and shafts, glows, screens, people and props.
import type { Gradient, Stop } from "./materials";

const warm = "#ffc98a";
const cool = "#a9c8ff";

const lin = (id: string, stops: Stop[], v?: readonly [number, number, number, number]): Gradient => (v ? { id, stops, lin: v } : { id, stops });
const rad = (id: string, stops: Stop[], r: readonly [number, number, number] = [0.5, 0.5, 0.5]): Gradient => ({ id, stops, rad: r });

/** Warmth of the six lamps (stations 01 to 05, then the desk). */
const LAMP_TINT = ["#ffd29a", "#ffcf94", "#ffd6a2", "#ffcc8c", "#ffd49e", "#ffe1b8"];
/** The night sky seen through the five windows of the back wall, then the two of the side wall. */
const SKY = ["#1a2a44", "#1c2d48", "#1b2b46", "#1d2f4b", "#1a2a45", "#182740", "#192942"];

export const GRADIENTS: Gradient[] = [
  // Light pools on the floor and the cones above them, one per lamp.
  ...LAMP_TINT.map((c, i) => rad(`pool${i}`, [[0, c, 0.2], [0.45, c, 0.09], [1, c, 0]])),
  ...LAMP_TINT.map((c, i) => lin(`cone${i}`, [[0, c, 0.2], [0.55, c, 0.06], [1, c, 0]])),
  ...LAMP_TINT.map((c, i) => rad(`bulb${i}`, [[0, "#fffaf0"], [0.5, c], [1, c, 0]])),
  // Windows, the shafts of night light they let in and where those reach the floor.
  ...SKY.map((c, i) => lin(`sky${i}`, [[0, shadeSky(c)], [0.7, c], [1, "#2a3a55"]])),
  ...[0, 1, 2, 3, 4].map((i) => lin(`shaft${i}`, [[0, cool, 0.13 - i * 0.01], [1, cool, 0]], [0.2, 0, 0.8, 1])),
  ...[0, 1, 2, 3, 4].map((i) => rad(`patch${i}`, [[0, cool, 0.1], [1, cool, 0]])),
  // Haze and fog.
  rad("haze0", [[0, warm, 0.1], [1, warm, 0]]),
  rad("haze1", [[0, "#ffb070", 0.08], [1, "#ffb070", 0]]),
  rad("haze2", [[0, cool, 0.07], [1, cool, 0]]),
  rad("fog0", [[0, "#c8d4e6", 0.09], [1, "#c8d4e6", 0]]),
  rad("fog1", [[0, "#b8c6dc", 0.07], [1, "#b8c6dc", 0]]),
  rad("fog2", [[0, "#d6dde8", 0.06], [1, "#d6dde8", 0]]),
  // Wall shading: darker towards the ceiling, and the slab's edge.
  lin("wall-l", [[0, "#000", 0.55], [1, "#000", 0]]),
  lin("wall-r", [[0, "#000", 0.5], [1, "#000", 0]]),
  lin("slab-edge", [[0, "#fff", 0.05], [1, "#000", 0.4]]),
  // Round metal: ducts and the dust collector.
  lin("tube-h", [[0, "#c9cfd4"], [0.45, "#9aa1a7"], [1, "#5d6369"]]),
  lin("tube-v", [[0, "#7d848a"], [0.35, "#c3c9ce"], [1, "#596066"]], [0, 0, 1, 0]),
  lin("silo-cone", [[0, "#8f969c"], [1, "#4c5257"]], [0, 0, 1, 0]),
  lin("hose", [[0, "#3b3e41"], [1, "#1d1f21"]], [0, 0, 1, 0]),
  // The saw's blade and its sparks, the kerfs, the edge band, the holes.
  rad("blade", [[0, "#e8ecef"], [0.6, "#a4abb1"], [1, "#70777d"]]),
  rad("hub", [[0, "#55595e"], [1, "#2a2c2f"]]),
  rad("spark", [[0, "#fff1c9"], [1, "#ffb347", 0]]),
  rad("sawdust", [[0, "#f0dcb8", 0.9], [1, "#d9be90", 0]]),
  rad("coil", [[0, "#7a1a1f"], [0.5, "#c4363a"], [1, "#e86a6e"]]),
  rad("hole", [[0, "#1a1410"], [1, "#4a3a2c"]]),
  // Machine screens and signal lamps.
  ...["saw", "edge", "drill", "stack"].map((n) => lin(`screen-${n}`, [[0, "#20354d"], [1, "#0f1a27"]])),
  rad("lamp-red", [[0, "#ffd0c8"], [0.35, "#ff4a3d"], [1, "#b3140c"]]),
  rad("lamp-glow", [[0, "#ff3b30", 0.55], [1, "#ff3b30", 0]]),
  rad("beacon", [[0, "#fff0b0"], [0.4, "#ffb020"], [1, "#c77800"]]),
  rad("beacon-glow", [[0, "#ffb020", 0.6], [1, "#ffb020", 0]]),
  rad("headlight", [[0, "#fff6dc", 0.35], [1, "#fff6dc", 0]]),
  // The design desk: screen, its glow, the mug and its steam, the lamp.
  lin("monitor", [[0, "#28496e"], [1, "#14263b"]], [0, 0, 1, 1]),
  rad("monitor-glow", [[0, "#7fb2ff", 0.25], [1, "#7fb2ff", 0]]),
  lin("mug", [[0, "#e9e4dc"], [1, "#a9a39a"]], [0, 0, 1, 0]),
  rad("steam", [[0, "#ffffff", 0.35], [1, "#ffffff", 0]]),
  rad("coffee", [[0, "#3b2414"], [1, "#1e120a"]]),
  // People.
  rad("face", [[0, "#f0c3a2"], [0.6, "#d29a76"], [1, "#9c6a4c"]], [0.4, 0.35, 0.65]),
  rad("hair", [[0, "#4a3728"], [1, "#1f1610"]], [0.4, 0.3, 0.7]),
  rad("helmet", [[0, "#fff3b8"], [0.5, "#eab92a"], [1, "#9c7406"]], [0.4, 0.3, 0.7]),
  rad("helmet-w", [[0, "#ffffff"], [0.6, "#d9dde2"], [1, "#8d949b"]], [0.4, 0.3, 0.7]),
  lin("shirt", [[0, "#6d7f9c"], [1, "#33405a"]], [0, 0, 1, 0]),
  lin("boot", [[0, "#2b2623"], [1, "#0f0d0c"]]),
  rad("tablet", [[0, "#5d8fd0"], [1, "#1f3a5e"]]),
  // The forklift's wheels and the stretch film's shine.
  rad("wheel", [[0, "#4a4a4a"], [0.55, "#242424"], [1, "#0d0d0d"]]),
  rad("rim", [[0, "#d8d2c4"], [1, "#8d877c"]]),
  lin("film-shine", [[0, "#ffffff", 0.35], [0.5, "#ffffff", 0.05], [1, "#ffffff", 0.25]], [0, 0, 1, 0]),
  // Emergency exit sign over the side door, and the door.
  lin("exit", [[0, "#3ddc84"], [1, "#1a8a4c"]]),
  rad("exit-glow", [[0, "#3ddc84", 0.35], [1, "#3ddc84", 0]]),
  lin("door", [[0, "#3a3f45"], [1, "#1c1f22"]]),
  // Dust motes.
  rad("mote", [[0, "#ffffff", 0.9], [1, "#ffffff", 0]]),
];

function shadeSky(c: string): string {
  return c === SKY[0] ? "#3a5276" : "#34496a";
}
