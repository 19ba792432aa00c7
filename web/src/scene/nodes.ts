// The scene description: a tree of five kinds of node, in drawing
// coordinates.
import type { P2 } from "./geom";

/** Children drawn together; optionally animated, clipped, or phase-delayed (seconds). */
export interface GroupNode {
  k: "g";
  c: SceneNode[];
  anim?: string;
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
