// The moving line: conveyor, stock, the four machines and the batches of
// boards. Machines work in every step (period 6.3 s); a batch's own
// changes follow its six-step life (37.8 s). The six batches are one step
// apart, so the line is drawn as six slots instead: slot s shows a batch
// during step s of its life, with period 6.3 s, and every slot starts over
// at the end of the step, where it looks as the next slot began. Each running
// animation costs the engine work for as long as it runs, whether its value
// changes or not, and most of a batch's tracks change in one step
// only: in a slot, a track that changes nothing is written as fixed values
// on its element, and an element that shows nothing in the step is left out.
import { project, type P2, type P3 } from "./geom";
import { changes, cutAt, DEFAULTS, move, sliceTrack, type Track, type Values } from "./keyframes";
import { BOARD, CONVEYOR, CZ, SPREAD, STACK_DY, TOPZ, X } from "./layout";
import { drawsNothing, group, type SceneNode } from "./nodes";
import { box, cylinder, disc, ellipsoid, floorRect, line, poly, shadow, url } from "./shapes";
import { BATCHES, LIFE, STEP, Tracks, bt, st, wt } from "./timeline";

/** Opacity of the signal lamps and screen marks while the line waits. */
export const LAMP_IDLE = 0.18;

export function commonTracks(T: Tracks): void {
  T.add("lamp", STEP, [move(wt(0), wt(0.2), { op: 1 }), move(STEP - 0.2, STEP, { op: LAMP_IDLE })], { op: LAMP_IDLE });
}

/** A control cabinet with its screen (red mark lit during work) and a signal lamp on top. */
function cabinet(x: number, y: number, sx: number, sy: number, h: number, screen: string): SceneNode[] {
  const fy = y + sy;
  const out = box(x, y, 0, sx, sy, h, "paint");
  const [a, b, z0, z1] = [x + 8, x + sx - 8, h - 70, h - 22];
  out.push(poly([[a, fy, z0], [b, fy, z0], [b, fy, z1], [a, fy, z1]], url(`screen-${screen}`)));
  for (let i = 0; i < 3; i++) out.push(line([a + 6, fy, z1 - 10 - i * 9], [a + 6 + (b - a) * (0.55 - i * 0.12), fy, z1 - 10 - i * 9], "#7fa7d6", 2, { op: 0.5 }));
  out.push(group([poly([[b - 16, fy, z0 + 6], [b - 5, fy, z0 + 6], [b - 5, fy, z0 + 17], [b - 16, fy, z0 + 17]], "#ff3b30")], { anim: "lamp" }));
  out.push(...box(x + 4, fy, 18, sx - 8, 1, 30, "dark", { hl: false }));
  // The signal tower: a steel stem and a red lamp that lights while the machine works.
  const cx = x + sx - 14;
  const cy = y + sy / 2;
  out.push(cylinder([cx, cy, h], "z", 26, 3, url("m-steel-f"), 24));
  out.push(cylinder([cx, cy, h + 26], "z", 8, 7, url("m-dark-f"), 24));
  out.push(
    group(
      [
        disc([cx, cy, h + 44], "y", 34, url("lamp-glow"), 24),
        cylinder([cx, cy, h + 34], "z", 16, 7, url("lamp-red"), 24),
      ],
      { anim: "lamp" },
    ),
  );
  out.push(cylinder([cx, cy, h + 50], "z", 4, 7.5, url("m-dark-t"), 24));
  return out;
}

function conveyor(): { back: SceneNode[]; front: SceneNode[] } {
  const { x0, x1, y0, y1 } = CONVEYOR;
  const back: SceneNode[] = [];
  const front: SceneNode[] = [];
  for (let x = x0 + 10; x < x1; x += 260) back.push(...box(x, y0 + 2, 0, 10, 10, CZ - 20, "dark", { hl: false }));
  back.push(...box(x0, y0, CZ - 24, x1 - x0, 10, 24, "dark"));
  back.push(floorRect(x0, y0 + 10, x1 - x0, y1 - y0 - 20, url("m-rubber-t"), {}, CZ - 4));
  back.push(floorRect(x0, y0 + 10, x1 - x0, y1 - y0 - 20, url("rollers"), {}, CZ - 4));
  for (let x = x0 + 10; x < x1; x += 260) front.push(...box(x, y1 - 12, 0, 10, 10, CZ - 20, "dark", { hl: false }));
  front.push(...box(x0, y1 - 10, CZ - 24, x1 - x0, 10, 24, "dark"));
  front.push(poly([[x0, y1, CZ - 20], [x1, y1, CZ - 20], [x1, y1, CZ - 4], [x0, y1, CZ - 4]], url("bolts")));
  return { back, front };
}

function stock(): SceneNode[] {
  const x = X.stock - BOARD.sx / 2;
  const out = box(x - 6, -BOARD.sy / 2 - 10, 0, BOARD.sx + 12, BOARD.sy + 20, 12, "pallet");
  out.push(...box(x, -BOARD.sy / 2, 12, BOARD.sx, BOARD.sy, CZ - 12, "board"));
  for (let z = 18; z < CZ; z += 7) out.push(line([x, BOARD.sy / 2, z], [x + BOARD.sx, BOARD.sy / 2, z], "#5d5246", 1, { op: 0.45 }), line([x + BOARD.sx, -BOARD.sy / 2, z], [x + BOARD.sx, BOARD.sy / 2, z], "#5d5246", 1, { op: 0.35 }));
  return out;
}

/** Two floor rails along x under a gantry. */
function rails(w: number, y: number): SceneNode[] {
  return box(w - 210, y - 8, 0, 420, 16, 12, "steel");
}

/** A gantry leg standing on a rail. */
const leg = (x: number, y: number, h: number) => box(x - 18, y - 9, 12, 36, 18, h - 12, "paint");

// --- The safety fence behind the line ------------------------------------

export const FENCE = { x0: -300, x1: 2060, y: -196, h: 150, bay: 262 } as const;

function fence(): SceneNode[] {
  const { x0, x1, y, h, bay } = FENCE;
  const out: SceneNode[] = [];
  out.push(poly([[x0, y, 8], [x1, y, 8], [x1, y, h], [x0, y, h]], url("mesh")));
  for (let x = x0; x <= x1 + 1; x += bay) out.push(...box(x - 3, y - 3, 0, 6, 6, h + 4, "yellow", { hl: false }));
  out.push(line([x0, y, h], [x1, y, h], "#c99a12", 3), line([x0, y, 8], [x1, y, 8], "#a27a0c", 2, { op: 0.8 }));
  return out;
}

// --- The panel saw (02) ---------------------------------------------------

/** The saw's kerfs, relative to the station: the gantry starts at the first. */
const KERF = [-BOARD.part / 2, BOARD.part / 2];
const SAW = { beamZ: 240, bladeZ: 140, bladeR: 48, plunge: 30, carriageY: -150, travel: 300 } as const;
/** Carriage speed while cutting (linear), for the kerfs' timing. */
const SAW_SPEED = SAW.travel / 1.5;
/** Work times when the blade crosses the board's two long edges, for each pass. */
const pass = (start: number, fromY: number, toY: number): [number, number] => {
  const dir = Math.sign(toY - fromY);
  const at = (y: number) => start + Math.abs(y - fromY) / SAW_SPEED;
  return dir > 0 ? [at(-BOARD.sy / 2), at(BOARD.sy / 2)] : [at(BOARD.sy / 2), at(-BOARD.sy / 2)];
};
export const KERF_TIMES = [pass(0.3, SAW.carriageY, SAW.carriageY + SAW.travel), pass(2.6, SAW.carriageY + SAW.travel, SAW.carriageY)] as const;

function sawTracks(T: Tracks): void {
  T.add("saw-x", STEP, [move(0.2, 1.2, { at: [0, 0, 0] }), move(wt(2.0), wt(2.4), { at: [KERF[1]! - KERF[0]!, 0, 0] })], { at: [KERF[1]! - KERF[0]!, 0, 0] });
  T.add("saw-y", STEP, [move(wt(0.3), wt(1.8), { at: [0, SAW.travel, 0] }, "linear"), move(wt(2.6), wt(4.1), { at: [0, 0, 0] }, "linear")]);
  const down = { at: [0, 0, -SAW.plunge] as const };
  const up = { at: [0, 0, 0] as const };
  T.add("saw-z", STEP, [move(wt(0), wt(0.3), down), move(wt(1.8), wt(2.0), up), move(wt(2.4), wt(2.6), down), move(wt(4.1), wt(4.3), up)]);
  // Dust thrown from the blade in short bursts while it cuts.
  for (let i = 0; i < 6; i++) {
    const moves = [];
    for (const [a, b] of KERF_TIMES) {
      for (let t = a + i * 0.045; t + 0.32 < b + 0.2; t += 0.3) {
        const sgn = i % 2 ? 1 : -1;
        moves.push(move(wt(t), wt(t + 0.02), { at: [0, 0, 0], op: 1 }, "linear"));
        moves.push(move(wt(t + 0.02), wt(t + 0.3), { at: [sgn * (18 + i * 6), (i - 2.5) * 8, 26 + i * 7], op: 0 }, "ease"));
      }
    }
    T.add(`saw-dust${i}`, STEP, moves, { op: 0 });
  }
}

function saw(T: Tracks): { back: SceneNode[]; front: SceneNode[]; shadows: SceneNode[] } {
  sawTracks(T);
  const w = X.saw;
  const kx = w + KERF[0]!;
  const back: SceneNode[] = [...rails(w, -150), group(leg(kx, -150, SAW.beamZ), { anim: "saw-x" }), ...cabinet(w + 215, -175, 58, 50, 160, "saw")];
  const y0 = SAW.carriageY;
  const bz = SAW.bladeZ;
  // The blade is clipped to what shows above the board and in front of it.
  const blade: SceneNode[] = [
    cylinder([kx - 2, y0, bz], "x", 4, SAW.bladeR, url("blade"), 32),
    ...box(kx - 8, y0 - 52, bz - 4, 16, 104, 56, "red"),
    // Dust starts where the lowered blade meets the board.
    ...Array.from({ length: 6 }, (_, i) =>
      group([ellipsoid([kx, y0, TOPZ + 4 + SAW.plunge], [5, 5, 5], url(i % 3 ? "sawdust" : "spark"))], { anim: `saw-dust${i}` }),
    ),
  ];
  const carriage: SceneNode[] = [...box(kx - 26, y0 - 30, SAW.beamZ - 44, 52, 60, 44, "dark"), group(blade, { anim: "saw-z" })];
  const front: SceneNode[] = [
    ...rails(w, 150),
    group(
      [
        ...leg(kx, 150, SAW.beamZ),
        ...box(kx - 22, -172, SAW.beamZ, 44, 344, 30, "red"),
        group([group(carriage, { anim: "saw-y" })], { clip: "clip-blade" }),
      ],
      { anim: "saw-x" },
    ),
  ];
  const shadows = [shadow(w - 210, -170, 420, 340, 0.55), shadow(w + 215, -175, 58, 50)];
  return { back, front, shadows };
}

/** The blade's clip in the plane of the first kerf: above the board's top, or in front of it. */
export function bladeClip(): P2[] {
  const kx = X.saw + KERF[0]!;
  const h = BOARD.sy / 2;
  const pts: P3[] = [[kx, -600, TOPZ], [kx, h, TOPZ], [kx, h, -200], [kx, 600, -200], [kx, 600, 800], [kx, -600, 800]];
  return pts.map((p) => project(p[0], p[1], p[2]));
}

// --- The edge bander (03) -------------------------------------------------

const EDGE = { from: -230, to: 230, start: 0.2, end: 4.2 } as const;
const EDGE_SPEED = (EDGE.to - EDGE.from) / (EDGE.end - EDGE.start);

/** Centre of part k after the saw has spread the parts, relative to the board's centre. */
export const partCentre = (k: number) => (k - 1) * (BOARD.part + SPREAD);

/** Work times when the bander's head passes the ends of part k. */
export function bandTimes(k: number): [number, number] {
  const c = partCentre(k);
  return [EDGE.start + (c - BOARD.part / 2 - EDGE.from) / EDGE_SPEED, EDGE.start + (c + BOARD.part / 2 - EDGE.from) / EDGE_SPEED];
}

function bander(T: Tracks): { back: SceneNode[]; front: SceneNode[]; shadows: SceneNode[] } {
  const span = EDGE.to - EDGE.from;
  T.add("edge-head", STEP, [move(0.1, 1.7, { at: [0, 0, 0] }), move(wt(EDGE.start), wt(EDGE.end), { at: [span, 0, 0] }, "linear")], { at: [span, 0, 0] });
  const w = X.edge;
  const back: SceneNode[] = [
    ...box(w - 240, -178, 0, 480, 60, 150, "paint"),
    ...box(w - 240, -178, 150, 480, 60, 14, "red"),
    ...box(w + 124, -166, 164, 82, 36, 12, "dark", { hl: false }),
    ...box(w + 120, -170, 164, 90, 44, 30, "glass"),
    cylinder([w - 150, -148, 164], "z", 10, 40, url("m-red-f"), 32),
    disc([w - 150, -148, 174], "z", 40, url("coil"), 32),
    disc([w - 150, -148, 174.5], "z", 12, url("hub"), 24),
    ...cabinet(w + 250, -175, 58, 50, 170, "edge"),
  ];
  const hx = w + EDGE.from;
  const head: SceneNode[] = [
    ...box(hx - 28, 112, 40, 56, 34, 62, "red"),
    cylinder([hx, BOARD.sy / 2 + 8, CZ], "z", 16, 8, url("m-rubber-f"), 24),
    disc([hx + 10, 128, 102], "z", 14, url("coil"), 24),
  ];
  const front: SceneNode[] = [...box(w - 250, 130, 0, 500, 14, 40, "steel"), group(head, { anim: "edge-head" })];
  const shadows = [shadow(w - 240, -178, 480, 60), shadow(w - 250, 130, 500, 14, 0.55)];
  return { back, front, shadows };
}

// --- The CNC drill (04) ---------------------------------------------------

const DRILL = { beamZ: 240, headZ: 130, plunge: 26 } as const;
/** Work times when the spindles reach the parts: holes appear in part k then. */
export const DRILL_HITS = [0.45, 1.85, 3.25];
/** The holes of a part: two rows of three, relative to its centre. */
export const HOLES: readonly (readonly [number, number])[] = [-50, 0, 50].flatMap((dy) => [[-30, dy], [30, dy]] as const);

function drill(T: Tracks): { back: SceneNode[]; front: SceneNode[]; shadows: SceneNode[] } {
  const p = (k: number) => partCentre(k) - partCentre(0);
  T.add("drill-x", STEP, [move(0.2, 1.4, { at: [0, 0, 0] }), move(wt(0.9), wt(1.4), { at: [p(1), 0, 0] }), move(wt(2.3), wt(2.8), { at: [p(2), 0, 0] })], { at: [p(2), 0, 0] });
  const moves = DRILL_HITS.flatMap((hit) => [move(wt(hit - 0.35), wt(hit), { at: [0, 0, -DRILL.plunge] }), move(wt(hit + 0.15), wt(hit + 0.45), { at: [0, 0, 0] })]);
  T.add("drill-z", STEP, moves);
  const w = X.drill;
  const gx = w + partCentre(0);
  const spindles = HOLES.slice().sort((a, b) => a[1] - b[1] || a[0] - b[0]);
  const head: SceneNode[] = [
    ...box(gx - 52, -78, DRILL.headZ, 104, 156, 58, "dark"),
    ...box(gx - 52, -78, DRILL.headZ + 58, 104, 156, 6, "red", { hl: false }),
    ...spindles.map(([dx, dy]) => cylinder([gx + dx, dy, TOPZ + DRILL.plunge], "z", DRILL.headZ - TOPZ - DRILL.plunge, 4, url("tube-v"), 24)),
  ];
  const back: SceneNode[] = [...rails(w, -150), group(leg(gx, -150, DRILL.beamZ), { anim: "drill-x" }), ...cabinet(w + 215, -175, 58, 50, 160, "drill")];
  const front: SceneNode[] = [
    ...rails(w, 150),
    group(
      [
        ...leg(gx, 150, DRILL.beamZ),
        ...box(gx - 24, -170, DRILL.beamZ, 48, 340, 30, "paint"),
        ...box(gx - 14, -30, DRILL.headZ + 64, 28, 60, DRILL.beamZ - DRILL.headZ - 64, "steel"),
        group(head, { anim: "drill-z" }),
      ],
      { anim: "drill-x" },
    ),
  ];
  const shadows = [shadow(w - 210, -170, 420, 340, 0.55), shadow(w + 215, -175, 58, 50)];
  return { back, front, shadows };
}

// --- The stacker (05) -----------------------------------------------------

const STACKER = { postX: 215, beamZ: 278, plateZ: 100, grip: -24, lift: 90, pileZ: CZ } as const;

function stacker(T: Tracks): { back: SceneNode[]; pile: SceneNode[]; front: SceneNode[]; shadows: SceneNode[] } {
  const { grip, lift } = STACKER;
  T.add("stk-y", STEP, [move(wt(1.0), wt(2.0), { at: [0, STACK_DY, 0] }), move(wt(3.1), wt(4.1), { at: [0, 0, 0] })]);
  T.add("stk-z", STEP, [
    move(wt(0), wt(0.4), { at: [0, 0, grip] }),
    move(wt(0.6), wt(1.0), { at: [0, 0, grip + lift] }),
    move(wt(2.0), wt(2.5), { at: [0, 0, grip] }),
    move(wt(2.7), wt(3.1), { at: [0, 0, 0] }),
  ]);
  const w = X.stacker;
  const px = STACKER.postX;
  const back: SceneNode[] = [
    ...box(w - px - 14, -152, 0, 28, 28, STACKER.beamZ + 26, "paint"),
    ...box(w + px - 14, -152, 0, 28, 28, STACKER.beamZ + 26, "paint"),
    ...cabinet(w + 240, -170, 52, 50, 150, "stack"),
  ];
  // The pile of finished parts beside the line, on a pallet.
  const half = BOARD.sy / 2;
  const pile: SceneNode[] = box(w - 205, STACK_DY - half - 12, 0, 410, BOARD.sy + 24, 12, "pallet");
  for (let k = 0; k < 3; k++) {
    const c = w + partCentre(k);
    pile.push(...box(c - BOARD.part / 2, STACK_DY - half, 12, BOARD.part, BOARD.sy, STACKER.pileZ - 12, "board"));
    for (let z = 12 + BOARD.sz; z < STACKER.pileZ; z += BOARD.sz) pile.push(line([c - BOARD.part / 2, STACK_DY + half, z], [c + BOARD.part / 2, STACK_DY + half, z], "#a3242a", 2, { op: 0.7 }));
  }
  const plate: SceneNode[] = [
    ...box(w - 6, -6, STACKER.plateZ + 12, 12, 12, 110, "steel", { hl: false }),
    ...box(w - 200, -half - 6, STACKER.plateZ, 400, BOARD.sy + 12, 12, "steel"),
    poly([[w - 196, half + 6, STACKER.plateZ + 2], [w + 196, half + 6, STACKER.plateZ + 2], [w + 196, half + 6, STACKER.plateZ + 10], [w - 196, half + 6, STACKER.plateZ + 10]], url("bolts")),
  ];
  const carriage: SceneNode[] = [
    ...box(w - px - 10, -18, STACKER.beamZ - 26, 2 * px + 20, 36, 22, "red"),
    group(plate, { anim: "stk-z" }),
    ...box(w - 13, -13, STACKER.beamZ - 80, 26, 26, 54, "dark"),
  ];
  const front: SceneNode[] = [
    ...box(w - px - 12, -152, STACKER.beamZ, 24, 480, 26, "paint"),
    group(carriage, { anim: "stk-y" }),
    ...box(w + px - 12, -152, STACKER.beamZ, 24, 480, 26, "paint"),
  ];
  const shadows = [shadow(w - px - 14, -152, 2 * px + 28, 28), shadow(w - 205, STACK_DY - half - 12, 410, BOARD.sy + 24, 0.6), shadow(w + 240, -170, 52, 50)];
  return { back, pile, front, shadows };
}

// --- Batches ---------------------------------------------------------------

/** A batch's tracks over its life: moving along the line, cutting, banding, drilling, stacking. */
export function batchTracks(T: Tracks): void {
  const along = [move(0.2, 1.6, { op: 1 }, "linear"), move(LIFE - 0.5, LIFE, { op: 0 }, "linear")];
  for (let s = 1; s < BATCHES; s++) along.push(move(st(s), st(s) + 1.9, { at: [520 * s, 0, 0] }));
  T.add("batch", LIFE, along, { op: 0 });
  // The outer parts move apart after the cut, while going to the bander.
  T.add("part0", LIFE, [move(st(3) + 0.2, st(3) + 1.7, { at: [-SPREAD, 0, 0] })]);
  T.add("part2", LIFE, [move(st(3) + 0.2, st(3) + 1.7, { at: [SPREAD, 0, 0] })]);
  // The stacker lifts the parts, carries them aside and sets them on the pile.
  T.add("stack", LIFE, [
    move(bt(5, 0.6), bt(5, 1.0), { at: [0, 0, STACKER.lift] }),
    move(bt(5, 1.0), bt(5, 2.0), { at: [0, STACK_DY, STACKER.lift] }),
    move(bt(5, 2.0), bt(5, 2.5), { at: [0, STACK_DY, 0] }),
  ]);
  // The kerfs: drawn as the blade passes (dash offset), the glow dies away.
  const len = BOARD.sy;
  KERF_TIMES.forEach(([a, b], i) => {
    const n = "ab"[i];
    T.add(`kerf-${n}`, LIFE, [move(bt(2, a), bt(2, b), { dash: 0 }, "linear"), move(st(3) + 0.1, st(3) + 0.7, { op: 0 }, "linear")], { dash: len });
    T.add(`glow-${n}`, LIFE, [move(bt(2, a), bt(2, b), { dash: 0 }, "linear"), move(bt(2, b + 0.05), bt(2, b + 1.2), { op: 0 })], { dash: len });
  });
  for (let k = 0; k < 3; k++) {
    const [a, b] = bandTimes(k);
    T.add(`band${k}`, LIFE, [move(bt(3, a), bt(3, b), { dash: 0 }, "linear")], { dash: BOARD.part });
    T.add(`holes${k}`, LIFE, [move(bt(4, DRILL_HITS[k]!), bt(4, DRILL_HITS[k]! + 0.12), { op: 1 }, "linear")], { op: 0 });
  }
}

/** What a batch draws, at the stock, with the names of its life's tracks; the outer group moves it along. */
export function batchContent(): SceneNode {
  const x0 = X.stock;
  const half = BOARD.sy / 2;
  const parts: SceneNode[] = [];
  for (let k = 0; k < 3; k++) {
    const c = x0 + (k - 1) * BOARD.part;
    const a = c - BOARD.part / 2;
    const holes = HOLES.map(([dx, dy]): SceneNode => ({ k: "u", id: "sym-hole", at: project(c + dx, dy, TOPZ) }));
    const body: SceneNode[] = [
      ...box(a, -half, CZ, BOARD.part, BOARD.sy, BOARD.sz, "board"),
      line([a + 2, half, CZ + BOARD.sz / 2], [a + BOARD.part - 2, half, CZ + BOARD.sz / 2], "#c4363a", 10, { dash: BOARD.part, anim: `band${k}` }),
      group(holes, { anim: `holes${k}` }),
    ];
    parts.push(k === 1 ? group(body) : group(body, { anim: `part${k}` }));
  }
  const kerfs: SceneNode[] = KERF.flatMap((dx, i) => {
    const n = "ab"[i];
    const [ya, yb] = i === 0 ? [-half, half] : [half, -half];
    const a: P3 = [x0 + dx, ya, TOPZ + 0.5];
    const b: P3 = [x0 + dx, yb, TOPZ + 0.5];
    return [
      line(a, b, "#2b2118", 3, { dash: BOARD.sy, anim: `kerf-${n}` }),
      line(a, b, "#ff8c32", 10, { dash: BOARD.sy, anim: `glow-${n}`, filter: url("line-glow") }),
      line(a, b, "#fff4d6", 2.5, { dash: BOARD.sy, anim: `glow-${n}` }),
    ];
  });
  return group([group(parts, { anim: "stack" }), ...kerfs], { anim: "batch" });
}

/** The values that differ from what an element shows without them. */
function unlikeDefaults(v: Values): Values {
  const out: Values = {};
  for (const [p, value] of Object.entries(v) as [keyof Values, unknown][]) {
    if (JSON.stringify(value) !== JSON.stringify(DEFAULTS[p])) (out as Record<string, unknown>)[p] = value;
  }
  return out;
}

/** A batch's life tracks with every move that runs across a step's end cut there, so that each step can be sliced out. */
function cutAtSteps(life: Iterable<Track>): Track[] {
  const ends = Array.from({ length: BATCHES - 1 }, (_, i) => st(i + 1));
  return [...life].map((track) => cutAt(track, ends));
}

/**
 * The life tracks (cut at the steps' ends) during step `s`: each as a track
 * of one step when it changes in that step (named "slot<s>-<name>"),
 * otherwise as the values it holds throughout the step.
 */
function slotTracks(life: readonly Track[], s: number): Map<string, Track | Values> {
  return new Map(
    life.map((track) => {
      const slice = sliceTrack(track, st(s), st(s + 1));
      return [track.name, changes(slice) ? { ...slice, name: `slot${s}-${track.name}` } : unlikeDefaults(slice.from ?? {})];
    }),
  );
}

/** The nodes as one slot draws them: animated by its tracks, holding its fixed values, without what shows nothing. */
function inSlot(nodes: readonly SceneNode[], tracks: ReadonlyMap<string, Track | Values>): SceneNode[] {
  return nodes.flatMap((n): SceneNode[] => {
    if (n.k !== "g" && n.k !== "l") return [n];
    let out = n;
    const track = n.anim ? tracks.get(n.anim) : undefined;
    if (track && "moves" in track) out = { ...n, anim: track.name };
    else if (track) {
      if (drawsNothing(n, track)) return [];
      out = { ...n };
      delete out.anim;
      if (Object.keys(track).length) out.fixed = track;
    }
    return [out.k === "g" ? { ...out, c: inSlot(out.c, tracks) } : out];
  });
}

export interface LineParts {
  back: SceneNode[];
  batches: SceneNode[];
  front: SceneNode[];
  shadows: SceneNode[];
}

export function productionLine(T: Tracks): LineParts {
  commonTracks(T);
  const life = new Tracks();
  batchTracks(life);
  const c = conveyor();
  const s = saw(T);
  const e = bander(T);
  const d = drill(T);
  const k = stacker(T);
  // Painted in slot order, nearest the stock first: a batch leaving the stock covers the next one
  // fading in behind it.
  const content = batchContent();
  const cut = cutAtSteps(life.all.values());
  const batches = Array.from({ length: BATCHES }, (_, s) => {
    const tracks = slotTracks(cut, s);
    for (const t of tracks.values()) if ("moves" in t) T.add(t.name, t.period, t.moves, t.from);
    return inSlot([content], tracks);
  }).flat();
  const shadows = [
    shadow(X.stock - BOARD.sx / 2 - 6, -BOARD.sy / 2 - 10, BOARD.sx + 12, BOARD.sy + 20),
    shadow(CONVEYOR.x0, CONVEYOR.y0, CONVEYOR.x1 - CONVEYOR.x0, CONVEYOR.y1 - CONVEYOR.y0, 0.55),
    ...s.shadows,
    ...e.shadows,
    ...d.shadows,
    ...k.shadows,
  ];
  return {
    back: [...fence(), ...c.back, ...stock(), ...s.back, ...e.back, ...d.back, ...k.back, ...c.front, ...k.pile],
    batches,
    front: [...s.front, ...e.front, ...d.front, ...k.front],
    shadows,
  };
}

