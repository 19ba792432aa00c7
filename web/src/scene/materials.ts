// The 22 named materials, each made of three linear gradients (top, front,
// right), from which boxes are shaded.
import { shade } from "./colour";

export interface Material {
  /** Base colours of the top, front and right faces. */
  top: string;
  front: string;
  right: string;
  /** Colour and opacity of the highlight lines along the lit edges. */
  light: string;
  lightOp: number;
  /** Opacity of the faces (translucent materials). */
  alpha?: number;
}

const m = (top: string, front: string, right: string, light: string, lightOp: number, alpha?: number): Material =>
  alpha === undefined ? { top, front, right, light, lightOp } : { top, front, right, light, lightOp, alpha };

export const MATERIALS = {
  paint: m("#a29d95", "#7d7872", "#5f5b56", "#fff6ea", 0.35),
  dark: m("#3d3a37", "#2b2927", "#201e1c", "#ffffff", 0.12),
  red: m("#c4363a", "#9c2328", "#7a1a1f", "#ff9a90", 0.4),
  steel: m("#8e9399", "#6b7077", "#50545a", "#ffffff", 0.3),
  glass: m("#9cc2e4", "#6d93b8", "#557aa0", "#d8ecff", 0.35, 0.28),
  wood: m("#8d6c4b", "#6e5238", "#573f2b", "#f3d3a8", 0.3),
  rubber: m("#2d2d2d", "#1f1f1f", "#171717", "#8a8a8a", 0.15),
  yellow: m("#eab92a", "#c99a12", "#a27a0c", "#fff3b8", 0.45),
  galv: m("#a9b0b5", "#8a9096", "#70767c", "#ffffff", 0.32),
  cardboard: m("#b48b5a", "#96703f", "#795a31", "#ecd4ae", 0.25),
  pallet: m("#9c7a52", "#7d603e", "#634b30", "#e2c69e", 0.25),
  upright: m("#3f71b2", "#2f5a92", "#254a79", "#a4c8ff", 0.35),
  beam: m("#e27d2a", "#c0621a", "#9c4e14", "#ffc890", 0.4),
  board: m("#e8dfd2", "#bcae9b", "#9f917f", "#ffffff", 0.5),
  slab: m("#292725", "#1c1a19", "#151413", "#ffffff", 0.07),
  wall: m("#3a3633", "#24211f", "#1c1a18", "#ffffff", 0.07),
  column: m("#4a4541", "#34302d", "#292623", "#ffffff", 0.1),
  cloth: m("#44536e", "#334058", "#263044", "#a9bddf", 0.22),
  vest: m("#ff8d22", "#e2700e", "#b95807", "#ffd3a0", 0.4),
  skin: m("#dba581", "#bf8865", "#a06e50", "#ffe2cf", 0.2),
  plastic: m("#323437", "#242628", "#1b1c1e", "#ffffff", 0.18),
  film: m("#dfeaf2", "#c3d3de", "#a9bac6", "#ffffff", 0.45, 0.3),
} satisfies Record<string, Material>;

export type MaterialName = keyof typeof MATERIALS;

/** A colour stop: offset (0..1), colour, opacity (1 when left out). */
export type Stop = readonly [number, string, number?];

/**
 * A named gradient. Linear ones run from (x1, y1) to (x2, y2) of the filled
 * shape's box (top to bottom when left out); radial ones (`r`) are centred
 * at (cx, cy) with radius r, in the same units.
 */
export interface Gradient {
  id: string;
  stops: readonly Stop[];
  lin?: readonly [number, number, number, number];
  rad?: readonly [number, number, number];
}

/** The three gradients of each material, named "m-<material>-t|f|r". */
export function materialGradients(): Gradient[] {
  const out: Gradient[] = [];
  for (const [name, mat] of Object.entries(MATERIALS) as [string, Material][]) {
    const a = mat.alpha ?? 1;
    out.push(
      { id: `m-${name}-t`, lin: [0, 0, 1, 1], stops: [[0, shade(mat.top, 0.14), a], [1, mat.top, a]] },
      { id: `m-${name}-f`, stops: [[0, mat.front, a], [1, shade(mat.front, -0.3), a]] },
      { id: `m-${name}-r`, stops: [[0, mat.right, a], [1, shade(mat.right, -0.35), a]] },
    );
  }
  return out;
}
