import { describe, expect, it } from "vitest";
import { move, trackCss, trackKeys, type Track } from "./keyframes";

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
