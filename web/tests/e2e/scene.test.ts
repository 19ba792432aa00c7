// The production-line picture in Chromium: two moments of the line's cycle
// kept as screenshots, motion done by style animations alone, and stillness
// with reduced motion.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { ARTIFACTS, DEFAULT_SHELL, useHarness } from "./harness";

const h = useHarness();

const PANEL = "[data-picture-panel]";

async function openPicture(options: { width?: number; height?: number; motion?: boolean } = {}) {
  const page = await h.open({ shell: DEFAULT_SHELL, width: 1440, height: 900, motion: true, ...options });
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
  return page;
}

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
