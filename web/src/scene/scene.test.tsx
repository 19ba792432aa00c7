import { render } from "@testing-library/preact";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { allGradients } from "./defs";
import { lineDistance } from "./hull";
import { AllLivePicture, SCENE_CSS } from "./drawn";
import { labelTexts } from "./index";
import { MATERIALS } from "./materials";
import { walk, type SceneNode } from "./nodes";
import { steppedKeys } from "./keyframes";
import { buildScene } from "./scene";
import { labelText } from "./stations";
import { STEP } from "./timeline";

// The whole picture drawn live, so that its markup can be read here; the split into still images
// and live layers, and the files the page loads, have tests of their own (still.test.tsx).
const mount = () => render(<AllLivePicture texts={labelTexts()} />).container;

describe("the picture's markup", () => {
  it("draws over the layers' view box, the first layer holding the definitions", () => {
    const layers = [...mount().querySelectorAll(":scope > svg")];
    expect(layers).toHaveLength(1);
    expect(layers[0]!.getAttribute("aria-hidden")).toBe("true");
    expect(layers[0]!.getAttribute("viewBox")).toBe("-1065.2 -1065.0 3377.5 2620.0");
    expect(layers[0]!.getAttribute("preserveAspectRatio")).toBe("xMidYMid meet");
    expect(layers[0]!.querySelectorAll("defs")).toHaveLength(1);
  });

  it("defines 22 materials of three gradients and 83 further gradients, all named fl-", () => {
    expect(Object.keys(MATERIALS)).toHaveLength(22);
    const defs = mount().querySelector("defs")!;
    const gradients = [...defs.querySelectorAll("linearGradient, radialGradient")].map((g) => g.id);
    const materials = gradients.filter((id) => /^fl-m-\w+-[tfr]$/.test(id));
    expect(materials).toHaveLength(66);
    for (const m of Object.keys(MATERIALS)) for (const f of "tfr") expect(materials).toContain(`fl-m-${m}-${f}`);
    expect(gradients.length - materials.length).toBe(83);
    const ids = [...defs.querySelectorAll("[id]")].map((e) => e.id);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.every((id) => id.startsWith("fl-"))).toBe(true);
    expect(allGradients()).toHaveLength(gradients.length);
  });

  it("blurs black shadows (55 % to 75 %) by 10, soft glows by 40 and glowing lines by 7", () => {
    const blur = (id: string) => mount().querySelector(`filter#fl-${id} feGaussianBlur`)?.getAttribute("stdDeviation");
    expect([blur("shadow"), blur("glow"), blur("line-glow")]).toEqual(["10", "40", "7"]);
    const shadows = [...mount().querySelectorAll("[filter='url(#fl-shadow)']")];
    expect(shadows.length).toBeGreaterThan(10);
    for (const s of shadows) {
      expect(s.getAttribute("fill")).toBe("#000");
      expect(Number(s.getAttribute("fill-opacity"))).toBeGreaterThanOrEqual(0.55);
      expect(Number(s.getAttribute("fill-opacity"))).toBeLessThanOrEqual(0.75);
    }
  });

  it("gives a shape of one colour its opacity as a fill or stroke opacity, which needs no transparency layer", () => {
    const withOpacity = [...mount().querySelectorAll("[opacity]")];
    // Left with their own opacity: outlined polygons (fill and outline overlap) and lines whose animation or fixed values set it.
    const kept = withOpacity.filter((e) => !((e.tagName === "polygon" && e.hasAttribute("stroke")) || (e.tagName === "line" && (e.hasAttribute("class") || e.hasAttribute("style")))));
    expect(kept.map((e) => e.outerHTML.slice(0, 80))).toEqual([]);
    expect(mount().querySelectorAll("line[stroke-opacity]").length).toBeGreaterThan(100);
  });

  it("refers only to what it defines, and animates only with rules it generates", () => {
    const html = mount().innerHTML;
    const ids = new Set([...html.matchAll(/ id="([^"]+)"/g)].map((m) => m[1]));
    const refs = new Set([...html.matchAll(/url\(#([\w-]+)\)|href="#([\w-]+)"/g)].map((m) => m[1] ?? m[2] ?? ""));
    expect([...refs].filter((r) => !ids.has(r))).toEqual([]);
    const classes = new Set([...html.matchAll(/class="([^"]+)"/g)].flatMap((m) => m[1]!.split(" ")).filter((c) => c.startsWith("fl-")));
    const rules = new Set([...SCENE_CSS.matchAll(/@keyframes (fl-[\w-]+)/g)].map((m) => m[1]!));
    for (const c of ["fl-scene", "fl-layer", "fl-floor", "fl-hall", "fl-line", "fl-light"]) classes.delete(c);
    expect([...classes].filter((c) => !rules.has(c))).toEqual([]);
    rules.delete("fl-live");
    expect([...rules].filter((r) => !classes.has(r))).toEqual([]);
  });

  it("writes polygon points with one decimal and line ends rounded to 0.1", () => {
    const svg = mount();
    const points = [...svg.querySelectorAll("polygon")].flatMap((p) => p.getAttribute("points")!.split(/[ ,]/));
    expect(points.filter((v) => !/^-?\d+\.\d$/.test(v))).toEqual([]);
    const ends = [...svg.querySelectorAll("line")].flatMap((l) => ["x1", "y1", "x2", "y2"].map((a) => l.getAttribute(a)!));
    expect(ends.filter((v) => !/^-?\d+(\.\d)?$/.test(v))).toEqual([]);
  });
});

describe("labels", () => {
  it("read the number, two spaces and the text in upper case by the Romanian rules", () => {
    const labels = [...mount().querySelectorAll("text")];
    expect(labels.map((l) => l.textContent)).toEqual(["01  STOC PLĂCI", "02  DEBITARE", "03  CANTUIRE", "04  GĂURIRE CNC", "05  STIVUIRE", "00  PROIECTARE"]);
    for (const l of labels) {
      expect([l.getAttribute("font-size"), l.getAttribute("font-weight"), l.getAttribute("letter-spacing")]).toEqual(["34", "500", "5"]);
      expect(l.getAttribute("font-family")).toMatch(/^'DM Mono'/);
      expect(l.getAttribute("transform")).toMatch(/^matrix\(0\.8660,0\.5,-0\.8660,0\.5,-?\d+\.\d,-?\d+\.\d\)$/);
    }
    expect(labels.map((l) => [l.getAttribute("fill"), l.getAttribute("class")])).toEqual([
      ...Array(5).fill(["#4a4542", "fl-label"]),
      ["#8a8580", null],
    ]);
    expect(labelText("07", "ăîâșț istoric")).toBe("07  ĂÎÂȘȚ ISTORIC");
  });

  it("take their texts from the catalogue", () => {
    expect(labelTexts((k) => `<${k}>`)["auth.factory.drill"]).toBe("<auth.factory.drill>");
    expect(labelTexts()["auth.factory.stacker"]).toBe("Stivuire");
  });
});

describe("the line's cycle", () => {
  const rule = (name: string) => SCENE_CSS.match(new RegExp(`@keyframes fl-${name}\\{.*?\\}\\}`))?.[0];

  it("lights the lamps from 18 % within 0.2 s of the work's start and dims them in the step's last 0.2 s", () => {
    // Sampled ten times a second and held between samples, along the eased curve.
    const hold = "animation-timing-function:step-end}";
    expect(rule("lamp")).toBe(
      `@keyframes fl-lamp{0.0000%{opacity:0.18;${hold}30.1587%{opacity:0.18;${hold}31.7460%{opacity:0.59;${hold}` +
        `33.3333%{opacity:1;${hold}96.8254%{opacity:1;${hold}98.4127%{opacity:0.59;${hold}100.0000%{opacity:0.18;${hold}}`,
    );
    expect(SCENE_CSS).toContain(".fl-label{animation:fl-label 6.3s var(--d,0s) infinite both}");
    // The labels' 0.25 s rise ends on the nearest sample, 2.2 s into the step.
    expect(rule("label")).toContain("34.9206%{fill:#e7e5e4;");
    // The fall in the step's last 0.25 s starts on the nearest sample, 6.1 s.
    expect(rule("label")).toContain("96.8254%{fill:#e7e5e4;animation-timing-function:step-end}");
  });

  it("shows six batches a step apart as six slots of 6.3 s, each batch moving 520 units per transfer of 1.9 s", () => {
    // Slot s shows a batch in step s of its life: no phase delays, every slot on the step's period.
    const slots = [...mount().querySelectorAll<SVGGElement>("g[class$='-batch']")];
    expect(slots.map((g) => [g.getAttribute("class"), g.style.getPropertyValue("--d").trim()])).toEqual(Array.from({ length: 6 }, (_, s) => [`fl-slot${s}-batch`, ""]));
    const pct = (t: number) => ((100 * t) / STEP).toFixed(4);
    const at = (s: number) => `transform:translate(${((520 * s * Math.sqrt(3)) / 2).toFixed(1)}px,${(260 * s).toFixed(1)}px)`;
    for (let s = 0; s < 6; s++) {
      expect(SCENE_CSS).toContain(`.fl-slot${s}-batch{animation:fl-slot${s}-batch ${STEP}s var(--d,0s) infinite both}`);
      // Each slot starts where the one before it ended: one transfer further along the line.
      if (s === 0) continue;
      expect(rule(`slot${s}-batch`)!.startsWith(`@keyframes fl-slot${s}-batch{0.0000%{${at(s - 1)};`)).toBe(true);
      expect(rule(`slot${s}-batch`)).toContain(`${pct(1.9)}%{${at(s)};`);
    }
    // A batch appears at the stock in the first slot and leaves the line in the last.
    expect(rule("slot0-batch")).toContain(`${pct(0.2)}%{opacity:0;`);
    expect(rule("slot5-batch")).toContain(`100.0000%{${at(5)};opacity:0;`);
  });
});

describe("the other loops", () => {
  const period = (name: string) => SCENE_CSS.match(new RegExp(`\\.fl-${name}\\{animation:fl-${name} ([\\d.]+)s `))?.[1];

  it("run with their own periods", () => {
    // The bob's track holds two bobs of 0.55 s.
    const loops = { type: "0.6", cursor: "1", flow: "1.2", mouse: "3.4", puff: "3", fork: "24", beacon: "0.9", walk: "30", bob: "1.1", "step-a": "1.1", "step-b": "1.1", laser: "4", tap: "4.5", "wrap-roll": "14" };
    expect(Object.fromEntries(Object.keys(loops).map((n) => [n, period(n)]))).toEqual(loops);
    const motes = Array.from({ length: 18 }, (_, i) => Number(period(`mote${i}`)));
    expect([Math.min(...motes), Math.max(...motes), new Set(motes).size]).toEqual([7, 12.2, 18]);
  });

  it("keep every sample, period and phase delay on one grid of 0.1 s, so that redraws coincide", () => {
    const { tracks, layers } = buildScene();
    const onGrid = (t: number) => Math.abs(t * 10 - Math.round(t * 10)) < 1e-6;
    const off = tracks.flatMap((tr) => [tr.period, ...steppedKeys(tr).map((k) => k.t)].filter((t) => !onGrid(t)).map((t) => `${tr.name} ${t}`));
    const delays: number[] = [];
    for (const l of Object.values(layers)) walk(l, (n) => void (n.k === "g" && n.delay && delays.push(n.delay)));
    expect([...off, ...delays.filter((d) => !onGrid(d))]).toEqual([]);
  });

  it("puffs steam three times per period, a second apart", () => {
    const puffs = [...mount().querySelectorAll<SVGGElement>("g.fl-puff")].map((g) => (g.parentElement as unknown as SVGGElement).style.getPropertyValue("--d").trim());
    expect(puffs).toEqual(["", "-1s", "-2s"]);
  });
});

describe("the built scene", () => {
  it("has no polygon left that the thinning pass would shorten", () => {
    const { layers } = buildScene();
    const bad: number[] = [];
    const check = (n: SceneNode) => {
      if (n.k !== "p") return;
      const p = n.pts;
      if (p.length < 3) bad.push(p.length);
      if (p.length === 3) return;
      p.forEach((q, i) => {
        if (lineDistance(q, p[(i + p.length - 1) % p.length]!, p[(i + 1) % p.length]!) < 0.35) bad.push(i);
      });
    };
    for (const l of Object.values(layers)) walk(l, check);
    expect(bad).toEqual([]);
  });

  it("drives nothing from script: no frame callbacks or timers, and effects only to load the picture", () => {
    const dir = join(process.cwd(), "src/scene/");
    const sources = readdirSync(dir).filter((f) => /\.tsx?$/.test(f) && !f.includes(".test."));
    const read = (f: string) => readFileSync(dir + f, "utf8");
    expect(sources.filter((f) => /requestAnimationFrame|setInterval|setTimeout/.test(read(f)))).toEqual([]);
    expect(sources.filter((f) => /useEffect|useLayoutEffect/.test(read(f)))).toEqual(["drawn.tsx", "index.tsx", "live-layer.tsx", "parent-size.ts"]);
  });
});
