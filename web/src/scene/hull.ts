// Convex hulls of sampled points (monotone chain) and the thinning pass that
// drops points lying (almost) on the line through their neighbours.
import { round2, type P2 } from "./geom";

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

/** The same for `n` points given as x0, y0, x1, y1, … (rounded in place). */
export function convexHullFlat(xy: Float64Array, n: number): P2[] {
  for (let i = 0; i < 2 * n; i++) xy[i] = round2(xy[i]!);
  const order: number[] = [];
  for (let i = 0; i < n; i++) order.push(i);
  order.sort((a, b) => xy[2 * a]! - xy[2 * b]! || xy[2 * a + 1]! - xy[2 * b + 1]!);
  const ux: number[] = [];
  const uy: number[] = [];
  for (let k = 0; k < n; k++) {
    const i = order[k]!;
    const x = xy[2 * i]!;
    const y = xy[2 * i + 1]!;
    const m = ux.length;
    if (m > 0 && ux[m - 1] === x && uy[m - 1] === y) continue;
    ux.push(x);
    uy.push(y);
  }
  const m = ux.length;
  if (m < 3) return ux.map((x, i): P2 => [x, uy[i]!]);
  // Indices of the hull: the lower chain left to right, then the upper chain back.
  const h: number[] = [];
  const turn = (o: number, a: number, b: number) => (ux[a]! - ux[o]!) * (uy[b]! - uy[o]!) - (uy[a]! - uy[o]!) * (ux[b]! - ux[o]!);
  for (let i = 0; i < m; i++) {
    while (h.length >= 2 && turn(h[h.length - 2]!, h[h.length - 1]!, i) <= 0) h.pop();
    h.push(i);
  }
  const lower = h.length + 1;
  for (let i = m - 2; i >= 0; i--) {
    while (h.length >= lower && turn(h[h.length - 2]!, h[h.length - 1]!, i) <= 0) h.pop();
    h.push(i);
  }
  h.pop();
  return h.map((i): P2 => [ux[i]!, uy[i]!]);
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

/**
 * Thins a closed polygon: a point closer than `tolerance` to the line through
 * its two neighbours is removed, and the passes repeat until no point is,
 * but never below three points. Points are visited in order, and a removal
 * is seen at once by the next point.
 */
export function thinPolygon(points: readonly P2[], tolerance = THIN_TOLERANCE): P2[] {
  const pts = points.slice();
  let removed = true;
  while (removed && pts.length > 3) {
    removed = false;
    for (let i = 0; i < pts.length && pts.length > 3; ) {
      const prev = pts[(i + pts.length - 1) % pts.length]!;
      const next = pts[(i + 1) % pts.length]!;
      if (lineDistance(pts[i]!, prev, next) < tolerance) {
        pts.splice(i, 1);
        removed = true;
      } else {
        i++;
      }
    }
  }
  return pts;
}
