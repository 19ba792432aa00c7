// Which parts of the picture are drawn once as images and which stay live
// SVG. Almost all of the picture stands still: the floor, the hall, the
// machines' bodies, the lamps and the light. A software-rendering engine
// that redraws an area walks and paints everything under it, blur filters
// included, so the still parts are painted once into images stacked between
// the live layers; only the moving parts, the floor labels (which need the
// page's fonts) and the still parts caught between moving ones stay live.
//
// A still part leaves its place in the painting order only where nothing it
// then passes over or under can ever overlap it; the test uses convex hulls
// that cover every position a moving part takes.
import { BLUR } from "./defs";
import { floorMatrix, project, type P2 } from "./geom";
import { convexHull } from "./hull";
import { trackKeys, type Track } from "./keyframes";
import type { SceneNode } from "./nodes";

/** A drawing-space rectangle: left, top, right, bottom. */
export type Box = readonly [number, number, number, number];

/** A convex piece of a shape, with its box. */
interface Hull {
  box: Box;
  pts: P2[];
}

/** Where a node may paint at any moment: convex pieces that cover it, with their overall box. */
export interface Cover {
  box: Box;
  hulls: Hull[];
}

const EMPTY: Box = [Infinity, Infinity, -Infinity, -Infinity];

/** Reach of each blur filter beyond its shape: three deviations, where the blur's tail is below a grey level. */
const BLUR_REACH: Record<string, number> = Object.fromEntries(Object.entries(BLUR).map(([name, deviation]) => [name, 3 * deviation]));

/** Drawing units added around every shape, for antialiasing (about a pixel at the smallest sizes). */
const SLACK = 4;

const union = (a: Box, b: Box): Box => [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
const boxOverlaps = (a: Box, b: Box): boolean => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

function boxOfPoints(pts: readonly P2[]): Box {
  let b = EMPTY;
  for (const [x, y] of pts) b = union(b, [x, y, x, y]);
  return b;
}

/** The convex hull of `pts`, each moved by every one of `offsets`. */
function hullOf(pts: readonly P2[], offsets: readonly P2[]): Hull {
  const all: P2[] = [];
  for (const [x, y] of pts) for (const [dx, dy] of offsets) all.push([x + dx, y + dy]);
  const hull = all.length < 3 ? all : convexHull(all);
  return { box: boxOfPoints(hull), pts: hull };
}

/** The square of half-width `r` around the origin, for widening a shape by `r` every way. */
const square = (r: number): P2[] => [[-r, -r], [r, -r], [r, r], [-r, r]];

function cover(hulls: Hull[]): Cover {
  return { box: hulls.reduce((b, h) => union(b, h.box), EMPTY), hulls };
}

/** Whether two convex polygons share an inner point: no edge of either separates them. */
function convexOverlap(a: readonly P2[], b: readonly P2[]): boolean {
  for (const poly of [a, b]) {
    for (let i = 0; i < poly.length; i++) {
      const p = poly[i]!;
      const q = poly[(i + 1) % poly.length]!;
      const nx = q[1] - p[1];
      const ny = p[0] - q[0];
      let [minA, maxA, minB, maxB] = [Infinity, -Infinity, Infinity, -Infinity];
      for (const [x, y] of a) {
        const v = x * nx + y * ny;
        minA = Math.min(minA, v);
        maxA = Math.max(maxA, v);
      }
      for (const [x, y] of b) {
        const v = x * nx + y * ny;
        minB = Math.min(minB, v);
        maxB = Math.max(maxB, v);
      }
      if (maxA <= minB || maxB <= minA) return false;
    }
  }
  return true;
}

export function overlaps(a: Cover, b: Cover): boolean {
  if (!boxOverlaps(a.box, b.box)) return false;
  for (const h of a.hulls) {
    if (!boxOverlaps(h.box, b.box)) continue;
    for (const k of b.hulls) if (boxOverlaps(h.box, k.box) && convexOverlap(h.pts, k.pts)) return true;
  }
  return false;
}

const reach = (filter: string | undefined): number => {
  if (!filter) return 0;
  // An unknown filter gets the widest reach, so that the test stays on the safe side.
  return BLUR_REACH[/#fl-([\w-]+)/.exec(filter)?.[1] ?? ""] ?? 120;
};

/** The longest floor label allowed for: "04  GĂURIRE CNC" has 15 letters. */
export const LABEL_LETTERS = 20;

/** A floor label's corners: the longest label's advance in the monospace face, laid on the floor. */
function labelCorners(at: P2): P2[] {
  const m = /matrix\(([^)]+)\)/.exec(floorMatrix(at[0], at[1]))![1]!.split(",").map(Number);
  const [a, b, c, d, e, f] = m as [number, number, number, number, number, number];
  const corners: P2[] = [];
  // DM Mono advances 0.6 em: 34 units and 5 of letter spacing per letter, with room to spare.
  for (const x of [-10, LABEL_LETTERS * 27 + 10]) for (const y of [-40, 15]) corners.push([a * x + c * y + e, b * x + d * y + f]);
  return corners;
}

export interface Context {
  tracks: ReadonlyMap<string, Track>;
  symbols: Readonly<Record<string, readonly SceneNode[]>>;
}

/** The offsets a track moves its element through (the origin when it moves nothing). */
function offsets(track: Track | undefined): P2[] {
  const out: P2[] = [];
  if (track) for (const k of trackKeys(track)) if (k.values.at) out.push(project(k.values.at[0], k.values.at[1], k.values.at[2]));
  return out.length ? out : [[0, 0]];
}

/**
 * Where a node may paint at any moment: its shape widened by its stroke and
 * its blur, swept over every offset of its animation (and of the animations
 * inside it). The moves between keys are straight, so the hull of the shape
 * at the keys covers them.
 */
export function coverOf(n: SceneNode, ctx: Context): Cover {
  let hulls: Hull[];
  switch (n.k) {
    case "p":
      hulls = [hullOf(n.pts, square((n.stroke ? (n.strokeW ?? 1) / 2 : 0) + reach(n.filter) + SLACK))];
      break;
    case "l":
      hulls = [hullOf([n.a, n.b], square(n.w / 2 + reach(n.filter) + SLACK))];
      break;
    case "t":
      hulls = [hullOf(labelCorners(n.at), square(SLACK))];
      break;
    case "u":
      hulls = (ctx.symbols[n.id] ?? []).flatMap((c) => coverOf(c, ctx).hulls.map((h) => hullOf(h.pts, [n.at])));
      break;
    case "g":
      hulls = n.c.flatMap((c) => coverOf(c, ctx).hulls);
      break;
  }
  // An offset held instead of animated moves the shape once.
  const fixed = n.k === "g" || n.k === "l" ? n.fixed?.at : undefined;
  if (fixed) hulls = hulls.map((h) => hullOf(h.pts, [project(fixed[0], fixed[1], fixed[2])]));
  const anim = "anim" in n ? n.anim : undefined;
  if (anim) {
    // Between two keys a part moves straight, so each stretch of its path is covered by the
    // hull of the part at both ends; a part that does not move is covered by itself.
    const path = offsets(ctx.tracks.get(anim));
    const stretches = path.length < 2 ? [path] : path.slice(1).map((o, i) => [path[i]!, o]);
    hulls = hulls.flatMap((h) => stretches.map((pair) => hullOf(h.pts, pair)));
  }
  return cover(hulls);
}

/** Whether a node changes over time (it or anything inside it is animated). */
export function moves(n: SceneNode): boolean {
  if ("anim" in n && n.anim) return true;
  return n.k === "g" && n.c.some(moves);
}

/** Nodes that must stay live: moving parts, and texts, which an image cannot draw in the page's fonts. */
const mustStayLive = (n: SceneNode): boolean => moves(n) || n.k === "t" || (n.k === "g" && n.c.some(mustStayLive));

/**
 * The nodes in painting order, split down to the smallest pieces that are
 * either wholly still or live: a plain group holding both is opened, each
 * run of its children wrapped in a copy of it (same clip, phase delay and fixed values).
 */
export function pieces(nodes: readonly SceneNode[]): SceneNode[] {
  const out: SceneNode[] = [];
  for (const n of nodes) {
    if (n.k !== "g" || n.anim || !mustStayLive(n) || n.c.every(mustStayLive)) {
      out.push(n);
      continue;
    }
    const plain = !n.clip && !n.delay && !n.fixed;
    for (const p of pieces(n.c)) out.push(plain ? p : { ...n, c: [p] });
  }
  return out;
}

/**
 * The layers of the picture, bottom to top: image and live SVG in turn,
 * four times (the floor's moving parts lie under still shadows and fog, the
 * moving line under the light, the dust motes over it). Images hold only
 * still pieces; live layers hold moving pieces and whatever still pieces
 * must be painted between them.
 */
export const LAYERS = 8;
export const isImageLayer = (layer: number) => layer % 2 === 0;

/** A run of the picture in painting order; `drawnOnce` lets its still pieces move up into an image layer. */
export interface Part {
  nodes: readonly SceneNode[];
  drawnOnce: boolean;
}

/**
 * The layer of each piece (of `pieces(part.nodes)`, part after part), so that
 * painting the layers in turn, each in the pieces' order, looks exactly like
 * painting the pieces in order: a piece lies no lower than any piece painted
 * before it that it may overlap. Within that, moving pieces go to the lowest
 * live layer they can, and still pieces to the lowest image layer they can,
 * except that still pieces of a part not drawn once stay in a live layer they
 * are pushed into (the moving line's machines, between its moving parts,
 * would otherwise need an image for every few pieces).
 */
export function layersOf(parts: readonly Part[], ctx: Context): number[] {
  const list = parts.flatMap((p) => pieces(p.nodes).map((n) => ({ n, drawnOnce: p.drawnOnce })));
  const covers = list.map(({ n }) => coverOf(n, ctx));
  const byLayer: number[][] = Array.from({ length: LAYERS }, () => []);
  return list.map(({ n, drawnOnce }, i) => {
    let layer = 0;
    // The highest layer among earlier pieces that this one may overlap.
    for (let l = LAYERS - 1; l > 0 && layer === 0; l--) if (byLayer[l]!.some((j) => overlaps(covers[i]!, covers[j]!))) layer = l;
    if (mustStayLive(n) ? isImageLayer(layer) : drawnOnce && !isImageLayer(layer) && layer + 1 < LAYERS) layer++;
    byLayer[layer]!.push(i);
    return layer;
  });
}

/** The box of the pieces given, as their covers reach (empty when there are none). */
export function boxOf(nodes: readonly SceneNode[], ctx: Context): Box | null {
  if (!nodes.length) return null;
  return nodes.map((n) => coverOf(n, ctx).box).reduce(union);
}
