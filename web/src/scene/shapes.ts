// Solid shapes of the scene in drawing coordinates: boxes as three visible
// faces with highlight lines, round things as convex hulls of sampled points.
import { COS30, proj, project, type P2, type P3 } from "./geom";
import { hullOfKeys, pointKey } from "./hull";
import { MATERIALS, type MaterialName } from "./materials";
import type { LineNode, PolyNode, SceneNode } from "./nodes";

export const url = (id: string) => `url(#fl-${id})`;

export function poly(pts: readonly P3[], fill: string, extra: Partial<PolyNode> = {}): PolyNode {
  return { k: "p", pts: pts.map(proj), fill, ...extra };
}

export function line(a: P3, b: P3, color: string, w: number, extra: Partial<LineNode> = {}): LineNode {
  return { k: "l", a: proj(a), b: proj(b), color, w, ...extra };
}

export interface BoxOptions {
  /** Highlight lines along the lit edges (on unless false). */
  hl?: boolean;
  /** Opacity of the faces. */
  op?: number;
}

/**
 * A box from corner (x, y, z) with sizes (sx, sy, sz): its right, top and
 * front faces filled with the material's gradients, then the highlight lines
 * of the top-front edge, the top-right edge and the front-right upright edge.
 */
export function box(x: number, y: number, z: number, sx: number, sy: number, sz: number, mat: MaterialName, o: BoxOptions = {}): SceneNode[] {
  const [x1, y1, z1] = [x + sx, y + sy, z + sz];
  // The seven visible corners, projected once and shared by the faces and edges.
  const a = project(x1, y, z);
  const b = project(x1, y1, z);
  const c = project(x1, y1, z1);
  const d = project(x1, y, z1);
  const e = project(x, y, z1);
  const f = project(x, y1, z1);
  const g = project(x, y1, z);
  const op = o.op === undefined ? {} : { op: o.op };
  const out: SceneNode[] = [
    { k: "p", pts: [a, b, c, d], fill: url(`m-${mat}-r`), ...op },
    { k: "p", pts: [e, d, c, f], fill: url(`m-${mat}-t`), ...op },
    { k: "p", pts: [g, b, c, f], fill: url(`m-${mat}-f`), ...op },
  ];
  if (o.hl !== false) {
    const { light, lightOp } = MATERIALS[mat];
    out.push(
      { k: "l", a: f, b: c, color: light, w: 1.4, op: lightOp, cap: "round" },
      { k: "l", a: d, b: c, color: light, w: 1.4, op: lightOp * 0.8, cap: "round" },
      { k: "l", a: b, b: c, color: light, w: 1, op: lightOp * 0.35, cap: "round" },
    );
  }
  return out;
}

/** The hull of the projections of scene points. */
export function hull3(points: readonly P3[]): P2[] {
  const f = new Samples(points.length);
  for (const p of points) f.add(p[0], p[1], p[2]);
  return f.hull();
}

/** Scratch space for sample points: the scene is built on one thread, one shape at a time. */
let scratch = new Float64Array(512);

/** Projected sample points, packed as they come for the hull. */
class Samples {
  private keys: Float64Array;
  private n = 0;
  constructor(size: number) {
    if (scratch.length < size) scratch = new Float64Array(size);
    this.keys = scratch;
  }
  add(x: number, y: number, z: number): void {
    this.keys[this.n++] = pointKey((x - y) * COS30, (x + y) / 2 - z);
  }
  hull(): P2[] {
    return hullOfKeys(this.keys, this.n);
  }
}

/** Cosines and sines of n angles around a circle, computed once per sample count. */
const circles = new Map<number, Float64Array>();
function circle(n: number): Float64Array {
  let t = circles.get(n);
  if (!t) {
    t = new Float64Array(2 * n);
    for (let i = 0; i < n; i++) {
      t[2 * i] = Math.cos((2 * Math.PI * i) / n);
      t[2 * i + 1] = Math.sin((2 * Math.PI * i) / n);
    }
    circles.set(n, t);
  }
  return t;
}

function ellipsoidPoints(c: P3, r: P3, n: number, m: number, out: Samples): void {
  const around = circle(n);
  for (let j = 0; j < m; j++) {
    const phi = -Math.PI / 2 + (Math.PI * j) / (m - 1);
    const cp = j === 0 || j === m - 1 ? 0 : Math.cos(phi);
    const sp = Math.sin(phi);
    // At the poles all n samples coincide, and the hull keeps one of them anyway.
    const count = cp === 0 ? 1 : n;
    for (let i = 0; i < count; i++) out.add(c[0] + r[0] * cp * around[2 * i]!, c[1] + r[1] * cp * around[2 * i + 1]!, c[2] + r[2] * sp);
  }
}

const radii = (r: number | P3): P3 => (typeof r === "number" ? [r, r, r] : r);

/** An ellipsoid (heads, hands, lamps): the hull of 14 × 7 samples. */
export function ellipsoid(c: P3, r: number | P3, fill: string, extra: Partial<PolyNode> = {}): PolyNode {
  const f = new Samples(14 * 7);
  ellipsoidPoints(c, radii(r), 14, 7, f);
  return { k: "p", pts: f.hull(), fill, ...extra };
}

/** A capsule (limbs, bodies): the hull of two ellipsoids of 12 × 7 samples. */
export function capsule(a: P3, b: P3, r: number | P3, fill: string, extra: Partial<PolyNode> = {}): PolyNode {
  const f = new Samples(2 * 12 * 7);
  ellipsoidPoints(a, radii(r), 12, 7, f);
  ellipsoidPoints(b, radii(r), 12, 7, f);
  return { k: "p", pts: f.hull(), fill, ...extra };
}

export type Axis = "x" | "y" | "z";

function ring(c: P3, axis: Axis, r: number, n: number, out: Samples): void {
  const around = circle(n);
  for (let i = 0; i < n; i++) {
    const u = r * around[2 * i]!;
    const v = r * around[2 * i + 1]!;
    if (axis === "z") out.add(c[0] + u, c[1] + v, c[2]);
    else if (axis === "y") out.add(c[0] + u, c[1], c[2] + v);
    else out.add(c[0], c[1] + u, c[2] + v);
  }
}

const along = (c: P3, axis: Axis, d: number): P3 =>
  axis === "x" ? [c[0] + d, c[1], c[2]] : axis === "y" ? [c[0], c[1] + d, c[2]] : [c[0], c[1], c[2] + d];

/**
 * A cylinder (or a cone when the radii differ) from base centre `c`, `len`
 * long along `axis`: the hull of `n` samples (24 or 32) around each end.
 */
export function cylinder(c: P3, axis: Axis, len: number, r: number | readonly [number, number], fill: string, n = 24, extra: Partial<PolyNode> = {}): PolyNode {
  const [r0, r1] = typeof r === "number" ? [r, r] : r;
  const f = new Samples(2 * n);
  ring(c, axis, r0, n, f);
  ring(along(c, axis, len), axis, r1, n, f);
  return { k: "p", pts: f.hull(), fill, ...extra };
}

/** A flat disc around `axis`: the hull of `n` samples (24 or 32). */
export function disc(c: P3, axis: Axis, r: number, fill: string, n = 24, extra: Partial<PolyNode> = {}): PolyNode {
  const f = new Samples(n);
  ring(c, axis, r, n, f);
  return { k: "p", pts: f.hull(), fill, ...extra };
}

/** A rectangle on the plane z from (x, y) with sizes (sx, sy). */
export function floorRect(x: number, y: number, sx: number, sy: number, fill: string, extra: Partial<PolyNode> = {}, z = 0): PolyNode {
  return poly([[x, y, z], [x + sx, y, z], [x + sx, y + sy, z], [x, y + sy, z]], fill, extra);
}

/** Shadows are black at 55 % to 75 % opacity. */
const shadowOpacity = (op: number) => Math.min(0.75, Math.max(0.55, op));

/** A blurred black shadow on the floor under a footprint, spread a little towards the viewer. */
export function shadow(x: number, y: number, sx: number, sy: number, op = 0.65, reach = 18): PolyNode {
  return poly(
    [[x - 6, y - 6, 0], [x + sx + reach, y - 6, 0], [x + sx + reach, y + sy + reach, 0], [x - 6, y + sy + reach, 0]],
    "#000",
    { op: shadowOpacity(op), filter: url("shadow") },
  );
}

/** A blurred black shadow as an ellipse on the floor. */
export function roundShadow(x: number, y: number, r: number, op = 0.6): PolyNode {
  return disc([x + 6, y + 6, 0], "z", r, "#000", 24, { op: shadowOpacity(op), filter: url("shadow") });
}

