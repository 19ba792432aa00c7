import { describe, expect, it } from "vitest";
import { project } from "./geom";
import { steppedKeys, type Track, type Values } from "./keyframes";
import { BOARD } from "./layout";
import { batchContent, batchTracks } from "./machines";
import { drawsNothing, type SceneNode } from "./nodes";
import { buildScene } from "./scene";
import { BATCHES, STEP, Tracks } from "./timeline";

const sampled = new Map<Track, ReturnType<typeof steppedKeys>>();

/** A track's values at `t` as the page shows them: its sampled keys, held, or in steps where a key says so. */
function shown(track: Track, t: number): Values {
  if (!sampled.has(track)) sampled.set(track, steppedKeys(track));
  const keys = sampled.get(track)!;
  const out: Record<string, unknown> = {};
  for (const p of ["at", "op", "dash", "fill"] as const) {
    const named = keys.filter((k) => k.values[p] !== undefined);
    const i = named.filter((k) => k.t <= t + 1e-9).length - 1;
    if (i < 0) continue;
    const [a, b] = [named[i]!, named[i + 1]];
    let v = a.values[p];
    if (a.steps && b) {
      const f = Math.floor(((t - a.t) / (b.t - a.t)) * a.steps + 1e-9) / a.steps;
      const lerp = (x: number, y: number) => x + (y - x) * f;
      v = (Array.isArray(v) ? (v as readonly number[]).map((x, j) => lerp(x, (b.values[p] as readonly number[])[j]!)) : lerp(v as number, b.values[p] as number)) as typeof v;
    }
    out[p] = v;
  }
  return out as Values;
}

interface Drawn {
  shape: string;
  /** The drawing offset summed over the element and its groups. */
  at: [number, number];
  /** The opacity of the element and of each of its groups. */
  ops: number[];
  dash: number;
}

/** The shapes a tree draws at a moment, with the values each gets from itself and its groups; what shows nothing is left out. */
function drawn(nodes: readonly SceneNode[], values: (n: SceneNode) => Values, at: [number, number] = [0, 0], ops: number[] = []): Drawn[] {
  return nodes.flatMap((n) => {
    const v = values(n);
    if (drawsNothing(n, v)) return [];
    const o = v.at ? project(v.at[0], v.at[1], v.at[2]) : [0, 0];
    const here: [number, number] = [at[0] + o[0], at[1] + o[1]];
    const opacity = [...ops, v.op ?? 1];
    if (n.k === "g") return drawn(n.c, values, here, opacity);
    const shape = JSON.stringify({ ...n, anim: undefined, fixed: undefined });
    return [{ shape, at: here, ops: opacity, dash: v.dash ?? 0 }];
  });
}

describe("the batches, drawn as six slots of one step", () => {
  const scene = buildScene();
  const tracks = new Map(scene.tracks.map((t) => [t.name, t]));
  const slots = scene.layers.line.filter((n) => n.k === "g" && /^slot\d-batch$/.test(n.anim ?? ""));
  const life = new Tracks();
  batchTracks(life);
  const content = batchContent();

  /** Batch b of the line before slots, at `t` seconds: its life tracks running with a phase delay of b steps. */
  const batchAt = (b: number, ms: number) => {
    const t = ((ms + b * 6300) % 37800) / 1000;
    return drawn([content], (n) => ("anim" in n && n.anim ? shown(life.all.get(n.anim)!, t) : {}));
  };
  /** Slot s at `t` seconds: its own tracks of one step, and the values its elements hold. */
  const slotAt = (s: number, ms: number) =>
    drawn([slots[s]!], (n) => {
      if ("anim" in n && n.anim) return shown(tracks.get(n.anim)!, (ms % 6300) / 1000);
      return n.k === "g" || n.k === "l" ? (n.fixed ?? {}) : {};
    });

  it("run six slots in order, each with its own tracks of one step and no phase delay", () => {
    expect(slots.map((n) => n.k === "g" && [n.anim, n.delay])).toEqual(Array.from({ length: BATCHES }, (_, s) => [`slot${s}-batch`, undefined]));
    const names = scene.tracks.filter((t) => t.name.startsWith("slot")).map((t) => [t.name, t.period]);
    expect(names.every(([, p]) => p === STEP)).toBe(true);
    expect(scene.tracks.some((t) => !t.name.startsWith("slot") && life.all.has(t.name))).toBe(false);
  });

  // Milliseconds over the 37.8 s life: every 50 ms, and a millisecond either side of each step's end.
  const times = Array.from({ length: 756 }, (_, i) => i * 50).concat(Array.from({ length: 6 }, (_, s) => [s * 6300 - 1, s * 6300 + 1]).flat().filter((t) => t > 0));

  it("show at every moment what the six batches one step apart showed", () => {
    const wrong: string[] = [];
    for (const ms of times) {
      for (let b = 0; b < BATCHES; b++) {
        const s = Math.floor(((ms + b * 6300) % 37800) / 6300);
        const [was, is] = [batchAt(b, ms), slotAt(s, ms)];
        const same =
          was.length === is.length &&
          was.every((d, i) => {
            const e = is[i]!;
            return d.shape === e.shape && d.ops.length === e.ops.length && [...d.at, ...d.ops, d.dash].every((v, j) => Math.abs(v - [...e.at, ...e.ops, e.dash][j]!) < 1e-6);
          });
        if (!same) wrong.push(`${ms} ms: batch ${b}, slot ${s}`);
      }
    }
    expect(wrong).toEqual([]);
  });

  it("run only what changes in a step, leaving out what shows nothing in it", () => {
    const count = (n: SceneNode, test: (n: SceneNode) => boolean): number => (test(n) ? 1 : 0) + (n.k === "g" ? n.c.reduce((a, c) => a + count(c, test), 0) : 0);
    // 25 animated elements of 22 tracks, against 96 of 14 when each batch ran its whole life.
    expect(slots.map((g) => count(g, (n) => "anim" in n && !!n.anim))).toEqual([1, 1, 7, 10, 4, 2]);
    expect(scene.tracks.filter((t) => t.name.startsWith("slot"))).toHaveLength(22);
    // The holes are drawn from their drilling on; the kerfs and their glows from their cut until they have faded.
    expect(slots.map((g) => count(g, (n) => n.k === "u" && n.id === "sym-hole"))).toEqual([0, 0, 0, 0, 18, 18]);
    expect(slots.map((g) => count(g, (n) => n.k === "l" && n.dash === BOARD.sy))).toEqual([0, 0, 6, 4, 0, 0]);
  });
});
