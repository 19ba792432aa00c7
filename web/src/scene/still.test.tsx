import { render } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { pictureFiles } from "./drawn";
import { fileBox, layerFile, SCENE_STYLE } from "./files";
import { labelTexts, ProductionLine } from "./index";
import { fillLabels } from "./live-layer";
import { computeLayers, sceneContext, sceneParts } from "./layers";
import stored from "./layers.json";
import { toMarkup } from "./markup";
import type { SceneNode } from "./nodes";
import { buildScene } from "./scene";
import { canvasRect } from "./still-image";
import { coverOf, isImageLayer, layersOf, moves, overlaps, pieces, type Context, type Part } from "./still";
import type { Track } from "./keyframes";

const square = (x: number, y: number, size = 10, extra: Partial<SceneNode> = {}): SceneNode =>
  ({ k: "p", pts: [[x, y], [x + size, y], [x + size, y + size], [x, y + size]], fill: "#000", ...extra }) as SceneNode;
const moving = (node: SceneNode, anim = "slide"): SceneNode => ({ k: "g", c: [node], anim });

// "slide" moves its element 200 units right (projected: x − y along cos 30°, half of it down).
const ctx: Context = {
  tracks: new Map<string, Track>([["slide", { name: "slide", period: 2, moves: [{ t0: 0, t1: 1, to: { at: [200 / Math.cos(Math.PI / 6) / 2, -200 / Math.cos(Math.PI / 6) / 2, 0] } }] }]]),
  symbols: {},
};
const once = (...nodes: SceneNode[]): Part => ({ nodes, drawnOnce: true });

describe("splitting the picture into still images and live layers", () => {
  it.each<[string, Part[], number[]]>([
    ["a still piece under a moving one goes to the image below", [once(square(0, 0, 50), moving(square(10, 10)))], [0, 1]],
    ["a still piece painted over a moving one goes to an image above", [once(moving(square(10, 10)), square(0, 0, 50))], [1, 2]],
    ["where the moving piece only passes later, it counts all the same", [once(moving(square(0, 0)), square(150, -5, 30))], [1, 2]],
    ["a still piece clear of every moving one goes below, whatever its place", [once(moving(square(0, 0)), square(0, 500))], [1, 0]],
    ["texts stay live (an image cannot use the page's fonts)", [once({ k: "t", at: [0, 0], num: "01", key: "k", fill: "#fff" })], [1]],
    ["a fixed offset moves a piece's cover with it", [once(moving(square(0, 0)), { k: "g", c: [square(0, 0)], fixed: { at: [0, 0, -500] } })], [1, 0]],
    ["a blur reaches beyond its shape", [once(moving(square(0, 0)), square(0, 35, 10, { filter: "url(#fl-shadow)" }))], [1, 2]],
    ["still pieces of a part not drawn once stay live between moving ones", [{ nodes: [moving(square(0, 0)), square(0, 0), moving(square(0, 0))], drawnOnce: false }], [1, 1, 1]],
  ])("%s", (_, parts, layers) => {
    expect(layersOf(parts, ctx)).toEqual(layers);
  });

  it("opens plain groups holding both, and wraps the runs of a clipped, delayed or fixed group in copies of it", () => {
    const still = square(0, 0);
    const live = moving(square(0, 0));
    expect(pieces([{ k: "g", c: [still, live, still] }])).toEqual([still, live, still]);
    expect(pieces([{ k: "g", c: [still, live], clip: "c", delay: 1 }])).toEqual([
      { k: "g", c: [still], clip: "c", delay: 1 },
      { k: "g", c: [live], clip: "c", delay: 1 },
    ]);
    expect(pieces([{ k: "g", c: [still, live], fixed: { op: 0.5 } }])).toEqual([
      { k: "g", c: [still], fixed: { op: 0.5 } },
      { k: "g", c: [live], fixed: { op: 0.5 } },
    ]);
    expect(pieces([live])).toEqual([live]);
  });

  // Working the split out takes seconds; after a change to the scene, `npm run still-layers` stores it anew.
  it("is stored as the scene gives it", { timeout: 120_000 }, () => {
    expect(computeLayers(buildScene())).toEqual(stored);
  });

  it("keeps the picture's painting order wherever two pieces may overlap, and moving pieces and texts live", { timeout: 120_000 }, () => {
    const scene = buildScene();
    const all = sceneParts(scene).flatMap((p) => pieces(p.nodes));
    const context = sceneContext(scene);
    const covers = all.map((n) => coverOf(n, context));
    const layer = [...stored.layers].map(Number);
    expect(layer).toHaveLength(all.length);
    const wrong: string[] = [];
    all.forEach((n, i) => {
      if (isImageLayer(layer[i]!) && (moves(n) || n.k === "t")) wrong.push(`${i} is drawn once`);
      for (let j = i + 1; j < all.length; j++) if (layer[j]! < layer[i]! && overlaps(covers[i]!, covers[j]!)) wrong.push(`${j} under ${i}`);
    });
    expect(wrong).toEqual([]);
    // Most of the picture is drawn once.
    const live = layer.filter((l) => !isImageLayer(l)).length;
    expect(live / all.length).toBeLessThan(0.3);
  });
});

describe("the layered picture", () => {
  it("stacks images and live SVG in turn, hidden from assistive technology", () => {
    const root = render(<ProductionLine />).container.querySelector(".fl-scene")!;
    expect(root.getAttribute("aria-hidden")).toBe("true");
    const kinds = [...root.children].map((e) => e.tagName.toLowerCase());
    expect(kinds).toEqual(["canvas", "svg", "canvas", "svg", "canvas", "svg", "canvas", "svg"]);
    for (const s of root.querySelectorAll(":scope > svg")) {
      expect([s.getAttribute("viewBox"), s.getAttribute("preserveAspectRatio")]).toEqual(["-1065.2 -1065.0 3377.5 2620.0", "xMidYMid meet"]);
    }
  });

  it("is written as files: images of still pieces on whole units, live layers with the definitions first and labels to fill", () => {
    const files = pictureFiles();
    const { boxes } = stored as { boxes: ([number, number, number, number] | null)[] };
    expect(Object.keys(files).sort()).toEqual([SCENE_STYLE, ...boxes.map((_, l) => layerFile(l))].map((f) => f.slice(1)).sort());
    expect(files[SCENE_STYLE.slice(1)]).toContain("@keyframes fl-");
    const parse = (l: number) => new DOMParser().parseFromString(files[layerFile(l).slice(1)]!, "image/svg+xml").documentElement;
    const defs: number[] = [];
    boxes.forEach((box, l) => {
      const svg = parse(l);
      expect(svg.namespaceURI).toBe("http://www.w3.org/2000/svg");
      if (box) {
        // The box widened to whole units, one unit to a pixel of the image, holding what it refers to.
        const [x, y, w, h] = fileBox(box);
        expect([x, y, x + w, y + h].map((v, i) => (i < 2 ? v <= box[i]! : v >= box[i]!) && Number.isInteger(v))).toEqual([true, true, true, true]);
        expect([svg.getAttribute("viewBox"), svg.getAttribute("width"), svg.getAttribute("height")]).toEqual([`${x} ${y} ${w} ${h}`, `${w}`, `${h}`]);
        expect(svg.querySelectorAll(":scope > defs")).toHaveLength(1);
        expect([...svg.querySelectorAll("[class^='fl-'], text")]).toEqual([]);
      } else {
        expect(svg.attributes).toHaveLength(1);
        defs.push(svg.querySelectorAll(":scope > defs").length);
      }
    });
    expect(defs).toEqual([1, 0, 0, 0]);
    // The labels: placeholders naming their stations, which the page fills from its catalogue.
    const live = boxes.flatMap((box, l) => (box ? [] : [parse(l)]));
    const labels = live.flatMap((svg) => [...svg.querySelectorAll("text")]);
    expect(labels.map((t) => [t.getAttribute("data-num"), t.textContent])).toEqual(["01", "02", "03", "04", "05", "00"].map((n) => [n, ""]));
    for (const svg of live) fillLabels(svg, labelTexts());
    expect(labels.map((t) => [t.textContent, t.hasAttribute("data-label")])).toEqual(
      ["01  STOC PLĂCI", "02  DEBITARE", "03  CANTUIRE", "04  GĂURIRE CNC", "05  STIVUIRE", "00  PROIECTARE"].map((t) => [t, false]),
    );
  });

  it("places an image on whole device pixels showing exactly the drawing area of those pixels", () => {
    const viewBox = [-1065.2, -1065, 3377.5, 2620];
    for (const [width, height, ratio] of [
      [1440, 1040, 1],
      [800, 760, 1],
      [1000.5, 700, 1.25],
    ] as const) {
      const { pixels, view } = canvasRect(viewBox, [-500, -300, 1200, 900], width, height, ratio);
      expect(pixels.every(Number.isInteger)).toBe(true);
      const scale = Math.min(width / viewBox[2]!, height / viewBox[3]!) * ratio;
      // The drawing area maps onto the pixels at the picture's own scale, and covers the box.
      expect(view[2] * scale).toBeCloseTo(pixels[2], 6);
      expect(view[3] * scale).toBeCloseTo(pixels[3], 6);
      expect(view[0]).toBeLessThanOrEqual(-500);
      expect(view[0] + view[2]).toBeGreaterThanOrEqual(1200);
    }
    // A box reaching past the picture is cut to the container.
    expect(canvasRect(viewBox, [-5000, -5000, 5000, 5000], 1440, 1040, 1).pixels).toEqual([0, 0, 1440, 1040]);
  });

  it("writes elements as markup, escaped, without keys and unset attributes", () => {
    expect(toMarkup(<g key="1" class="a" fill={undefined}><text x={1}>{"a < b & \"c\""}</text>{null}{false}</g>)).toBe(
      '<g class="a"><text x="1">a &lt; b &amp; &quot;c&quot;</text></g>',
    );
  });
});
