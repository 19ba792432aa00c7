// The production-line picture in Chromium: two moments of the line's cycle
// kept as screenshots, motion done by style animations alone, and stillness
// with reduced motion.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { gradientsCss } from "../../src/components/painted-gradients";
import { GLOW_AND_VIGNETTE, GROUND } from "../../src/components/panel-frame";
import { ARTIFACTS, DEFAULT_SHELL, useHarness } from "./harness";

const h = useHarness();

const PANEL = "[data-picture-panel]";

/** Lays a style sheet of the test's over the page (a built sheet: the page's policy refuses style elements). */
async function addSheet(page: Page, css: string) {
  await page.evaluate((text) => {
    const sheet = new CSSStyleSheet();
    sheet.replaceSync(text);
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  }, css);
}

async function openPicture(options: { width?: number; height?: number; motion?: boolean; allLive?: boolean } = {}) {
  const page = await h.open({ shell: DEFAULT_SHELL, width: 1440, height: 900, motion: true, ...options });
  if (options.allLive) await page.addInitScript(() => ((window as unknown as { __dorvexPictureAllLive: boolean }).__dorvexPictureAllLive = true));
  // Counts frame callbacks from the first script on.
  await page.addInitScript(() => {
    const w = window as unknown as { __frames: number };
    w.__frames = 0;
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (cb) => {
      w.__frames++;
      return raf(cb);
    };
  });
  await page.goto(h.localUrl());
  await page.waitForSelector("[data-server-status='online']");
  await page.evaluate(() => document.fonts.ready);
  // The still layers are drawn once the picture has its size; the live layers' elements come from their files.
  if ((options.width ?? 1440) >= 960) {
    await page.waitForFunction(
      () => document.querySelector(".fl-scene > svg") && !document.querySelector(".fl-scene > canvas:not([data-drawn]), .fl-scene > svg:not([data-drawn])"),
    );
  }
  return page;
}

/**
 * Share of 4 × 4 pixel blocks whose mean colour differs between two screenshots by more than
 * `tolerance` in a channel: an edge antialiased a pixel apart or a gradient rounded a level apart
 * averages out, a shape painted in another order or left out does not.
 */
const differing = (page: Page, a: Buffer, b: Buffer, tolerance: number) =>
  page.evaluate(
    async ([a, b, tolerance]) => {
      const blocks = async (base64: string) => {
        // Decoded as an image: the page's policy lets it fetch only its own files.
        const image = new Image();
        image.src = `data:image/png;base64,${base64}`;
        await image.decode();
        const bitmap = await createImageBitmap(image);
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const c = canvas.getContext("2d")!;
        c.drawImage(bitmap, 0, 0);
        const { data, width, height } = c.getImageData(0, 0, bitmap.width, bitmap.height);
        const [bw, bh] = [Math.floor(width / 4), Math.floor(height / 4)];
        const means = new Float64Array(bw * bh * 3);
        for (let y = 0; y < bh * 4; y++)
          for (let x = 0; x < bw * 4; x++)
            for (let k = 0; k < 3; k++) means[3 * (Math.floor(y / 4) * bw + Math.floor(x / 4)) + k]! += data[4 * (y * width + x) + k]! / 16;
        return means;
      };
      const [p, q] = [await blocks(a), await blocks(b)];
      let n = 0;
      for (let i = 0; i < p.length; i += 3) if ([0, 1, 2].some((k) => Math.abs(p[i + k]! - q[i + k]!) > tolerance)) n++;
      return n / (p.length / 3);
    },
    [a.toString("base64"), b.toString("base64"), tolerance] as const,
  );

/** The picture's style animations: name, state and time, for elements inside the panel. */
const pictureAnimations = (page: Page) =>
  page.evaluate((sel) => {
    const panel = document.querySelector(sel)!;
    return document
      .getAnimations()
      .filter((a) => a.effect instanceof KeyframeEffect && a.effect.target instanceof Element && panel.contains(a.effect.target))
      .map((a) => ({ name: (a as CSSAnimation).animationName, state: a.playState, time: Number(a.currentTime) }));
  }, PANEL);

/** Pauses every animation of the page at `seconds` after its start (delays included). */
const freezeAt = (page: Page, seconds: number) =>
  page.evaluate((ms) => {
    for (const a of document.getAnimations()) {
      a.pause();
      a.currentTime = ms;
    }
  }, seconds * 1000);

const labelFills = (page: Page) =>
  page.locator(`${PANEL} text`).evaluateAll((els) => els.map((e) => [e.textContent, getComputedStyle(e).fill]));

describe("production-line picture", () => {
  it("shows the line between steps and at work, kept as screenshots", async () => {
    const page = await openPicture();
    const panel = page.locator(PANEL);
    const shots: Buffer[] = [];
    for (const [t, lit] of [
      [0.5, false],
      [3.4, true],
    ] as const) {
      await freezeAt(page, t);
      const fills = await labelFills(page);
      expect(fills).toHaveLength(6);
      // Station labels light up while their stations work; the desk's never does.
      for (const [text, fill] of fills.slice(0, 5)) expect([text, fill]).toEqual([text, lit ? "rgb(231, 229, 228)" : "rgb(74, 69, 66)"]);
      expect(fills[5]).toEqual(["00  PROIECTARE", "rgb(138, 133, 128)"]);
      shots.push(await panel.screenshot({ path: join(ARTIFACTS, `picture-${t.toFixed(1)}s.png`), animations: "allow" }));
    }
    expect(shots[0]!.equals(shots[1]!)).toBe(false);
  });

  it("looks the same drawn as still images and live layers as drawn all live", async () => {
    const layered = await openPicture();
    const live = await openPicture({ allLive: true });
    expect(await layered.locator(`${PANEL} canvas.fl-still`).count()).toBeGreaterThan(0);
    expect(await live.locator(`${PANEL} canvas.fl-still`).count()).toBe(0);
    for (const t of [0.5, 3.4, 17.3]) {
      await freezeAt(layered, t);
      await freezeAt(live, t);
      const [a, b] = [await layered.locator(PANEL).screenshot({ animations: "allow" }), await live.locator(PANEL).screenshot({ animations: "allow" })];
      // Thin lines antialias differently in an image (about 0.5 % of blocks); the live layers
      // painted over all the images instead of between them change about 8 %.
      expect(await differing(layered, a, b, 4)).toBeLessThan(0.02);
    }
  });

  it("paints the panel's ground, glow and vignette once as the style sheet's gradients would draw them", async () => {
    const page = await openPicture();
    await page.waitForFunction(() => document.querySelectorAll("[data-picture-panel]>canvas[data-painted]").length === 2);
    await addSheet(page, ".fl-scene{display:none!important}.fl-live{animation:none!important}");
    const painted = await page.locator(PANEL).screenshot();
    await addSheet(page, `[data-picture-panel]>canvas{display:none!important}[data-picture-panel]{background:${gradientsCss([...GLOW_AND_VIGNETTE, ...GROUND])}!important}`);
    const styled = await page.locator(PANEL).screenshot();
    expect(painted.equals(styled)).toBe(false);
    // A canvas mixes a gradient's colours unpremultiplied, the style sheet premultiplied: a level apart at most.
    expect(await differing(page, painted, styled, 2)).toBeLessThan(0.005);
  });

  it("starts the heading's dot with the picture's moving parts, so that their samples fall together", async () => {
    const page = await openPicture();
    await page.waitForFunction(() => document.getAnimations().every((a) => a.startTime !== null), null, { timeout: 10_000 });
    const starts = await page.evaluate(() => [...new Set(document.getAnimations().map((a) => a.startTime))]);
    expect(starts).toHaveLength(1);
    expect(await page.evaluate(() => document.getAnimations().some((a) => (a as CSSAnimation).animationName === "fl-live"))).toBe(true);
  });

  it("moves by style animations alone: no frame loop, no changes to its elements", async () => {
    const page = await openPicture();
    // Animations start with the first frame that shows them, which a busy machine may delay.
    await page.waitForFunction(() => document.getAnimations().every((a) => Number(a.currentTime) > 0), null, { timeout: 10_000 });
    const before = await pictureAnimations(page);
    expect(before.length).toBeGreaterThan(50);
    expect(before.every((a) => a.name.startsWith("fl-") && a.state === "running")).toBe(true);
    const framesBefore = await page.evaluate(() => (window as unknown as { __frames: number }).__frames);
    const mutations = await page.evaluate(
      (sel) =>
        new Promise<number>((resolve) => {
          let n = 0;
          const o = new MutationObserver((records) => (n += records.length));
          o.observe(document.querySelector(sel)!, { subtree: true, attributes: true, childList: true, characterData: true });
          setTimeout(() => {
            o.disconnect();
            resolve(n);
          }, 1500);
        }),
      PANEL,
    );
    expect(mutations).toBe(0);
    const after = await pictureAnimations(page);
    expect(after[0]!.time).toBeGreaterThan(before[0]!.time + 1000);
    // The page may ask for a frame now and then (focus, tooltips); a loop driving the picture would ask ~90 times.
    expect(await page.evaluate(() => (window as unknown as { __frames: number }).__frames)).toBeLessThanOrEqual(framesBefore + 2);
  });

  it("stands still with reduced motion, and runs nothing below 960 px", async () => {
    const still = await openPicture({ motion: false });
    // Cut to nothing, every animation of the picture ends with the first frame that shows it.
    await still.waitForFunction(
      (sel) => {
        const panel = document.querySelector(sel)!;
        const mine = document.getAnimations().filter((a) => panel.contains((a.effect as KeyframeEffect).target as Element));
        return mine.length > 50 && mine.every((a) => a.playState === "finished");
      },
      PANEL,
      { timeout: 10_000 },
    );
    const narrow = await openPicture({ width: 959, height: 700 });
    expect(await pictureAnimations(narrow)).toEqual([]);
  });
});
