// People and vehicles: the designer at the desk, the worker scanning at the
// stacker, the walking worker, the forklift, and the pallet being wrapped.
import { proj, type P2, type P3 } from "./geom";
import { move } from "./keyframes";
import { BOARD, DESK_POS, FORK_Y, STACK_DY, WALK_Y, X } from "./layout";
import { partCentre } from "./machines";
import { group, type SceneNode } from "./nodes";
import { box, capsule, cylinder, disc, ellipsoid, line, poly, roundShadow, shadow, url } from "./shapes";
import type { Tracks } from "./timeline";

interface Body {
  farLeg: SceneNode;
  nearLeg: SceneNode;
  farArm: SceneNode[];
  torso: SceneNode[];
  head: SceneNode[];
  nearArm: SceneNode[];
}

/**
 * A standing worker at (x, y) facing along x (dir 1 or −1): legs, a torso
 * in a hi-vis vest, arms hanging, a head with a helmet. Far is −y.
 */
function worker(x: number, y: number, dir: 1 | -1, helmet: string): Body {
  const leg = (dy: number) => capsule([x, y + dy, 74], [x + dir * 2, y + dy, 8], 7.5, url("m-cloth-f"));
  const boot = (dy: number) => ellipsoid([x + dir * 5, y + dy, 5], [11, 6, 5], url("boot"));
  const arm = (dy: number): SceneNode[] => [capsule([x, y + dy, 122], [x + dir * 3, y + dy * 1.05, 84], 5.5, url("shirt")), ellipsoid([x + dir * 3, y + dy * 1.05, 80], 5.5, url("m-skin-t"))];
  return {
    farLeg: group([leg(-8), boot(-8)]),
    nearLeg: group([leg(8), boot(8)]),
    farArm: arm(-19),
    torso: [
      capsule([x, y, 86], [x, y, 120], [11, 15, 11], url("m-cloth-r")),
      capsule([x + dir * 1.5, y, 92], [x + dir * 1.5, y, 118], [10.5, 15.5, 10], url("m-vest-f")),
      line([x + dir * 11, y - 12, 100], [x + dir * 11, y + 12, 100], "#e8f0f0", 3, { op: 0.8 }),
      capsule([x, y - 13, 118], [x, y + 13, 118], 4.5, url("m-vest-t")),
    ],
    head: [
      ellipsoid([x, y, 134], [5, 5, 6], url("m-skin-f")),
      ellipsoid([x, y, 146], [10, 10, 12], url("face")),
      ellipsoid([x - dir * 1, y, 154], [12, 12, 8], url(helmet)),
      disc([x + dir * 2, y, 152], "z", 13, url(helmet), 24),
    ],
    nearArm: arm(19),
  };
}

// --- The design desk ------------------------------------------------------

function desk(T: Tracks): { nodes: SceneNode[]; shadows: SceneNode[] } {
  const { x, y, sx, sy } = DESK_POS;
  const top = 76;
  T.add("type", 0.6, [move(0, 0.15, { at: [0, 0, -3] }), move(0.15, 0.3, { at: [0, 0, 0] }), move(0.3, 0.45, { at: [3, 0, -3] }), move(0.45, 0.6, { at: [0, 0, 0] })]);
  T.add("cursor", 1, [move(0.49, 0.5, { op: 0 }, "hold"), move(0.99, 1, { op: 1 }, "hold")]);
  T.add("mouse", 3.4, [move(0.2, 0.9, { at: [7, -4, 0] }), move(1.2, 1.8, { at: [-3, 5, 0] }), move(2.3, 3.0, { at: [0, 0, 0] })]);
  T.add("puff", 3, [move(0, 0.4, { op: 0.9 }), move(0, 3, { at: [5, -6, 42] }, "linear"), move(1.4, 3, { op: 0 })], { op: 0 });
  const nodes: SceneNode[] = [];
  for (const [dx, dy] of [[4, 4], [sx - 10, 4], [4, sy - 10], [sx - 10, sy - 10]] as const) nodes.push(...box(x + dx, y + dy, 0, 6, 6, top - 6, "dark", { hl: false }));
  nodes.push(...box(x, y, top - 6, sx, sy, 6, "wood"));
  // The monitor faces the designer (and the viewer): its screen is on the front face.
  const mx = x + 125;
  const sy0 = y + 22;
  nodes.push(...box(mx - 22, y + 14, top, 44, 22, 3, "plastic"), ...box(mx - 5, y + 16, top + 3, 10, 8, 26, "plastic"));
  nodes.push(...box(mx - 70, sy0, top + 22, 140, 6, 90, "plastic"));
  const fy = sy0 + 6.2;
  const sc = (u: number, v: number): P3 => [mx - 64 + u, fy, top + 28 + v];
  nodes.push(poly([sc(0, 0), sc(128, 0), sc(128, 78), sc(0, 78)], url("monitor")));
  const screen: SceneNode[] = [];
  // A cabinet being designed: an isometric sketch in the screen's plane.
  const iso = (u: number, v: number, w: number): P3 => sc(30 + u * 0.9 - w * 0.55, 18 + v * 0.9 + w * 0.3);
  const edges: [number, number, number, number, number, number][] = [
    [0, 0, 0, 40, 0, 0], [0, 0, 0, 0, 44, 0], [40, 0, 0, 40, 44, 0], [0, 44, 0, 40, 44, 0],
    [0, 44, 0, 0, 44, 24], [40, 44, 0, 40, 44, 24], [0, 44, 24, 40, 44, 24], [0, 0, 0, 0, 0, 24], [0, 0, 24, 0, 44, 24],
    [0, 22, 0, 40, 22, 0],
  ];
  for (const [u0, v0, w0, u1, v1, w1] of edges) screen.push(line(iso(u0, v0, w0), iso(u1, v1, w1), "#9fd0ff", 1.2, { op: 0.9 }));
  for (let i = 0; i < 5; i++) screen.push(line(sc(86, 66 - i * 9), sc(86 + 30 - (i % 3) * 7, 66 - i * 9), "#d0e4ff", 2, { op: 0.55 }));
  screen.push(line(sc(117, 30), sc(117, 38), "#ffffff", 1.6, { anim: "cursor" }));
  screen.push(line(sc(0, 74), sc(128, 74), "#f0525a", 2, { op: 0.7 }));
  nodes.push(group(screen, { clip: "clip-screen" }));
  nodes.push(disc(sc(64, 40), "y", 90, url("monitor-glow"), 24));
  // Keyboard (its keys a dot pattern), mouse, mug with steam.
  const kx = mx - 50;
  nodes.push(...box(kx, y + 38, top, 84, 16, 3, "plastic"));
  nodes.push(poly([[kx + 3, y + 40, top + 3.2], [kx + 81, y + 40, top + 3.2], [kx + 81, y + 52, top + 3.2], [kx + 3, y + 52, top + 3.2]], url("dots")));
  const mouse: SceneNode[] = [ellipsoid([mx + 62, y + 46, top + 3], [6, 9, 3.5], url("m-plastic-t"))];
  nodes.push(group(mouse, { anim: "mouse" }));
  const mug: P3 = [x + 24, y + 26, top];
  nodes.push(cylinder(mug, "z", 22, 10, url("mug"), 24), disc([mug[0], mug[1], top + 22], "z", 9, url("coffee"), 24));
  for (let i = 0; i < 3; i++) {
    const puff = group([ellipsoid([mug[0], mug[1], top + 30], [9, 9, 9], url("steam"))], { anim: "puff" });
    nodes.push(i === 0 ? puff : group([puff], { delay: i }));
  }
  // The designer, seen from behind on a chair, typing with the left hand.
  const px = mx;
  const py = y + sy + 30;
  nodes.push(cylinder([px, py, 8], "z", 34, 3, url("m-steel-f"), 24));
  for (const a of [0, 1, 2, 3, 4]) {
    const th = (a * 2 * Math.PI) / 5 + 0.3;
    nodes.push(line([px, py, 8], [px + 24 * Math.cos(th), py + 24 * Math.sin(th), 4], "#1b1c1e", 4, { cap: "round" }));
  }
  nodes.push(...box(px - 24, py - 22, 42, 48, 42, 8, "plastic"));
  for (const dx of [-10, 10]) {
    nodes.push(capsule([px + dx, py - 2, 56], [px + dx, y + sy + 2, 56], 8, url("m-cloth-t")));
    nodes.push(capsule([px + dx, y + sy + 2, 56], [px + dx, y + sy - 4, 8], 7, url("m-cloth-f")));
    nodes.push(ellipsoid([px + dx, y + sy - 8, 5], [6, 10, 5], url("boot")));
  }
  const lx = px - 18;
  nodes.push(capsule([lx, py, 116], [lx - 4, py - 18, 92], 5.5, url("shirt")), capsule([lx - 4, py - 18, 92], [kx + 26 - 2, y + 48, top + 6], 5, url("shirt")));
  nodes.push(group([ellipsoid([kx + 26, y + 46, top + 6], [5, 6, 3.5], url("m-skin-t"))], { anim: "type" }));
  const rx = px + 18;
  nodes.push(capsule([rx, py, 116], [rx + 6, py - 18, 92], 5.5, url("shirt")), capsule([rx + 6, py - 18, 92], [mx + 60, y + 52, top + 7], 5, url("shirt")));
  nodes.push(group([ellipsoid([mx + 62, y + 48, top + 7], [5, 6, 3.5], url("m-skin-t"))], { anim: "mouse" }));
  nodes.push(capsule([px, py, 68], [px, py - 2, 114], [13, 10, 12], url("shirt")));
  nodes.push(ellipsoid([px, py - 2, 124], [5, 5, 6], url("m-skin-f")), ellipsoid([px, py - 4, 140], [10, 10, 12], url("face")), ellipsoid([px, py - 2, 143], [10.5, 10, 11], url("hair")));
  nodes.push(...box(px - 22, py + 18, 50, 44, 6, 56, "plastic"));
  const shadows = [shadow(x, y, sx, sy, 0.55), shadow(px - 26, py - 24, 52, 50, 0.55)];
  return { nodes, shadows };
}

// --- The worker scanning at the stacker ---------------------------------

function scanner(T: Tracks): { nodes: SceneNode[]; shadows: SceneNode[] } {
  T.add("laser", 4, [move(1, 1.05, { op: 1 }, "linear"), move(1.8, 1.85, { op: 0 }, "linear")], { op: 0 });
  T.add("tap", 4.5, [move(2, 2.12, { at: [0, 0, -4] }), move(2.12, 2.3, { at: [0, 0, 0] }), move(2.45, 2.57, { at: [0, 0, -4] }), move(2.57, 2.75, { at: [0, 0, 0] })]);
  const x = X.stacker + 268;
  const y = STACK_DY + 40;
  const b = worker(x, y, -1, "helmet");
  const hand: P3 = [x - 34, y - 20, 112];
  const target: P3 = [X.stacker + partCentre(2) + BOARD.part / 2, STACK_DY + 10, 38];
  const laser = group(
    [
      line(hand, target, "#ff2a20", 6, { op: 0.6, filter: url("line-glow") }),
      line(hand, target, "#ff5a4a", 1.6),
      ellipsoid(target, 4, "#ff6a5a"),
    ],
    { anim: "laser" },
  );
  const nodes: SceneNode[] = [
    b.farLeg,
    capsule([x, y - 19, 122], [x - 22, y - 20, 112], 5.5, url("shirt")),
    capsule([x - 22, y - 20, 112], hand, 5, url("shirt")),
    ...box(hand[0] - 10, hand[1] - 4, hand[2] - 4, 12, 8, 10, "plastic", { hl: false }),
    ellipsoid(hand, 5.5, url("m-skin-t")),
    laser,
    ...b.torso,
    ...b.head,
    b.nearLeg,
    capsule([x, y + 19, 122], [x - 8, y + 16, 96], 5.5, url("shirt")),
    ...box(x - 30, y + 2, 96, 22, 16, 2, "plastic", { hl: false }),
    poly([[x - 28, y + 4, 98.2], [x - 10, y + 4, 98.2], [x - 10, y + 16, 98.2], [x - 28, y + 16, 98.2]], url("tablet")),
    group([ellipsoid([x - 16, y + 12, 102], 5, url("m-skin-r"))], { anim: "tap" }),
  ];
  return { nodes, shadows: [roundShadow(x, y, 26, 0.55)] };
}

// --- The walking worker ---------------------------------------------------

export const WALK = { from: 70, to: 2330, time: 24, period: 30 } as const;

function walker(T: Tracks): { nodes: SceneNode[]; shadows: SceneNode[] } {
  const { from, to, time, period } = WALK;
  T.add("walk", period, [move(0, 0.6, { op: 1 }, "linear"), move(0, time, { at: [to - from, 0, 0] }, "linear"), move(time - 0.6, time, { op: 0 }, "linear")], { op: 0 });
  // The body bobs every 0.55 s. The track holds two bobs, so that its period (1.1 s, as the steps')
  // keeps its samples on the picture's grid of 0.1 s: a period of 0.55 s would put every other bob's
  // samples between the grid's and have the engine redraw twice as often.
  const bob = (t: number) => [move(t, t + 0.275, { at: [0, 0, 3] }), move(t + 0.275, t + 0.55, { at: [0, 0, 0] })];
  T.add("bob", 1.1, [...bob(0), ...bob(0.55)]);
  T.add("step-a", 1.1, [move(0, 0.55, { at: [9, 0, 0] }), move(0.55, 1.1, { at: [-9, 0, 0] })], { at: [-9, 0, 0] });
  T.add("step-b", 1.1, [move(0, 0.55, { at: [-9, 0, 0] }), move(0.55, 1.1, { at: [9, 0, 0] })], { at: [9, 0, 0] });
  const b = worker(from, WALK_Y, 1, "helmet-w");
  const nodes: SceneNode[] = [
    group(
      [
        group([b.farLeg], { anim: "step-a" }),
        group([group(b.farArm, { anim: "step-b" }), ...b.torso, ...b.head], { anim: "bob" }),
        group([b.nearLeg], { anim: "step-b" }),
        group([group(b.nearArm, { anim: "step-a" })], { anim: "bob" }),
      ],
      { anim: "walk" },
    ),
  ];
  return { nodes, shadows: [group([roundShadow(from, WALK_Y, 24, 0.55)], { anim: "walk" })] };
}

// --- The forklift ---------------------------------------------------------

export const FORK = { x: 2230, to: 150, period: 24 } as const;

function forklift(T: Tracks): { nodes: SceneNode[]; shadows: SceneNode[] } {
  const dist = FORK.to - FORK.x;
  T.add("fork", FORK.period, [move(0, 0.8, { op: 1 }, "linear"), move(0.3, 15, { at: [dist, 0, 0] }), move(14.2, 15, { op: 0 }, "linear")], { op: 0 });
  T.add("beacon", 0.9, [move(0, 0.08, { op: 1 }, "linear"), move(0.45, 0.55, { op: 0.2 }, "linear")], { op: 0.2 });
  const fx = FORK.x;
  const fy = FORK_Y;
  const W = 62;
  const n: SceneNode[] = [];
  // Its headlights on the floor ahead.
  n.push(poly([[fx - 96, fy + 8, 0.5], [fx - 330, fy - 40, 0.5], [fx - 330, fy + W + 40, 0.5], [fx - 96, fy + W - 8, 0.5]], url("headlight")));
  // Forks and the load they carry.
  for (const dy of [10, W - 18]) n.push(...box(fx - 100, fy + dy, 12, 92, 8, 4, "steel", { hl: false }));
  n.push(...box(fx - 102, fy + 2, 16, 92, W - 4, 10, "pallet"));
  n.push(...box(fx - 98, fy + 4, 26, 42, W - 8, 40, "cardboard"), ...box(fx - 52, fy + 4, 26, 42, W - 8, 36, "cardboard"), ...box(fx - 96, fy + 6, 66, 40, W - 12, 30, "cardboard"));
  // Mast, far side first.
  n.push(...box(fx - 10, fy + 6, 6, 8, 8, 168, "dark"));
  n.push(...box(fx - 10, fy + 10, 150, 8, W - 20, 8, "dark", { hl: false }));
  n.push(...box(fx - 10, fy + W - 14, 6, 8, 8, 168, "dark"));
  // Chassis, counterweight, the far guard posts, the driver, the near posts and the roof.
  n.push(...box(fx + 40, fy + 4, 56, 4, 4, 96, "steel", { hl: false }), ...box(fx + 118, fy + 4, 56, 4, 4, 96, "steel", { hl: false }));
  n.push(...box(fx, fy + 2, 12, 150, W - 4, 42, "yellow"));
  n.push(...box(fx + 120, fy, 12, 36, W, 58, "dark"));
  n.push(...box(fx + 156, fy + 4, 14, 6, W - 8, 16, "rubber", { hl: false }));
  n.push(...box(fx + 64, fy + 16, 54, 36, 30, 8, "plastic"));
  n.push(capsule([fx + 80, fy + 31, 66], [fx + 80, fy + 31, 100], [10, 14, 10], url("m-vest-r")));
  n.push(capsule([fx + 80, fy + 46, 98], [fx + 52, fy + 40, 82], 5, url("shirt")));
  n.push(ellipsoid([fx + 80, fy + 31, 116], [9, 9, 11], url("face")), ellipsoid([fx + 81, fy + 31, 124], [11, 11, 7], url("helmet")));
  n.push(line([fx + 46, fy + 26, 84], [fx + 46, fy + 40, 84], "#111", 3, { cap: "round" }));
  n.push(...box(fx + 40, fy + W - 8, 56, 4, 4, 96, "steel", { hl: false }), ...box(fx + 118, fy + W - 8, 56, 4, 4, 96, "steel", { hl: false }));
  n.push(...box(fx + 36, fy + 2, 152, 88, W - 4, 4, "dark"));
  for (let i = 1; i < 4; i++) n.push(line([fx + 36 + i * 22, fy + 2, 156], [fx + 36 + i * 22, fy + W - 2, 156], "#55595e", 1.5));
  // Wheels on the near side.
  for (const [wx, r] of [[fx + 28, 17], [fx + 122, 15]] as const) {
    n.push(cylinder([wx, fy + W - 10, r], "y", 12, r, url("wheel"), 24));
    n.push(disc([wx, fy + W + 2.5, r], "y", r * 0.45, url("rim"), 24));
  }
  // The beacon on the roof.
  const bc: P3 = [fx + 110, fy + W / 2, 156];
  n.push(group([disc([bc[0], bc[1], bc[2] + 6], "y", 34, url("beacon-glow"), 24), cylinder(bc, "z", 9, 5, url("beacon"), 24)], { anim: "beacon" }));
  const nodes = [group(n, { anim: "fork" })];
  const shadows = [group([shadow(fx - 102, fy, 258, W, 0.6)], { anim: "fork" })];
  return { nodes, shadows };
}

// --- The pallet being wrapped ---------------------------------------------

export const WRAP = { x: -680, y: -236, sx: 126, sy: 96, h: 120, period: 14, laps: 5, lap: 2.2, margin: 18 } as const;

function wrapper(T: Tracks): { nodes: SceneNode[]; shadows: SceneNode[] } {
  const { x, y, sx, sy, h, period, laps, lap, margin: m } = WRAP;
  const x0 = x - m;
  const x1 = x + sx + m;
  const y0 = y - m;
  const y1 = y + sy + m;
  // The film roll goes round the load (front, right, back, left), rising a little each lap.
  const corners: [number, number][] = [[x1, y1], [x1, y0], [x0, y0], [x0, y1]];
  const rise = (h - 30) / laps;
  const roll: ReturnType<typeof move>[] = [];
  const front: ReturnType<typeof move>[] = [];
  const start = 0.6;
  const q = lap / 4;
  for (let l = 0; l < laps; l++) {
    corners.forEach(([cx, cy], i) => {
      const t0 = start + l * lap + i * q;
      const z = (l + (i + 1) / 4) * rise;
      roll.push(move(t0, t0 + q, { at: [cx - x0, cy - y1, z] }, "linear"));
    });
    const t0 = start + l * lap;
    front.push(move(t0 + 2 * q - 0.01, t0 + 2 * q, { op: 0 }, "hold"), move(t0 + 4 * q - 0.01, t0 + 4 * q, { op: 1 }, "hold"));
  }
  roll.push(move(start + laps * lap + 0.4, period - 0.2, { at: [0, 0, 0] }));
  T.add("wrap-roll", period, roll);
  T.add("wrap-front", period, front);
  const bands = 5;
  const bh = (h - 8) / bands;
  for (let k = 0; k < bands; k++) {
    const t = start + (k + 1) * lap - 0.2;
    T.add(`film${k}`, period, [move(t, t + 0.4, { op: 1 }), move(period - 1.2, period - 0.4, { op: 0 })], { op: 0 });
  }
  const roller = (): SceneNode[] => [cylinder([x0, y1, 14], "z", 34, 6, url("mug"), 24), disc([x0, y1, 48], "z", 6, url("m-film-t"), 24)];
  const nodes: SceneNode[] = [];
  // The ring frame's back posts, the roll on its far side, the load, the film, the roll in front, the front posts.
  const post = (px: number, py: number) => box(px - 3, py - 3, 0, 6, 6, h + 70, "steel", { hl: false });
  nodes.push(...post(x0 - 12, y0 - 6), ...post(x1 + 12, y0 - 6));
  nodes.push(group(roller(), { anim: "wrap-roll" }));
  nodes.push(...box(x - 6, y - 6, 0, sx + 12, sy + 12, 12, "pallet"));
  nodes.push(...box(x, y, 12, sx / 2, sy, h / 2, "cardboard"), ...box(x + sx / 2, y, 12, sx / 2, sy, h / 2, "cardboard"));
  nodes.push(...box(x, y, 12 + h / 2, sx / 2, sy, h / 2 - 8, "cardboard"), ...box(x + sx / 2, y, 12 + h / 2, sx / 2, sy, h / 2 - 8, "cardboard"));
  for (let k = 0; k < bands; k++) {
    const z0 = 14 + k * bh;
    const z1 = z0 + bh + 2;
    const f = 1.5;
    nodes.push(
      group(
        [
          poly([[x - f, y + sy + f, z0], [x + sx + f, y + sy + f, z0], [x + sx + f, y + sy + f, z1], [x - f, y + sy + f, z1]], url("m-film-f")),
          poly([[x + sx + f, y - f, z0], [x + sx + f, y + sy + f, z0], [x + sx + f, y + sy + f, z1], [x + sx + f, y - f, z1]], url("m-film-r")),
          poly([[x - f, y + sy + f, z0], [x + sx + f, y + sy + f, z0], [x + sx + f, y + sy + f, z1], [x - f, y + sy + f, z1]], url("film-shine")),
        ],
        { anim: `film${k}` },
      ),
    );
  }
  nodes.push(group([group(roller(), { anim: "wrap-front" })], { anim: "wrap-roll" }));
  nodes.push(...post(x0 - 12, y1 + 6), ...post(x1 + 12, y1 + 6));
  const top = h + 70;
  const tl = (a: P3, b: P3) => line(a, b, "#8e9399", 4, { cap: "round" });
  nodes.push(tl([x0 - 12, y0 - 6, top], [x1 + 12, y0 - 6, top]), tl([x1 + 12, y0 - 6, top], [x1 + 12, y1 + 6, top]), tl([x0 - 12, y1 + 6, top], [x1 + 12, y1 + 6, top]), tl([x0 - 12, y0 - 6, top], [x0 - 12, y1 + 6, top]));
  return { nodes, shadows: [shadow(x - 12, y - 12, sx + 24, sy + 24, 0.6)] };
}

export interface PeopleParts {
  back: SceneNode[];
  middle: SceneNode[];
  front: SceneNode[];
  shadows: SceneNode[];
}

export function people(T: Tracks): PeopleParts {
  const w = wrapper(T);
  const s = scanner(T);
  const d = desk(T);
  const k = walker(T);
  const f = forklift(T);
  return {
    back: w.nodes,
    middle: s.nodes,
    front: [...d.nodes, ...k.nodes, ...f.nodes],
    shadows: [...w.shadows, ...s.shadows, ...d.shadows, ...k.shadows, ...f.shadows],
  };
}


/** The design desk's screen, as the clip of what it shows. */
export function screenClip(): P2[] {
  const { x, y, sx } = DESK_POS;
  void sx;
  const top = 76;
  const mx = x + 125;
  const fy = y + 22 + 6.2;
  const pts: P3[] = [[mx - 64, fy, top + 28], [mx + 64, fy, top + 28], [mx + 64, fy, top + 106], [mx - 64, fy, top + 106]];
  return pts.map(proj);
}
