// Desktop-program behaviours of the page inside the shell, and their absence outside it.
import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { DEFAULT_SHELL, useHarness, withShell } from "./harness";

const h = useHarness();

/** Records, for every key press, whether the page's filter prevented its default action. */
async function recordKeys(page: Page) {
  await page.evaluate(() => {
    const w = window as unknown as { __keys: Array<[string, boolean]> };
    w.__keys = [];
    window.addEventListener("keydown", (e) => w.__keys.push([e.key, e.defaultPrevented]));
  });
}
const keys = (page: Page) => page.evaluate(() => (window as unknown as { __keys: Array<[string, boolean]> }).__keys.splice(0));

async function signInPage(ua?: string) {
  const page = await h.open({ shell: DEFAULT_SHELL });
  if (ua) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Emulation.setUserAgentOverride", { userAgent: ua });
  }
  await page.goto(h.localUrl());
  await page.waitForSelector("#shell-username");
  await recordKeys(page);
  return page;
}

/** Presses the mouse's back button through the DevTools protocol. */
async function backButton(page: Page) {
  const cdp = await page.context().newCDPSession(page);
  await page.evaluate(() => {
    const w = window as unknown as { __mouse: Array<[string, boolean]> };
    w.__mouse = [];
    for (const type of ["mousedown", "mouseup", "auxclick"]) {
      window.addEventListener(type, (e) => w.__mouse.push([e.type, e.defaultPrevented]));
    }
  });
  for (const type of ["mousePressed", "mouseReleased"] as const) {
    await cdp.send("Input.dispatchMouseEvent", { type, x: 300, y: 300, button: "back", buttons: 8, clickCount: 1 });
  }
  await page.waitForTimeout(300);
  return page.evaluate(() => (window as unknown as { __mouse: Array<[string, boolean]> }).__mouse);
}

describe("inside the shell", () => {
  it("blocks the browser keys", async () => {
    const page = await signInPage();
    await page.locator("body").click({ position: { x: 900, y: 700 } });
    for (const k of ["F5", "Control+r", "Control+p", "Control+Shift+I", "Alt+ArrowLeft", "F3", "F7", "F12", "Control+w", "Control+f", "Control+u", "Alt+Home", "Meta+p", "Control+Shift+J", "Control+Shift+C"]) {
      await page.keyboard.press(k);
    }
    const result = await keys(page);
    const pressed = result.filter(([k]) => !["Control", "Shift", "Alt", "Meta"].includes(k));
    expect(pressed).toEqual([
      ["F5", true],
      ["r", true],
      ["p", true],
      ["I", true],
      ["ArrowLeft", true],
      ["F3", true],
      ["F7", true],
      ["F12", true],
      ["w", true],
      ["f", true],
      ["u", true],
      ["Home", true],
      ["p", true],
      ["J", true],
      ["C", true],
    ]);
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-shell"))).toBe("windows");
  });

  it("keeps copy and paste, and select-all inside a field only", async () => {
    const page = await signInPage();
    const user = page.locator("#shell-username");
    await user.fill("ana.pop");
    await user.press("Control+a");
    expect(await user.evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd])).toEqual([0, 7]);
    await user.press("Control+c");
    await user.press("End");
    await user.press("Control+v");
    expect(await user.inputValue()).toBe("ana.popana.pop");
    const inField = await keys(page);
    expect(inField.filter(([k]) => ["a", "c", "v"].includes(k))).toEqual([
      ["a", false],
      ["c", false],
      ["v", false],
    ]);

    await page.locator("h1").click();
    await page.keyboard.press("Control+a");
    expect(await page.evaluate(() => window.getSelection()?.toString() ?? "")).toBe("");
    expect((await keys(page)).filter(([k]) => k === "a")).toEqual([["a", true]]);
  });

  it("the mouse's back button does nothing", async () => {
    const page = await signInPage();
    await page.evaluate(() => history.pushState(null, "", "#second"));
    expect(await backButton(page)).toEqual([
      ["mousedown", true],
      ["mouseup", true],
      ["auxclick", true],
    ]);
    expect(new URL(page.url()).hash).toBe("#second");
  });

  it("suppresses the context menu and does not let text outside fields be selected", async () => {
    const page = await signInPage();
    const prevented = await page.evaluate(() => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      return e.defaultPrevented;
    });
    expect(prevented).toBe(true);
    expect(await page.locator("h1").evaluate((el) => getComputedStyle(el).userSelect)).toBe("none");
    expect(await page.locator("#shell-username").evaluate((el) => getComputedStyle(el).userSelect)).toBe("text");
    expect(await page.evaluate(() => getComputedStyle(document.documentElement).overscrollBehaviorY)).toBe("none");
  });

  it("a wheel over a focused number field removes the focus and leaves the value", async () => {
    const page = await signInPage();
    await page.evaluate(() => {
      const input = document.createElement("input");
      input.type = "number";
      input.id = "n";
      input.value = "5";
      input.style.cssText = "position:fixed;left:10px;top:100px;width:200px;height:40px;z-index:300";
      document.body.append(input);
    });
    const n = page.locator("#n");
    await n.focus();
    await page.mouse.move(100, 120);
    await page.mouse.wheel(0, -100);
    await page.waitForTimeout(100);
    expect(await page.evaluate(() => document.activeElement?.id)).not.toBe("n");
    expect(await n.inputValue()).toBe("5");
  });

  it("on macOS: no input filter, data-shell mac, Meta+A guarded, round window buttons", async () => {
    const page = await signInPage("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko)");
    expect(await page.evaluate(() => document.documentElement.getAttribute("data-shell"))).toBe("mac");
    await page.locator("h1").click();
    await page.keyboard.press("F5");
    await page.keyboard.press("Meta+a");
    expect((await keys(page)).filter(([k]) => k === "F5" || k === "a")).toEqual([
      ["F5", false],
      ["a", true],
    ]);
    expect(await page.locator("[data-window-buttons]").getAttribute("data-window-buttons")).toBe("mac");
  });
});

describe("in an ordinary browser", () => {
  it("only the context menu is suppressed; keys and native tooltips stay", async () => {
    const page = await h.open({});
    await page.goto(h.plainUrl());
    await page.waitForSelector("a[href='/download/Dorvex-setup.exe']");
    await recordKeys(page);
    await page.locator("h1").click();
    await page.keyboard.press("F12");
    await page.keyboard.press("Control+a");
    expect((await keys(page)).filter(([k]) => k === "F12" || k === "a")).toEqual([
      ["F12", false],
      ["a", false],
    ]);
    const state = await page.evaluate(() => {
      const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
      const el = document.createElement("span");
      el.title = "nativ";
      return { prevented: e.defaultPrevented, shell: document.documentElement.hasAttribute("data-shell"), html: el.outerHTML };
    });
    expect(state).toEqual({ prevented: true, shell: false, html: '<span title="nativ"></span>' });
  });

  it("the mouse's back button goes back (the filter is absent)", async () => {
    const page = await h.open({});
    await page.goto(h.plainUrl());
    await page.waitForSelector("h1");
    await page.evaluate(() => history.pushState(null, "", "#second"));
    const events = await backButton(page);
    expect(events.every(([, prevented]) => !prevented)).toBe(true);
    expect(new URL(page.url()).hash).toBe("");
  });
});

describe("the saved-login mask", () => {
  it("a click selects the whole mask, so typing replaces it", async () => {
    const page = await h.open({ shell: withShell({ shell_saved_login: "ana.pop" }) });
    await page.goto(h.localUrl());
    const password = page.locator("#shell-password");
    await page.waitForFunction(() => document.querySelector<HTMLInputElement>("#shell-password")?.value.length === 10);
    await password.click();
    expect(await password.evaluate((el: HTMLInputElement) => [el.selectionStart, el.selectionEnd])).toEqual([0, 10]);
    await page.keyboard.type("n");
    expect(await password.inputValue()).toBe("n");
    expect(await password.getAttribute("type")).toBe("password");
  });
});

describe("screens by origin", () => {
  // An address with a fragment is the case where replacing the location with itself would not load anything.
  it.each(["/app", "/app#/projects/7"])("inside the shell on the server's origin (%s): reload once, then ask the shell for its sign-in page", async (path) => {
    const page = await h.open({ shell: withShell({ shell_show_sign_in: null }) });
    await page.goto(h.plainUrl(path));
    await page.waitForFunction(() =>
      ((window as unknown as { __calls?: Array<{ command: string }> }).__calls ?? []).some((c) => c.command === "shell_show_sign_in"),
    );
    expect(await page.evaluate(() => Number(sessionStorage.getItem("dorvex-session-retry")) > 0)).toBe(true);
    expect(await page.locator("[data-screen='hand-back']").count()).toBe(1);
  });

  it("the invitation screen talks to its own origin", async () => {
    const page = await h.open({});
    const posted: string[] = [];
    await page.route("**/api/invite/*", async (route) => {
      posted.push(`${new URL(route.request().url()).pathname} ${route.request().postData()}`);
      const check = route.request().url().endsWith("/check");
      await route.fulfill({ status: 200, contentType: "application/json", body: check ? '{"username":"ana.pop"}' : "{}" });
    });
    await page.goto(h.plainUrl("/invite?token=t-1"));
    await page.getByText("Contul tău: ana.pop").waitFor();
    await page.fill("#invite-password", "0123456789");
    await page.fill("#invite-repeat", "0123456789");
    await page.click("button[type=submit]");
    await page.getByText("Parola a fost setată").waitFor();
    expect(posted).toEqual(['/api/invite/check {"token":"t-1"}', '/api/invite/accept {"token":"t-1","password":"0123456789"}']);
  });
});
