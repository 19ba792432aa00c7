// The hall layer: walls with windows and columns, storage racks, the dust
// collector with its ducts, and fog.
import type { P3 } from "./geom";
import { COLUMNS, HALL, SIDE_WINDOWS, WALL_X, WALL_Y, WINDOW, WINDOWS } from "./layout";
import type { MaterialName } from "./materials";
import { group, type SceneNode } from "./nodes";
import { box, cylinder, disc, ellipsoid, line, poly, url } from "./shapes";

/** Deterministic pseudo-random numbers in [0, 1) for the racks' loads. */
export function rand(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

function walls(): SceneNode[] {
  const { x0, x1, y0, y1, height: h } = HALL;
  const out: SceneNode[] = [];
  // Back wall along x, then the side wall (in front of it along y).
  out.push(...box(x0, y0, 0, x1 - x0, WALL_Y - y0, h, "wall"));
  out.push(poly([[WALL_X, WALL_Y, h], [x1, WALL_Y, h], [x1, WALL_Y, h * 0.35], [WALL_X, WALL_Y, h * 0.35]], url("wall-r")));
  WINDOWS.forEach((cx, i) => out.push(...backWindow(cx, i)));
  out.push(...box(x0, WALL_Y, 0, WALL_X - x0, y1 - WALL_Y, h, "wall"));
  out.push(poly([[WALL_X, WALL_Y, h], [WALL_X, y1, h], [WALL_X, y1, h * 0.35], [WALL_X, WALL_Y, h * 0.35]], url("wall-l")));
  SIDE_WINDOWS.forEach((cy, i) => out.push(...sideWindow(cy, WINDOWS.length + i)));
  out.push(...sideDoor());
  // A skirting line where the walls meet the floor.
  out.push(line([WALL_X, y1, 0], [WALL_X, WALL_Y, 0], "#000", 3, { op: 0.5 }), line([WALL_X, WALL_Y, 0], [x1, WALL_Y, 0], "#000", 3, { op: 0.5 }));
  return out;
}

const FRAME = "#101318";

function backWindow(cx: number, i: number): SceneNode[] {
  const { w, z0, z1 } = WINDOW;
  const [a, b] = [cx - w / 2, cx + w / 2];
  const y = HALL.y0;
  const out: SceneNode[] = [
    poly([[a, y, z0], [b, y, z0], [b, y, z1], [a, y, z1]], url(`sky${i}`)),
    // The reveal: the left jamb and the sill show the wall's thickness.
    poly([[a, y, z0], [a, WALL_Y, z0], [a, WALL_Y, z1], [a, y, z1]], url("m-wall-r")),
    poly([[a, y, z0], [b, y, z0], [b, WALL_Y, z0], [a, WALL_Y, z0]], url("m-wall-t")),
  ];
  for (const x of [cx - w / 6, cx + w / 6]) out.push(line([x, y, z0], [x, y, z1], FRAME, 6));
  out.push(line([a, y, (z0 + z1) / 2], [b, y, (z0 + z1) / 2], FRAME, 6));
  out.push(line([a + 4, y, z1 - 4], [b - 4, y, z1 - 4], "#6f8fbf", 1.4, { op: 0.35 }));
  return out;
}

function sideWindow(cy: number, i: number): SceneNode[] {
  const w = 220;
  const { z0, z1 } = WINDOW;
  const [a, b] = [cy - w / 2, cy + w / 2];
  const x = HALL.x0;
  const out: SceneNode[] = [
    poly([[x, a, z0], [x, b, z0], [x, b, z1], [x, a, z1]], url(`sky${i}`)),
    poly([[x, a, z0], [WALL_X, a, z0], [WALL_X, a, z1], [x, a, z1]], url("m-wall-f")),
    poly([[x, a, z0], [x, b, z0], [WALL_X, b, z0], [WALL_X, a, z0]], url("m-wall-t")),
  ];
  out.push(line([x, cy, z0], [x, cy, z1], FRAME, 6), line([x, a, (z0 + z1) / 2], [x, b, (z0 + z1) / 2], FRAME, 6));
  return out;
}

function sideDoor(): SceneNode[] {
  const [a, b, h] = [90, 230, 230];
  const x = WALL_X + 0.5;
  return [
    poly([[x, a, 0], [x, b, 0], [x, b, h], [x, a, h]], url("door")),
    line([x, a, h], [x, b, h], "#5a636c", 2, { op: 0.6 }),
    line([x, (a + b) / 2, 0], [x, (a + b) / 2, h], "#000", 2, { op: 0.6 }),
    // The emergency exit sign above it, glowing green.
    disc([x + 2, (a + b) / 2, h + 40], "x", 70, url("exit-glow")),
    poly([[x + 1, (a + b) / 2 - 30, h + 28], [x + 1, (a + b) / 2 + 30, h + 28], [x + 1, (a + b) / 2 + 30, h + 50], [x + 1, (a + b) / 2 - 30, h + 50]], url("exit")),
  ];
}

function columns(): SceneNode[] {
  return COLUMNS.flatMap((cx) => box(cx - 22, WALL_Y, 0, 44, 44, HALL.height, "column"));
}

/** A pallet with a load: a stack of boards or cardboard boxes. */
export function load(x: number, y: number, z: number, sx: number, sy: number, kind: "boards" | "boxes", h: number, r: () => number): SceneNode[] {
  const out = box(x, y, z, sx, sy, 12, "pallet");
  if (kind === "boards") {
    out.push(...box(x + 4, y + 3, z + 12, sx - 8, sy - 6, h, "board"));
    for (let k = 10; k < h; k += 10) out.push(line([x + 4, y + sy - 3, z + 12 + k], [x + sx - 4, y + sy - 3, z + 12 + k], "#6f6456", 1, { op: 0.5 }));
  } else {
    const bw = (sx - 8) / 2;
    for (const [i, j] of [[0, 0], [1, 0], [0, 1], [1, 1]] as const) {
      const bh = h * (0.45 + r() * 0.1);
      const zz = z + 12 + j * h * 0.55;
      if (j === 1 && r() < 0.35) continue;
      out.push(...box(x + 4 + i * bw, y + 4, zz, bw - 3, sy - 8, bh, "cardboard"));
      out.push(line([x + 4 + i * bw + bw / 2 - 1.5, y + sy - 4, zz + bh * 0.35], [x + 4 + i * bw + bw / 2 - 1.5, y + sy - 4, zz + bh], "#d9c3a0", 3, { op: 0.35 }));
    }
  }
  return out;
}

const RACK_BAYS: readonly (readonly [number, number])[] = [
  [50, 510],
  [570, 1030],
  [1090, 1550],
  [1610, 2040],
];
export const RACK = { y0: WALL_Y + 2, y1: WALL_Y + 62, levels: [0, 118, 236], beam: 12, height: 350 } as const;

function racks(): SceneNode[] {
  const out: SceneNode[] = [];
  const r = rand(7);
  const { y0, y1, levels, beam } = RACK;
  for (const [a, b] of RACK_BAYS) {
    const posts = [a, (a + b) / 2 - 4, b - 8];
    for (const px of posts) out.push(...box(px, y0, 0, 8, 8, RACK.height, "upright", { hl: false }));
    levels.forEach((lz, li) => {
      if (li > 0) out.push(...box(a, y0, lz - beam, b - a, 8, beam, "beam", { hl: false }));
      for (const half of [0, 1]) {
        const hx = half === 0 ? a + 12 : (a + b) / 2 + 8;
        const hw = (b - a) / 2 - 20;
        const kind = r() < 0.3 ? "boards" : "boxes";
        out.push(...load(hx, y0 + 12, lz, hw, y1 - y0 - 20, kind, kind === "boards" ? 24 + r() * 26 : 70 + r() * 20, r));
      }
    });
    for (const px of posts) out.push(...box(px, y1 - 8, 0, 8, 8, RACK.height, "upright"));
    out.push(poly([[posts[0]!, y1, 40], [posts[0]! + 8, y1, 40], [posts[0]! + 8, y1, RACK.height - 10], [posts[0]!, y1, RACK.height - 10]], url("bolts")));
    levels.forEach((lz, li) => {
      if (li > 0) out.push(...box(a, y1 - 9, lz - beam, b - a, 9, beam, "beam"));
    });
  }
  return out;
}

export const COLLECTOR = { x: 2130, y: -190, r: 62, body: [150, 380] as const, duct: 470 } as const;

function dustCollector(): SceneNode[] {
  const { x, y, r, body, duct } = COLLECTOR;
  const out: SceneNode[] = [];
  for (const [dx, dy] of [[-44, -44], [44, -44], [-44, 44], [44, 44]] as const) out.push(...box(x + dx - 5, y + dy - 5, 0, 10, 10, body[0], "galv", { hl: false }));
  out.push(...box(x - 30, y - 30, 0, 60, 60, 48, "dark"));
  out.push(cylinder([x, y, 80], "z", body[0] - 80, [14, r], url("silo-cone"), 32));
  out.push(cylinder([x, y, body[0]], "z", body[1] - body[0], r, url("tube-v"), 32));
  out.push(disc([x, y, body[1]], "z", r, url("m-galv-t"), 32));
  for (const z of [body[0] + 70, body[0] + 150]) out.push(ringLine(x, y, z, r));
  // The outlet, and the duct along the back of the line with drops to the machines.
  out.push(cylinder([x, y, body[1]], "z", duct - body[1], 18, url("tube-v")));
  out.push(ellipsoid([x, y, duct], 20, url("tube-h")));
  out.push(cylinder([500, y, duct], "x", x - 500, 18, url("tube-h")));
  for (const dx of [520, 1040, 1560]) {
    out.push(cylinder([dx, y, 250], "z", duct - 250, 12, url("tube-v")));
    out.push(ellipsoid([dx, y, duct], 19, url("tube-h")));
    out.push(cylinder([dx, y, 250], "y", 40, 12, url("hose")));
  }
  return out;
}

function ringLine(x: number, y: number, z: number, r: number): SceneNode {
  // The visible front half of a hoop around a vertical cylinder.
  const pts: P3[] = [];
  for (let i = 0; i <= 16; i++) {
    const th = (-Math.PI / 4) + (Math.PI * i) / 16;
    pts.push([x + r * Math.cos(th), y + r * Math.sin(th), z]);
  }
  return group(pts.slice(1).map((p, i) => line(pts[i]!, p, "#dfe4e8", 1.2, { op: 0.35 })));
}

function fog(): SceneNode[] {
  return [
    group(
      [
        disc([300, 150, 30], "z", 700, url("fog0"), 32),
        disc([1500, 80, 30], "z", 800, url("fog1"), 32),
        disc([2100, 350, 20], "z", 500, url("fog2"), 32),
        disc([-300, 300, 20], "z", 420, url("fog2"), 32),
      ],
      { clip: "clip-hall" },
    ),
  ];
}

export function hallLayer(): SceneNode[] {
  return [...walls(), ...columns(), ...racks(), ...dustCollector(), ...fog()];
}

export type { MaterialName };
