import { describe, expect, it } from "vitest";
import { floorMatrix, fmt1, project, viewBox } from "./geom";

describe("projection", () => {
  it.each([
    [[0, 0, 0], [0, 0]],
    [[100, 0, 0], [86.6025, 50]],
    [[0, 100, 0], [-86.6025, 50]],
    [[0, 0, 100], [0, -100]],
    [[-760, 470, -130], [-1065.2112, -15]],
  ] as const)("%j goes to %j", (p, expected) => {
    const [x, y] = project(p[0], p[1], p[2]);
    expect(x).toBeCloseTo(expected[0], 4);
    expect(y).toBeCloseTo(expected[1], 4);
  });

  it("keeps lengths along the floor axes", () => {
    expect(Math.hypot(...project(1, 0, 0))).toBeCloseTo(1, 12);
    expect(Math.hypot(...project(0, 1, 0))).toBeCloseTo(1, 12);
  });

  it("lays floor text with the cosine to four decimals and the origin to one", () => {
    expect(floorMatrix(100, 0)).toBe("matrix(0.8660,0.5,-0.8660,0.5,86.6,50.0)");
    expect(floorMatrix(-480, 322)).toBe("matrix(0.8660,0.5,-0.8660,0.5,-694.6,-79.0)");
  });

  it("writes the view box of the scene box with one decimal", () => {
    expect(viewBox()).toBe("-1065.2 -1065.0 3377.5 2620.0");
  });

  it("writes coordinates with exactly one decimal, without minus zero", () => {
    expect([12, -0.04, 1.25, -3.96].map(fmt1)).toEqual(["12.0", "0.0", "1.3", "-4.0"]);
  });
});
