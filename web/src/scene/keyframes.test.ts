import { describe, expect, it } from "vitest";
import { bezier, changes, cutAt, LIVE_CSS, move, sliceTrack, steppedKeys, steppedTrackCss, trackCss, trackKeys, valuesAt, type Track } from "./keyframes";

describe("keyframes of a track", () => {
  it("turns overlapping moves into keys that name only what each move changes", () => {
    const track: Track = {
      name: "demo",
      period: 4,
      from: { op: 0 },
      moves: [move(1, 3, { op: 1 }, "linear"), move(0, 2, { at: [10, 0, 0] }), move(3, 4, { at: [0, 0, 20] }, "hold")],
    };
    expect(trackCss(track)).toBe(
      "@keyframes fl-demo{" +
        "0.0000%{transform:translate(0.0px,0.0px);opacity:0;animation-timing-function:cubic-bezier(.45,0,.55,1)}" +
        "25.0000%{opacity:0;animation-timing-function:linear}" +
        "50.0000%{transform:translate(8.7px,5.0px);animation-timing-function:step-end}" +
        "75.0000%{transform:translate(8.7px,5.0px);opacity:1;animation-timing-function:step-end}" +
        "100.0000%{transform:translate(0.0px,-20.0px);opacity:1;animation-timing-function:step-end}" +
        "}.fl-demo{animation:fl-demo 4s var(--d,0s) infinite both}",
    );
  });

  it("holds from 0 s, eases at a move's start, holds at its end and ends on a linear key", () => {
    const track: Track = { name: "label", period: 6.3, from: { fill: "#4a4542" }, moves: [move(1.9, 2.15, { fill: "#e7e5e4" })] };
    expect(trackCss(track)).toBe(
      "@keyframes fl-label{" +
        "0.0000%{fill:#4a4542;animation-timing-function:step-end}" +
        "30.1587%{fill:#4a4542;animation-timing-function:cubic-bezier(.45,0,.55,1)}" +
        "34.1270%{fill:#e7e5e4;animation-timing-function:step-end}" +
        "100.0000%{fill:#e7e5e4;animation-timing-function:linear}" +
        "}.fl-label{animation:fl-label 6.3s var(--d,0s) infinite both}",
    );
  });

  it("gives a move starting where another ends that move's easing, whatever the order", () => {
    const a = move(0, 1, { dash: -10 }, "linear");
    const b = move(1, 2, { dash: -20 }, "ease");
    for (const moves of [[a, b], [b, a]]) {
      const keys = trackKeys({ name: "d", period: 2, moves });
      expect(keys.map((k) => [k.t, k.ease, k.values.dash])).toEqual([
        [0, "linear", 0],
        [1, "ease", -10],
        [2, "hold", -20],
      ]);
    }
  });

  it("refuses moves outside the period or running backwards", () => {
    expect(() => trackKeys({ name: "x", period: 1, moves: [move(0.5, 1.5, { op: 0 })] })).toThrow();
    expect(() => trackKeys({ name: "x", period: 1, moves: [move(0.5, 0.5, { op: 0 })] })).toThrow();
    expect(() => trackKeys({ name: "x", period: 1, moves: [move(0, 1, { fill: "#fff" })] })).toThrow(/start value/);
  });
});

describe("keyframes as the page runs them", () => {
  it("samples eased changes ten times a second on the easing's curve, holding between samples", () => {
    const track: Track = { name: "lamp", period: 1, from: { op: 0 }, moves: [move(0.2, 0.6, { op: 1 })] };
    const keys = steppedKeys(track);
    expect(keys.map((k) => k.t)).toEqual([0, 0.2, 0.3, 0.4, 0.5, 0.6, 1]);
    expect(keys.every((k) => k.ease === "hold" && !k.steps)).toBe(true);
    expect(keys.map((k) => k.values.op)).toEqual([0, 0, bezier(0.45, 0, 0.55, 1, 0.25), 0.5, bezier(0.45, 0, 0.55, 1, 0.75), 1, 1].map((v) => expect.closeTo(v, 6)));
  });

  it("gives a linear change one step per sample, halves the samples of slow changes and mixes colours", () => {
    expect(steppedTrackCss({ name: "flow", period: 1.2, moves: [move(0, 1.2, { dash: -34 }, "linear")] })).toBe(
      "@keyframes fl-flow{0.0000%{stroke-dashoffset:0.0;animation-timing-function:steps(12)}" +
        "100.0000%{stroke-dashoffset:-34.0;animation-timing-function:step-end}}.fl-flow{animation:fl-flow 1.2s var(--d,0s) infinite both}",
    );
    const slow = steppedKeys({ name: "mote", period: 8, from: { op: 1 }, moves: [move(0, 4, { op: 0 }), move(4, 8, { op: 1 })] });
    expect(slow.length).toBe(2 * 4 * 5 + 1);
    const fill = steppedKeys({ name: "l", period: 1, from: { fill: "#000000" }, moves: [move(0, 0.2, { fill: "#ffffff" }, "linear"), move(0.5, 0.6, { op: 0 })] });
    expect(fill.map((k) => k.values.fill).filter(Boolean)).toEqual(["#000000", "#808080", "#ffffff", "#ffffff"]);
  });

  it("moves keys off the grid to the nearest sample and merges keys that meet there", () => {
    const keys = steppedKeys({ name: "dust", period: 6.3, from: { op: 0 }, moves: [move(2.525, 2.545, { op: 1 }, "hold"), move(3.12, 3.3, { op: 0 })] });
    for (const k of keys) expect(Math.abs(k.t * 10 - Math.round(k.t * 10))).toBeLessThan(1e-9);
    expect(keys.find((k) => Math.abs(k.t - 2.5) < 1e-9)?.values.op).toBe(1);
  });

  it("pulses the heading's dot from 1 to 0.35 and back on every other sample of the picture's grid", () => {
    const frames = [...LIVE_CSS.matchAll(/([\d.]+)%\{opacity:([\d.]+);animation-timing-function:step-end\}/g)].map((m) => [(Number(m[1]) / 100) * 1.8, Number(m[2])] as const);
    expect(LIVE_CSS).toContain(".fl-live{animation:fl-live 1.8s infinite}");
    for (const [t] of frames) expect(Math.abs(t * 5 - Math.round(t * 5))).toBeLessThan(1e-3);
    const ops = frames.map(([, op]) => op);
    expect([ops[0], ops[ops.length - 1], Math.min(...ops)]).toEqual([1, 1, 0.366]);
  });
});

describe("cutting a track into parts of its period", () => {
  const track: Track = { name: "t", period: 4, from: { op: 0 }, moves: [move(0.5, 1, { op: 1 }, "linear"), move(1, 3, { at: [10, 0, 0] })] };

  it("gives a part its own period, the values at its start and the moves within it, shifted", () => {
    expect(sliceTrack(track, 1, 3)).toEqual({ name: "t", period: 2, from: { op: 1, at: [0, 0, 0] }, moves: [move(0, 2, { at: [10, 0, 0] })] });
    const late = sliceTrack(track, 3, 4);
    expect([late.from, late.moves, changes(late)]).toEqual([{ op: 1, at: [10, 0, 0] }, [], false]);
    expect(changes(sliceTrack(track, 0, 1))).toBe(true);
  });

  it.each([
    [0.75, 2],
    [0, 2],
    [2, 4],
  ])("refuses a part from %s to %s across which a move runs", (t0, t1) => {
    expect(() => sliceTrack(track, t0, t1)).toThrow(/runs across/);
  });

  it("cuts a move across a part's end into two that keep its values and its samples", () => {
    const whole: Track = { name: "w", period: 3, from: { op: 1 }, moves: [move(0.4, 2.2, { op: 0, dash: 30 })] };
    const cut = cutAt(whole, [1, 2]);
    expect(cut.moves.map((m) => [m.t0, m.t1])).toEqual([[0.4, 1], [1, 2], [2, 2.2]]);
    for (const t of [0, 0.4, 0.7, 1, 1.3, 1.9, 2, 2.1, 3]) expect(valuesAt(cut, t).op).toBeCloseTo(valuesAt(whole, t).op!, 9);
    // Each part, run with its own period, samples what the whole showed in it.
    const samples = (tr: Track, from: number) => steppedKeys(tr).map((k) => [Math.round((k.t + from) * 10), k.values.op, k.values.dash]);
    const wholeSamples = new Map(samples(whole, 0).map(([t, ...v]) => [t, v]));
    for (const [t0, t1] of [[0, 1], [1, 2], [2, 3]] as const) {
      for (const [t, op, dash] of samples(sliceTrack(cut, t0, t1), t0)) {
        const w = wholeSamples.get(t)!;
        expect([t, op, dash]).toEqual([t, expect.closeTo(w[0]!, 9), expect.closeTo(w[1]!, 9)]);
      }
    }
  });
});
