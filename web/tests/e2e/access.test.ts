// Every screen of the page under an automated accessibility audit, used by keyboard alone, and the
// invalid password field's look as the browser computes it.
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { DEFAULT_SHELL, type FakeShellConfig, useHarness, withShell } from "./harness";

const AXE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const h = useHarness();

/** The serious and critical findings of the audit, as "rule: target" lines. */
async function audit(page: Page): Promise<string[]> {
  // Evaluated by the browser, not put in as a script element, which the page's policy refuses.
  await page.evaluate(AXE);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (c: Document, o: unknown) => Promise<{ violations: Array<{ id: string; impact: string; nodes: Array<{ target: string[] }> }> }> } }).axe;
    const result = await axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(" ")}`));
  });
}

async function signInPage(shell: FakeShellConfig = DEFAULT_SHELL, width = 1280) {
  const page = await h.open({ shell, width });
  await page.goto(h.localUrl());
  await page.waitForSelector("[data-server-status='online'], [data-server-status='offline']");
  return page;
}

async function wrongPassword(page: Page) {
  await page.fill("#shell-username", "ana");
  await page.fill("#shell-password", "gresit");
  await page.click("button[type=submit]");
  await page.waitForSelector("#shell-password[aria-invalid='true']");
}

describe("accessibility audit", () => {
  const screens: Array<[string, (page: Page) => Promise<void>]> = [
    ["sign-in", async (page) => {
      await page.goto(h.localUrl());
      await page.waitForSelector("[data-server-status='online']");
    }],
    ["sign-in, narrow, server offline with the retry button", async (page) => {
      await page.setViewportSize({ width: 800, height: 700 });
      await page.goto(h.localUrl());
      await page.waitForSelector("[data-server-status='offline']");
    }],
    ["sign-in, wrong password and the forgotten-password hint", async (page) => {
      await page.goto(h.localUrl());
      await page.waitForSelector("[data-server-status='online']");
      await wrongPassword(page);
      await page.click("button[aria-expanded]");
    }],
    ["landing", async (page) => {
      await page.goto(h.plainUrl());
      await page.waitForSelector("h1, h2");
    }],
    ["invitation", async (page) => {
      await page.route("**/api/invite/*", (route) => route.fulfill({ status: 200, contentType: "application/json", body: '{"username":"ana.pop"}' }));
      await page.goto(h.plainUrl("/invite?token=t-1"));
      await page.getByText("Contul tău: ana.pop").waitFor();
    }],
  ];
  it.each(screens)("%s: no serious or critical findings", async (name, show) => {
    const offline = name.includes("offline");
    const shell = name === "landing" || name === "invitation" ? undefined : withShell({ shell_server_status: !offline }, { reject: { shell_login: { code: "auth.invalid", params: {} } } });
    const page = await h.open(shell ? { shell } : {});
    await show(page);
    expect(await audit(page)).toEqual([]);
  });
});

describe("keyboard only", () => {
  /** Presses Tab `count` times and describes each focused element and whether its focus is visible. */
  async function tabThrough(page: Page, count: number) {
    const seen: Array<{ name: string; visible: boolean }> = [];
    for (let i = 0; i < count; i++) {
      await page.keyboard.press("Tab");
      seen.push(
        await page.evaluate(() => {
          const e = document.activeElement as HTMLElement;
          const style = getComputedStyle(e);
          const label = (e as HTMLInputElement).labels?.[0]?.textContent?.trim();
          const name = e.id ? `#${e.id}` : (e.getAttribute("aria-label") ?? label ?? e.textContent?.trim() ?? e.tagName);
          const visible = (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none";
          return { name, visible };
        }),
      );
    }
    return seen;
  }

  it("reaches every control of the sign-in screen in order, each with a visible focus, the window buttons included", async () => {
    const page = await signInPage(withShell({ shell_server_status: false }));
    await page.fill("#shell-password", "p");
    // From the top of the page: the first Tab goes to the first control.
    await page.evaluate(() => {
      (document.activeElement as HTMLElement).blur();
      document.body.tabIndex = -1;
      document.body.focus();
    });
    const seen = await tabThrough(page, 9);
    expect(seen.map((s) => s.name)).toEqual(["Minimizează", "Maximizează", "Închide", "Încearcă acum", "#shell-username", "Ai uitat parola?", "#shell-password", "Arată parola", "Ține minte parola"]);
    expect(seen.filter((s) => !s.visible)).toEqual([]);
    // The retry button works from the keyboard.
    await page.focus("text=Încearcă acum");
    const before = await page.evaluate(() => (window as unknown as { __calls: Array<{ command: string }> }).__calls.length);
    await page.keyboard.press("Enter");
    await page.waitForFunction((n) => (window as unknown as { __calls: unknown[] }).__calls.length > n, before);
  });

  it("signs in with the keyboard alone", async () => {
    const page = await signInPage(withShell({ shell_login: null }));
    await page.keyboard.type("ana");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    await page.keyboard.type("parola");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => (window as unknown as { __calls: Array<{ command: string }> }).__calls.some((c) => c.command === "shell_login"));
  });
});

describe("the invalid password field", () => {
  it("has a red border, also when focused, and the red ring when focused", async () => {
    const page = await signInPage(withShell({}, { reject: { shell_login: { code: "auth.invalid", params: {} } } }));
    await wrongPassword(page);
    const look = () =>
      page.$eval("#shell-password", (e) => {
        const s = getComputedStyle(e);
        return { border: s.borderTopColor, shadow: s.boxShadow };
      });
    const red = await page.evaluate(() => {
      const probe = document.createElement("div");
      probe.style.color = "oklch(57.7% .245 27.325)";
      document.body.append(probe);
      const colour = getComputedStyle(probe).color;
      probe.remove();
      return colour;
    });
    await page.evaluate(() => (document.activeElement as HTMLElement).blur());
    expect((await look()).border).toBe(red);
    await page.focus("#shell-password");
    const focused = await look();
    expect(focused.border).toBe(red);
    expect(focused.shadow).toContain("0px 0px 0px 3px");
    expect(focused.shadow).toMatch(/rgba\(220, 38, 38, 0\.12\d*\)/);
  });
});
