import { afterAll, beforeAll, it } from "vitest";
import { DEFAULT_SHELL, type Harness, startHarness } from "./harness";
let h: Harness;
beforeAll(async () => { h = await startHarness(); });
afterAll(async () => { await h?.close(); });
it("debug", async () => {
  const page = await h.open({ shell: DEFAULT_SHELL, width: 1440, height: 900 });
  await page.goto(h.localUrl());
  await page.waitForSelector("[data-server-status='online']");
  const r = await page.evaluate(() => {
    const anims = document.getAnimations();
    const summary: Record<string, number> = {};
    for (const a of anims) { const k = (a as CSSAnimation).animationName + ":" + a.playState + ":" + a.constructor.name; summary[k] = (summary[k] || 0) + 1; }
    for (const a of anims) { a.pause(); a.currentTime = 3400; }
    const t = document.querySelector("text.fl-label")!;
    const la = t.getAnimations().map((a) => [(a as CSSAnimation).animationName, a.currentTime, a.playState]);
    return { fill: getComputedStyle(t).fill, cls: t.getAttribute("class"), la, n: anims.length, summary: Object.entries(summary).filter(([k]) => !k.includes("running")), styles: document.querySelectorAll("style").length };
  });
  console.log(JSON.stringify(r));
});
