// The picture's isometric projection and the number formats of its drawing.

/** A point of the scene: x along the line, y towards the viewer, z up. */
export type P3 = readonly [number, number, number];
/** A point of the drawing (SVG user units, y down). */
export type P2 = readonly [number, number];

export const COS30 = Math.cos(Math.PI / 6);

/** Scene point to drawing point: ((x − y) · cos 30°, (x + y) / 2 − z). */
export function project(x: number, y: number, z = 0): P2 {
  return [(x - y) * COS30, (x + y) / 2 - z];
}

export const proj = (p: P3): P2 => project(p[0], p[1], p[2]);

/** Rounds to a tenth; minus zero becomes zero. */
export function round1(v: number): number {
  return Math.round(v * 10) / 10 + 0;
}

/** Rounds to a hundredth; minus zero becomes zero. */
export function round2(v: number): number {
  return Math.round(v * 100) / 100 + 0;
}

/** A coordinate written with exactly one decimal ("-1065.0"). */
export function fmt1(v: number): string {
  return round1(v).toFixed(1);
}

/** A number written with up to `digits` decimals and no trailing zeros. */
export function fmtNum(v: number, digits = 3): string {
  const s = (Math.round(v * 10 ** digits) / 10 ** digits + 0).toFixed(digits);
  return s.includes(".") ? s.replace(/\.?0+$/, "") : s;
}

/**
 * The transform that lays text on the floor at scene point (x, y, 0): the
 * text's x axis follows the scene's x axis and its downward axis the scene's y
 * axis. The cosine is written with four decimals.
 */
export function floorMatrix(x: number, y: number): string {
  const [px, py] = project(x, y, 0);
  const c = COS30.toFixed(4);
  return `matrix(${c},0.5,-${c},0.5,${fmt1(px)},${fmt1(py)})`;
}

/** The scene box whose projection is the view box of every layer. */
export const SCENE_BOX = { x: [-760, 2380], y: [-290, 470], z: [-130, 540] } as const;

/** The view box of the layers: the projected extent of the scene box, one decimal. */
export function viewBox(box = SCENE_BOX): string {
  const pts: P2[] = [];
  for (const x of box.x) for (const y of box.y) for (const z of box.z) pts.push(project(x, y, z));
  const xs = pts.map((p) => p[0]);
  const ys = pts.map((p) => p[1]);
  const minX = Math.min(...xs);
  const minY = Math.min(...ys);
  return [minX, minY, Math.max(...xs) - minX, Math.max(...ys) - minY].map(fmt1).join(" ");
}
