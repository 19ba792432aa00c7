// The page's content security policy in Chromium: the page and its picture load with nothing
// refused, and what is not the page's own file is refused.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { DEFAULT_SHELL, useHarness } from "./harness";

const h = useHarness();

/** Opens the sign-in page with every refusal of the policy recorded in window.__refused. */
async function openRecorded(): Promise<Page> {
  const page = await h.open({ shell: DEFAULT_SHELL, width: 1440, height: 900, motion: true });
  await page.addInitScript(() => {
    const refused: string[] = [];
    (window as unknown as { __refused: string[] }).__refused = refused;
    document.addEventListener("securitypolicyviolation", (e) => refused.push(`${e.effectiveDirective} ${e.blockedURI} ${(e.target as Element).outerHTML?.slice(0, 80)}`));
  });
  await page.goto(h.localUrl());
  return page;
}

const refused = (page: Page) => page.evaluate(() => (window as unknown as { __refused: string[] }).__refused);

describe("content security policy", () => {
  it("lets the page, its fonts and every layer of its picture load", async () => {
    const page = await openRecorded();
    await page.waitForSelector("[data-server-status='online']");
    await page.evaluate(() => document.fonts.ready);
    await page.waitForFunction(
      () => document.querySelector(".fl-scene > svg") && !document.querySelector(".fl-scene > canvas:not([data-drawn]), .fl-scene > svg:not([data-drawn])"),
    );
    // The picture's keyframes are in place: its moving parts run.
    expect(await page.evaluate(() => document.getAnimations().length)).toBeGreaterThan(50);
    expect(await page.evaluate(() => document.fonts.check("16px 'DM Sans Variable'"))).toBe(true);
    expect(await refused(page)).toEqual([]);
  });

  it("refuses scripts, style text and connections that are not the page's own", async () => {
    const page = await openRecorded();
    await page.waitForSelector("[data-server-status='online']");
    const elsewhere = h.plainUrl("");
    const outcome = await page.evaluate(async (other) => {
      const w = window as unknown as { __inline?: boolean; __foreign?: boolean };
      const inline = document.createElement("script");
      inline.textContent = "window.__inline = true";
      document.head.append(inline);
      const foreign = document.createElement("script");
      foreign.src = `${other}/assets/none.js`;
      document.head.append(foreign);
      const style = document.createElement("style");
      style.textContent = "body{display:none}";
      document.head.append(style);
      // Without the policy an opaque answer would arrive: no-cors needs no consent of the other site.
      const fetched = await fetch(`${other}/picture/scene.css`, { mode: "no-cors" }).then(
        () => "fetched",
        () => "refused",
      );
      await new Promise((resolve) => setTimeout(resolve, 200));
      return { inline: w.__inline === true, fetched, hidden: getComputedStyle(document.body).display === "none" };
    }, elsewhere);
    expect(outcome).toEqual({ inline: false, fetched: "refused", hidden: false });
    const directives = (await refused(page)).map((line) => line.split(" ")[0]);
    expect(new Set(directives)).toEqual(new Set(["script-src-elem", "style-src-elem", "connect-src"]));
  });
});
