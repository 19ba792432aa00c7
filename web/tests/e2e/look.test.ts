// The sign-in screen in Chromium: tooltips, the 960 px breakpoint, reduced
// motion, long device names, the files the page asks for, and screenshots.
import { join } from "node:path";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { ARTIFACTS, DEFAULT_SHELL, type OpenOptions, useHarness, withShell } from "./harness";

const h = useHarness();

async function signIn(options: OpenOptions = {}) {
  const page = await h.open({ shell: DEFAULT_SHELL, ...options });
  const requests: string[] = [];
  page.on("request", (r) => requests.push(new URL(r.url()).pathname));
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(h.localUrl());
  await page.waitForSelector("[data-server-status='online'], [data-server-status='offline']");
  await page.evaluate(() => document.fonts.ready);
  return { page, requests, errors };
}

const tipShown = (page: Page, timeout = 1500) =>
  page.waitForFunction(() => document.querySelector<HTMLElement>(".shell-tip")?.hidden === false, null, { timeout });
const box = (page: Page, selector: string) => page.locator(selector).first().boundingBox();
const tipBox = (page: Page) =>
  page.evaluate(() => {
    const tip = document.querySelector<HTMLElement>(".shell-tip");
    if (!tip || tip.hidden) return null;
    const r = tip.getBoundingClientRect();
    return { text: tip.textContent, x: r.x, y: r.y, right: r.right, bottom: r.bottom, height: r.height };
  });

describe("tooltips", () => {
  it("appear 500 ms after the pointer rests, 20 px below it, from title", async () => {
    const { page } = await signIn();
    const minimize = await box(page, "button[aria-label='Minimizează']");
    const x = Math.round(minimize!.x + minimize!.width / 2);
    const y = Math.round(minimize!.y + minimize!.height / 2);
    await page.mouse.move(x, y);
    await page.waitForTimeout(300);
    expect(await tipBox(page)).toBeNull();
    await tipShown(page);
    const tip = await tipBox(page);
    expect(tip?.text).toBe("Minimizează");
    expect(tip?.y).toBe(y + 20);
    expect(Math.abs(tip!.x - x)).toBeLessThanOrEqual(1);
    const markup = await page.locator("button[aria-label='Minimizează']").evaluate((el) => el.outerHTML);
    expect(markup).toContain('data-tip="Minimizează"');
    expect(markup).not.toMatch(/\stitle=/);
    await page.mouse.down();
    expect(await tipBox(page)).toBeNull();
    await page.mouse.up();
  });

  it("stay 8 px inside the right edge, and go above the pointer near the bottom", async () => {
    const { page } = await signIn();
    const close = await box(page, "button[aria-label='Închide']");
    await page.mouse.move(close!.x + close!.width - 3, close!.y + 20);
    await tipShown(page);
    const right = await tipBox(page);
    expect(right?.text).toBe("Închide");
    expect(right!.right).toBeLessThanOrEqual(1280 - 8 + 0.5);

    await page.evaluate(() => {
      const el = document.createElement("div");
      el.id = "low";
      el.title = "Jos";
      el.style.cssText = "position:fixed;left:20px;bottom:0;width:100px;height:20px;z-index:300";
      document.body.append(el);
    });
    await page.mouse.move(40, 795);
    await page.waitForFunction(() => document.querySelector(".shell-tip")?.textContent === "Jos");
    await tipShown(page);
    const low = await tipBox(page);
    expect(low!.bottom).toBeLessThanOrEqual(795 - 8 + 0.5);
    expect(Math.round(low!.y)).toBe(Math.round(795 - low!.height - 8));
  });

  it("a tip changed while shown is updated within 250 ms", async () => {
    const { page } = await signIn();
    const toggle = await box(page, "button[aria-label='Arată parola']");
    await page.mouse.move(toggle!.x + 10, toggle!.y + 10);
    await page.waitForFunction(() => document.querySelector(".shell-tip")?.textContent === "Arată parola");
    await page.evaluate(() => (document.querySelector("button[aria-label='Arată parola']") as HTMLElement).setAttribute("title", "Alt sfat"));
    // The exact period is checked with fake timers in the unit tests.
    await page.waitForFunction(() => document.querySelector(".shell-tip")?.textContent === "Alt sfat", null, { timeout: 1500 });
  });
});

describe("layout", () => {
  it.each([
    [960, true, 480],
    [959, false, 959],
    [1280, true, 480],
    [700, false, 700],
  ])("at %s px the picture is shown: %s; the form column is %s px", async (width, picture, column) => {
    const { page } = await signIn({ width, height: 700 });
    const panel = await page.locator("[data-picture-panel]").evaluate((el) => getComputedStyle(el).display);
    expect(panel === "none").toBe(!picture);
    expect((await box(page, "[data-form-column]"))!.width).toBe(column);
    expect(await page.locator("[data-picture-panel]").getAttribute("aria-hidden")).toBe("true");
  });

  it("the title bar is 40 px, the form at most 352 px, the footer 52 px", async () => {
    const { page } = await signIn();
    expect((await box(page, "header"))!.height).toBe(40);
    expect((await box(page, "form"))!.width).toBe(352);
    expect((await box(page, "footer"))!.height).toBe(52);
    expect((await box(page, "#shell-username"))!.height).toBe(42);
    const buttons = await page.locator("[data-window-buttons] button").evaluateAll((els) => els.map((e) => e.getBoundingClientRect().width));
    expect(buttons).toEqual([46, 46, 46]);
  });

  it("a long device name stays on one line and ends in an ellipsis", async () => {
    const name = "WORKSTATION-ATELIER-DEBITARE-" + "X".repeat(80);
    const { page } = await signIn({ shell: withShell({ shell_info: { version: "0.1.5", deviceName: name } }), width: 900 });
    const line = page.locator("[data-device-box] .font-mono");
    const m = await line.evaluate((el) => {
      const s = getComputedStyle(el);
      return { overflow: s.textOverflow, wrap: s.whiteSpace, clipped: el.scrollWidth > el.clientWidth, height: el.getBoundingClientRect().height };
    });
    expect(m).toEqual({ overflow: "ellipsis", wrap: "nowrap", clipped: true, height: 20 });
    expect((await box(page, "[data-device-box]"))!.width).toBe(352);
    expect(await line.textContent()).toBe(name);
  });
});

describe("motion", () => {
  const motion = (page: Page) =>
    page.evaluate(() => {
      const dot = getComputedStyle(document.querySelector(".fl-live")!);
      const button = getComputedStyle(document.querySelector("[data-window-buttons] button")!);
      return { duration: dot.animationDuration, iterations: dot.animationIterationCount, transition: button.transitionDuration };
    });

  it("the heading's dot pulses", async () => {
    const { page } = await signIn({ motion: true });
    expect(await motion(page)).toEqual({ duration: "1.8s", iterations: "infinite", transition: "0.15s" });
  });

  it("with reduced motion nothing moves", async () => {
    const { page } = await signIn();
    expect(await motion(page)).toEqual({ duration: "1e-05s", iterations: "1", transition: "0s" });
    const spin = await (async () => {
      const p = await h.open({ shell: withShell({}, { hang: ["shell_login"] }) });
      await p.goto(h.localUrl());
      await p.fill("#shell-username", "ana");
      await p.fill("#shell-password", "p");
      await p.waitForSelector("[data-server-status='online']");
      await p.click("button[type=submit]");
      await p.waitForSelector(".animate-spin");
      return p.locator(".animate-spin").evaluate((el) => getComputedStyle(el).animationIterationCount);
    })();
    expect(spin).toBe("1");
  });
});

describe("files and screenshots", () => {
  it("asks only for its own files, fonts included", async () => {
    const { page, requests, errors } = await signIn();
    // ă, ș and ț come from the Latin Extended files; the device box and the version use DM Mono.
    await page.waitForFunction(() => document.fonts.check('13px "DM Sans"', "ș") && document.fonts.check('500 13px "DM Mono"'));
    const allowed = /^\/(public\.html|assets\/public-[\w-]+\.(js|css)|brand-mark\.svg|app-icon\.png|fonts\/dm-(sans|mono)-[\w-]+\.woff2|picture\/(scene\.css|layer-\d\.svg))$/;
    expect(requests.filter((p) => !allowed.test(p))).toEqual([]);
    expect(requests).toEqual(expect.arrayContaining(["/fonts/dm-sans-latin.woff2", "/fonts/dm-sans-latin-ext.woff2", "/fonts/dm-mono-500-latin.woff2"]));
    expect(errors).toEqual([]);
    expect(await page.title()).toBe("Dorvex");
  });

  it.each([
    [1280, 800],
    [900, 700],
  ])("screenshot at %s × %s", async (width, height) => {
    const { page } = await signIn({ shell: withShell({ shell_saved_login: "ana.pop" }), width, height });
    await page.mouse.move(width - 20, height - 20);
    await page.screenshot({ path: join(ARTIFACTS, `sign-in-${width}x${height}.png`) });
    const offline = await signIn({
      shell: withShell({ shell_server_status: false, shell_update_state: { phase: "downloading", version: "0.1.6", percent: 42 } }),
      width,
      height,
    });
    await offline.page.screenshot({ path: join(ARTIFACTS, `sign-in-offline-update-${width}x${height}.png`) });
  });
});
