import { describe, expect, it } from "vitest";
import type { P2 } from "./geom";
import { convexHull, lineDistance, thinPolygon } from "./hull";

describe("convex hull", () => {
  it("keeps the corners only, clockwise on screen from the leftmost: inner, collinear and duplicate points go", () => {
    const pts: P2[] = [[0, 0], [10, 0], [10, 10], [0, 10], [5, 5], [5, 0], [10, 10], [0, 10], [2, 7]];
    expect(convexHull(pts)).toEqual([[0, 0], [10, 0], [10, 10], [0, 10]]);
  });

  it("rounds to 0.01 first, so points that round together count once", () => {
    const pts: P2[] = [[0.001, 0], [0, 0.004], [4.999, 0], [5, 5.004], [0, 5]];
    expect(convexHull(pts)).toEqual([[0, 0], [5, 0], [5, 5], [0, 5]]);
  });

  it("returns fewer than three distinct points as they are, sorted", () => {
    expect(convexHull([[3, 1], [1, 2], [3, 1]])).toEqual([[1, 2], [3, 1]]);
    expect(convexHull([])).toEqual([]);
  });

  it("is the outline of a sampled circle", () => {
    const pts: P2[] = Array.from({ length: 32 }, (_, i) => [10 * Math.cos((i * Math.PI) / 16), 10 * Math.sin((i * Math.PI) / 16)]);
    const inner: P2[] = pts.map(([x, y]) => [x / 2, y / 2]);
    const hull = convexHull([...inner, ...pts]);
    expect(hull).toHaveLength(32);
    for (const [x, y] of hull) expect(Math.hypot(x, y)).toBeCloseTo(10, 1);
  });
});

describe("thinning", () => {
  it("drops points closer than 0.35 to the line through their neighbours", () => {
    const pts: P2[] = [[0, 0], [5, 0.34], [10, 0], [10, 10], [5, 10.36], [0, 10]];
    expect(thinPolygon(pts)).toEqual([[0, 0], [10, 0], [10, 10], [5, 10.36], [0, 10]]);
  });

  it("repeats until no point can go, judging each against its current neighbours", () => {
    // A gentle arc: each point alone is close enough, and removing one brings
    // the next within reach of a longer chord only while it stays within 0.35.
    const arc: P2[] = Array.from({ length: 9 }, (_, i) => [i * 10, 0.02 * (i - 4) ** 2]);
    const out = thinPolygon([...arc, [80, 20], [0, 20]]);
    for (let i = 0; i < out.length; i++) {
      const prev = out[(i + out.length - 1) % out.length]!;
      const next = out[(i + 1) % out.length]!;
      expect(lineDistance(out[i]!, prev, next)).toBeGreaterThanOrEqual(0.35);
    }
    expect(out.length).toBeLessThan(11);
  });

  it("keeps at least three points", () => {
    const flat: P2[] = [[0, 0], [1, 0.1], [2, 0], [1, 0.05]];
    expect(thinPolygon(flat)).toHaveLength(3);
  });
});
