// The floor layer (without its shared definitions): the slab, the faint
// grid, light pools, station outlines, yellow floor lines, floor labels,
// the design desk's data line, and every shadow.
import { move } from "./keyframes";
import { CONVEYOR, DESK_LABEL, DESK_POS, HALL, LABEL_DX, LABEL_Y, LAMPS, OUTLINE_Y0, SHAFT_DIR, WALL_X, WALL_Y, WINDOW, WINDOWS } from "./layout";
import { group, type SceneNode } from "./nodes";
import { box, disc, floorRect, line, poly, url } from "./shapes";
import { DESK, DESK_LABEL_COLOUR, LABEL_COLOUR, LABEL_LIT, OUTLINE, STATIONS } from "./stations";
import { STEP, wt, type Tracks } from "./timeline";

export const GRID = 130;
export const YELLOW = "#f5c518";

/** Where a window's night light reaches the floor: its four corners. */
export function shaftFloor(cx: number): [number, number, number][] {
  const { w, z0, z1 } = WINDOW;
  const hit = (x: number, z: number): [number, number, number] => [x + SHAFT_DIR[0] * z, WALL_Y + SHAFT_DIR[1] * z, 0];
  return [hit(cx - w / 2, z0), hit(cx + w / 2, z0), hit(cx + w / 2, z1), hit(cx - w / 2, z1)];
}

export function floorLayer(T: Tracks, shadows: SceneNode[]): SceneNode[] {
  T.add("label", STEP, [move(wt(0), wt(0.25), { fill: LABEL_LIT }), move(STEP - 0.25, STEP, { fill: LABEL_COLOUR })], { fill: LABEL_COLOUR });
  T.add("flow", 1.2, [move(0, 1.2, { dash: -34 }, "linear")]);
  const { x0, x1, y0, y1, slab } = HALL;
  const out: SceneNode[] = [...box(x0, y0, slab, x1 - x0, y1 - y0, -slab, "slab")];
  out.push(poly([[x0, y1, slab], [x1, y1, slab], [x1, y1, 0], [x0, y1, 0]], url("slab-edge")), poly([[x1, y0, slab], [x1, y1, slab], [x1, y1, 0], [x1, y0, 0]], url("slab-edge")));
  // The grid: faint white lines every 130 units.
  const grid: SceneNode[] = [];
  for (let x = Math.ceil(WALL_X / GRID) * GRID; x < x1; x += GRID) grid.push(line([x, WALL_Y, 0], [x, y1, 0], "#fff", 1.5, { op: 0.04 }));
  for (let y = Math.ceil(WALL_Y / GRID) * GRID; y < y1; y += GRID) grid.push(line([WALL_X, y, 0], [x1, y, 0], "#fff", 1.5, { op: 0.04 }));
  out.push(group(grid));
  // Pools of lamp light and patches of night light from the windows.
  LAMPS.forEach(([lx, ly], i) => out.push(disc([lx, ly, 0], "z", 270, url(`pool${i}`), 32)));
  WINDOWS.forEach((cx, i) => out.push(poly(shaftFloor(cx), url(`patch${i}`))));
  // Station outlines and the yellow walkway lines.
  const [ox, oy] = OUTLINE;
  for (const s of STATIONS) out.push(floorRect(s.x - ox / 2, OUTLINE_Y0, ox, oy, "none", { stroke: "#fff", strokeOp: 0.08, strokeW: 2 }));
  out.push(line([DESK_POS.x + DESK_POS.sx + 40, 350, 0], [x1 - 10, 350, 0], YELLOW, 4, { op: 0.5 }));
  out.push(line([CONVEYOR.x0, -186, 0], [2060, -186, 0], YELLOW, 4, { op: 0.45, dash: [26, 18] }));
  // Floor labels: the stations light up while they work; the desk's does not.
  for (const s of STATIONS) out.push({ k: "t", at: [s.x - ox / 2 + LABEL_DX, LABEL_Y], num: s.num, key: s.key, fill: LABEL_COLOUR, anim: "label" });
  out.push({ k: "t", at: [DESK_LABEL.x, DESK_LABEL.y], num: DESK.num, key: DESK.key, fill: DESK_LABEL_COLOUR });
  // The data line from the design desk to the line, flowing.
  out.push(line([DESK_POS.x + 110, DESK_POS.y - 4, 0], [0, CONVEYOR.y1 + 6, 0], "#f0525a", 3, { op: 0.55, dash: [10, 24], anim: "flow", cap: "round" }));
  out.push(...shadows);
  return out;
}
