// The scene description: a tree of five kinds of node, in drawing
// coordinates.
import { round1, type P2 } from "./geom";
import type { Values } from "./keyframes";

/**
 * Children drawn together; optionally animated, clipped, or phase-delayed
 * (seconds). `fixed` holds values that a track would animate but that stay
 * the same: written on the element itself, they cost nothing per frame.
 */
export interface GroupNode {
  k: "g";
  c: SceneNode[];
  anim?: string;
  fixed?: Values;
  clip?: string;
  delay?: number;
}

/** A filled polygon, optionally stroked (round joins). */
export interface PolyNode {
  k: "p";
  pts: P2[];
  fill: string;
  op?: number;
  filter?: string;
  stroke?: string;
  strokeOp?: number;
  strokeW?: number;
}

/** A straight line; `dash` is one length (dash and gap alike) or a pair. */
export interface LineNode {
  k: "l";
  a: P2;
  b: P2;
  color: string;
  w: number;
  cap?: "round" | "butt" | "square";
  op?: number;
  dash?: number | readonly [number, number];
  anim?: string;
  fixed?: Values;
  clip?: string;
  filter?: string;
}

/** A floor label: "NN  TEXT" laid on the floor at scene point `at`. */
export interface LabelNode {
  k: "t";
  at: P2;
  num: string;
  key: string;
  fill: string;
  anim?: string;
}

/** A reference to a shared symbol, placed at drawing point `at`. */
export interface UseNode {
  k: "u";
  id: string;
  at: P2;
}

export type SceneNode = GroupNode | PolyNode | LineNode | LabelNode | UseNode;

export const group = (c: SceneNode[], opts: Omit<GroupNode, "k" | "c"> = {}): GroupNode => ({ k: "g", c, ...opts });

/** Calls `fn` on every node of the trees, depth first. */
export function walk(nodes: readonly SceneNode[], fn: (n: SceneNode) => void): void {
  for (const n of nodes) {
    fn(n);
    if (n.k === "g") walk(n.c, fn);
  }
}

/**
 * Whether a node holding the values `v` draws nothing: it is transparent, or
 * it is a line whose dash pattern (one length, dash and gap alike) leaves its
 * whole drawn length, between its rounded ends and without caps, in a gap.
 */
export function drawsNothing(n: SceneNode, v: Values): boolean {
  if (v.op === 0) return true;
  if (n.k !== "l" || typeof n.dash !== "number" || (n.cap && n.cap !== "butt")) return false;
  const d = n.dash;
  const length = Math.hypot(round1(n.b[0]) - round1(n.a[0]), round1(n.b[1]) - round1(n.a[1]));
  const start = (((v.dash ?? 0) % (2 * d)) + 2 * d) % (2 * d);
  return start >= d && start + length <= 2 * d;
}
