// Convex hulls of sampled points (monotone chain) and the thinning pass that
// drops points lying (almost) on the line through their neighbours.
import type { P2 } from "./geom";

/**
 * The convex hull of `points` by Andrew's monotone chain. Points are first
 * rounded to 0.01 and duplicates dropped; collinear points on the hull's
 * edges are left out. The hull runs clockwise on screen (y down), starting
 * at the leftmost (then topmost) point. Fewer than three distinct points come
 * back as they are, sorted.
 */
export function convexHull(points: readonly P2[]): P2[] {
  const flat = new Float64Array(points.length * 2);
  points.forEach((p, i) => {
    flat[2 * i] = p[0];
    flat[2 * i + 1] = p[1];
  });
  return convexHullFlat(flat, points.length);
}

const LOW = 2 ** 20;
const HALF = 2 ** 19;
// Scratch space, reused by every hull: the scene is built on one thread.
let ux = new Float64Array(512);
let uy = new Float64Array(512);
let chain = new Int32Array(1024);

/**
 * A point rounded to hundredths and packed into one exact integer (x major,
 * y minor), so that a plain numeric sort orders points and equal keys are
 * duplicates. Drawing coordinates stay far inside the packing's range
 * (|y| < 5242).
 */
export const pointKey = (x: number, y: number) => Math.round(x * 100) * LOW + Math.round(y * 100) + HALF;

/** The same for `n` points given as x0, y0, x1, y1, … */
export function convexHullFlat(xy: Float64Array, n: number): P2[] {
  const k = new Float64Array(n);
  for (let i = 0; i < n; i++) k[i] = pointKey(xy[2 * i]!, xy[2 * i + 1]!);
  return hullOfKeys(k, n);
}

/** The hull of the first `n` packed points of `packed` (which it sorts). */
export function hullOfKeys(packed: Float64Array, n: number): P2[] {
  if (ux.length < n) {
    ux = new Float64Array(n);
    uy = new Float64Array(n);
    chain = new Int32Array(2 * n);
  }
  const sorted = packed.subarray(0, n).sort();
  // Decode the distinct points while building the lower chain left to right;
  // a point that does not turn clockwise (collinear included) is dropped.
  let m = 0;
  let h = 0;
  let last = Number.NaN;
  for (let k = 0; k < n; k++) {
    const key = sorted[k]!;
    if (key === last) continue;
    last = key;
    const xi = Math.floor(key / LOW);
    const x = xi / 100 + 0;
    const y = (key - xi * LOW - HALF) / 100 + 0;
    ux[m] = x;
    uy[m] = y;
    while (h >= 2) {
      const o = chain[h - 2]!;
      const a = chain[h - 1]!;
      if ((ux[a]! - ux[o]!) * (y - uy[o]!) - (uy[a]! - uy[o]!) * (x - ux[o]!) > 0) break;
      h--;
    }
    chain[h++] = m++;
  }
  if (m < 3) {
    const out: P2[] = [];
    for (let i = 0; i < m; i++) out.push([ux[i]!, uy[i]!]);
    return out;
  }
  // The upper chain, right to left.
  const floor = h + 1;
  for (let i = m - 2; i >= 0; i--) {
    const x = ux[i]!;
    const y = uy[i]!;
    while (h >= floor) {
      const o = chain[h - 2]!;
      const a = chain[h - 1]!;
      if ((ux[a]! - ux[o]!) * (y - uy[o]!) - (uy[a]! - uy[o]!) * (x - ux[o]!) > 0) break;
      h--;
    }
    chain[h++] = i;
  }
  const out: P2[] = [];
  for (let k = 0; k < h - 1; k++) out.push([ux[chain[k]!]!, uy[chain[k]!]!]);
  return out;
}

/** Distance from `p` to the line through `a` and `b` (to `a` when they coincide). */
export function lineDistance(p: P2, a: P2, b: P2): number {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len = Math.sqrt(dx * dx + dy * dy);
  if (len === 0) return Math.sqrt((p[0] - a[0]) ** 2 + (p[1] - a[1]) ** 2);
  return Math.abs(dx * (p[1] - a[1]) - dy * (p[0] - a[0])) / len;
}

export const THIN_TOLERANCE = 0.35;

/** Whether `p` lies closer than `tol` to the line through `a` and `b` (to `a` when they coincide). */
function near(p: P2, a: P2, b: P2, tol: number): boolean {
  const dx = b[0] - a[0];
  const dy = b[1] - a[1];
  const len2 = dx * dx + dy * dy;
  const ex = p[0] - a[0];
  const ey = p[1] - a[1];
  if (len2 === 0) return ex * ex + ey * ey < tol * tol;
  const cross = dx * ey - dy * ex;
  return cross * cross < tol * tol * len2;
}

/**
 * Thins a closed polygon: a point closer than `tolerance` to the line through
 * its two neighbours is removed, and the passes repeat until no point is,
 * but never below three points. Points are visited in order, and a removal
 * is seen at once by the next point. The input is left as it is (and comes
 * back itself when nothing goes).
 */
export function thinPolygon(points: readonly P2[], tolerance = THIN_TOLERANCE): P2[] {
  // Most polygons (box faces, hulls) have nothing to drop: find that out without copying.
  const n = points.length;
  let any = false;
  for (let i = 0; i < n && n > 3 && !any; i++) any = near(points[i]!, points[(i + n - 1) % n]!, points[(i + 1) % n]!, tolerance);
  if (!any) return points as P2[];
  const pts = points.slice();
  let removed = true;
  while (removed && pts.length > 3) {
    removed = false;
    for (let i = 0; i < pts.length && pts.length > 3; ) {
      const prev = pts[(i + pts.length - 1) % pts.length]!;
      const next = pts[(i + 1) % pts.length]!;
      if (near(pts[i]!, prev, next, tolerance)) {
        pts.splice(i, 1);
        removed = true;
      } else {
        i++;
      }
    }
  }
  return pts;
}
