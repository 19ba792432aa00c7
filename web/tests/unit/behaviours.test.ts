import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installAnimationPause, installPageBehaviours, isBlockedKey } from "../../src/shell/behaviours";
import { REFRESH_MS, SHOW_DELAY_MS } from "../../src/shell/tooltip";

type Mods = { ctrl?: boolean; meta?: boolean; alt?: boolean; shift?: boolean };

function key(target: EventTarget, k: string, m: Mods = {}): boolean {
  const e = new KeyboardEvent("keydown", {
    key: k,
    ctrlKey: !!m.ctrl,
    metaKey: !!m.meta,
    altKey: !!m.alt,
    shiftKey: !!m.shift,
    bubbles: true,
    cancelable: true,
  });
  target.dispatchEvent(e);
  return e.defaultPrevented;
}

describe("blocked keys", () => {
  it.each<[string, Mods, boolean]>([
    ["F3", {}, true],
    ["F5", {}, true],
    ["F7", {}, true],
    ["F12", {}, true],
    ["F1", {}, false],
    ["F11", {}, false],
    ["BrowserBack", {}, true],
    ["BrowserForward", {}, true],
    ["BrowserRefresh", {}, true],
    ["BrowserHome", {}, true],
    ["BrowserSearch", {}, true],
    ["BrowserFavorites", {}, true],
    ["BrowserStop", {}, true],
    ...["r", "p", "f", "g", "u", "s", "o", "n", "t", "w"].map((k): [string, Mods, boolean] => [k, { ctrl: true }, true]),
    ["R", { ctrl: true, shift: true }, true],
    ["p", { meta: true }, true],
    ["r", { ctrl: true, alt: true }, false],
    ["r", {}, false],
    ["c", { ctrl: true }, false],
    ["v", { ctrl: true }, false],
    ["x", { ctrl: true }, false],
    ["z", { ctrl: true }, false],
    ["a", { ctrl: true }, false],
    ["I", { ctrl: true, shift: true }, true],
    ["J", { ctrl: true, shift: true }, true],
    ["C", { ctrl: true, shift: true }, true],
    ["i", { meta: true, shift: true }, true],
    ["I", { ctrl: true, shift: true, alt: true }, false],
    ["i", { ctrl: true }, false],
    ["ArrowLeft", { alt: true }, true],
    ["ArrowRight", { alt: true }, true],
    ["Home", { alt: true }, true],
    ["ArrowLeft", {}, false],
    ["Home", {}, false],
    ["ArrowLeft", { alt: true, ctrl: true }, false],
    ["ArrowLeft", { alt: true, meta: true }, false],
  ])("%s %o → %s", (k, m, blocked) => {
    expect(isBlockedKey({ key: k, ctrlKey: !!m.ctrl, metaKey: !!m.meta, altKey: !!m.alt, shiftKey: !!m.shift })).toBe(blocked);
  });
});

describe("inside the shell (Windows)", () => {
  beforeAll(() => {
    document.body.innerHTML = "";
    installPageBehaviours({ inShell: true, mac: false });
  });

  it("marks the root and switches spell checking off", () => {
    expect(document.documentElement.getAttribute("data-shell")).toBe("windows");
    expect(document.documentElement.spellcheck).toBe(false);
  });

  it("suppresses the context menu", () => {
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(true);
  });

  it("filters keys and lets the page's own handlers still see them", () => {
    const seen: string[] = [];
    const listener = (e: KeyboardEvent) => seen.push(e.key);
    window.addEventListener("keydown", listener);
    expect(key(document.body, "F5")).toBe(true);
    expect(key(document.body, "c", { ctrl: true })).toBe(false);
    window.removeEventListener("keydown", listener);
    expect(seen).toEqual(["F5", "c"]);
  });

  it.each([
    ["mousedown", 3, true],
    ["mouseup", 4, true],
    ["auxclick", 3, true],
    ["mousedown", 0, false],
    ["auxclick", 1, false],
  ])("%s with button %s blocked: %s", (type, button, blocked) => {
    const e = new MouseEvent(type, { button, bubbles: true, cancelable: true });
    document.body.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(blocked);
  });

  it.each<[string, string, boolean]>([
    ["the page", "<div id=t>text</div>", true],
    ["a text field", "<input id=t>", false],
    ["a password field", "<input id=t type=password>", false],
    ["a check box", "<input id=t type=checkbox>", true],
    ["a radio button", "<input id=t type=radio>", true],
    ["a text area", "<textarea id=t></textarea>", false],
    ["content-editable", "<div id=t contenteditable=true>x</div>", false],
  ])("Ctrl+A on %s is guarded: %s", (_name, html, guarded) => {
    document.body.innerHTML = html;
    const target = document.getElementById("t")!;
    // jsdom does not compute isContentEditable.
    if (target.getAttribute("contenteditable")) Object.defineProperty(target, "isContentEditable", { value: true });
    expect(key(target, "a", { ctrl: true })).toBe(guarded);
    expect(key(target, "A", { ctrl: true, shift: true })).toBe(guarded);
    expect(key(target, "a", { ctrl: true, alt: true })).toBe(false);
  });

  it("a wheel over a focused number field takes the focus away", () => {
    document.body.innerHTML = "<input id=n type=number value=5><input id=t value=5>";
    const n = document.getElementById("n") as HTMLInputElement;
    n.focus();
    n.dispatchEvent(new WheelEvent("wheel", { bubbles: true, deltaY: 100 }));
    expect(document.activeElement).not.toBe(n);
    expect(n.value).toBe("5");
    const t = document.getElementById("t") as HTMLInputElement;
    t.focus();
    t.dispatchEvent(new WheelEvent("wheel", { bubbles: true, deltaY: 100 }));
    expect(document.activeElement).toBe(t);
  });

  describe("title goes to data-tip", () => {
    it.each(["title", "TITLE", "Title"])("attribute %s", (name) => {
      const el = document.createElement("button");
      el.setAttribute(name, "Închide");
      expect(el.getAttribute("data-tip")).toBe("Închide");
      expect(el.outerHTML).not.toMatch(/\stitle=/i);
      expect(el.getAttribute("title")).toBe("Închide");
      expect(el.hasAttribute("Title")).toBe(true);
      expect(el.title).toBe("Închide");
      el.removeAttribute(name);
      expect(el.hasAttribute("data-tip")).toBe(false);
      expect(el.title).toBe("");
    });

    it("the title property", () => {
      const el = document.createElement("span");
      el.title = "Sfat";
      expect(el.getAttribute("data-tip")).toBe("Sfat");
      el.toggleAttribute("title", false);
      expect(el.hasAttribute("data-tip")).toBe(false);
    });

    it("other names and SVG elements keep their attributes", () => {
      const el = document.createElement("div");
      el.setAttribute("titles", "x");
      expect(el.getAttribute("titles")).toBe("x");
      const svg = document.createElementNS("http://www.w3.org/2000/svg", "svg");
      svg.setAttribute("title", "s");
      expect(svg.outerHTML).toContain('title="s"');
    });
  });

  describe("tooltips", () => {
    beforeEach(() => {
      vi.useFakeTimers();
      // Parsed markup keeps its attributes as written; the page sets titles through the DOM.
      document.body.innerHTML = "<div id=outer><button id=b><span id=inner>-</span></button></div><p id=plain>x</p>";
      document.getElementById("outer")!.setAttribute("title", "Afară");
      document.getElementById("b")!.title = "Minimizează";
      // Leave any tooltip of an earlier test behind.
      window.dispatchEvent(new Event("blur"));
    });

    const move = (id: string, x = 100, y = 100) =>
      document.getElementById(id)!.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: x, clientY: y }));
    const tip = () => document.querySelector<HTMLElement>(".shell-tip");
    const shown = () => !!tip() && !tip()!.hidden;

    it("shows the nearest tip 500 ms after the pointer came, 20 px below it", () => {
      move("inner", 100, 100);
      vi.advanceTimersByTime(SHOW_DELAY_MS - 1);
      expect(shown()).toBe(false);
      vi.advanceTimersByTime(1);
      expect(shown()).toBe(true);
      expect(tip()!.textContent).toBe("Minimizează");
      expect(tip()!.getAttribute("aria-hidden")).toBe("true");
      expect(tip()!.style.transform).toBe("translate(100px, 120px)");
      expect(document.querySelectorAll(".shell-tip")).toHaveLength(1);
    });

    it("moving within the same element keeps the timer; moving to another restarts it", () => {
      move("inner");
      vi.advanceTimersByTime(300);
      move("b", 110, 100);
      vi.advanceTimersByTime(200);
      expect(shown()).toBe(true);
      move("outer");
      expect(shown()).toBe(false);
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      expect(tip()!.textContent).toBe("Afară");
      move("plain");
      expect(shown()).toBe(false);
      vi.advanceTimersByTime(SHOW_DELAY_MS * 2);
      expect(shown()).toBe(false);
    });

    it("a changed tip is updated within 250 ms; a removed element hides it", () => {
      move("inner");
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      document.getElementById("b")!.title = "Restaurează";
      vi.advanceTimersByTime(REFRESH_MS);
      expect(tip()!.textContent).toBe("Restaurează");
      document.getElementById("outer")!.remove();
      vi.advanceTimersByTime(REFRESH_MS);
      expect(shown()).toBe(false);
    });

    it.each(["pointerdown", "keydown", "wheel", "scroll"])("%s hides it until the pointer reaches another element", (type) => {
      move("inner");
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      document.getElementById("b")!.dispatchEvent(new Event(type, { bubbles: true }));
      expect(shown()).toBe(false);
      move("inner", 120, 100);
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      expect(shown()).toBe(false);
      move("outer");
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      expect(shown()).toBe(true);
    });

    it("leaving the window or losing focus forgets the element", () => {
      move("inner");
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      document.dispatchEvent(new MouseEvent("pointerout", { bubbles: true, relatedTarget: null }));
      expect(shown()).toBe(false);
      move("inner");
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      expect(shown()).toBe(true);
    });

    it("a title set after the pointer came to rest shows once the pointer moves", () => {
      move("plain");
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      document.getElementById("plain")!.setAttribute("title", "Acum");
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      expect(shown()).toBe(false);
      move("plain", 101, 100);
      vi.advanceTimersByTime(SHOW_DELAY_MS);
      expect(tip()!.textContent).toBe("Acum");
    });
  });
});

describe("outside the shell and on macOS", () => {
  it("outside the shell only the context menu is suppressed", () => {
    const doc = document.implementation.createHTMLDocument();
    installPageBehaviours({ inShell: false, mac: false }, doc);
    expect(doc.documentElement.hasAttribute("data-shell")).toBe(false);
    expect(key(doc.body, "F5")).toBe(false);
    expect(key(doc.body, "a", { ctrl: true })).toBe(false);
    const e = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    doc.body.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(true);
  });

  it("on macOS inside the shell: no input filter, data-shell mac, Meta+A guarded", () => {
    const doc = document.implementation.createHTMLDocument();
    installPageBehaviours({ inShell: true, mac: true }, doc);
    expect(doc.documentElement.getAttribute("data-shell")).toBe("mac");
    expect(key(doc.body, "F5")).toBe(false);
    expect(key(doc.body, "r", { meta: true })).toBe(false);
    expect(key(doc.body, "a", { meta: true })).toBe(true);
    expect(key(doc.body, "a", { ctrl: true })).toBe(false);
  });
});

describe("key events without a key name", () => {
  it("are let through", () => {
    const doc = document.implementation.createHTMLDocument();
    installPageBehaviours({ inShell: true, mac: false }, doc);
    const e = new Event("keydown", { bubbles: true, cancelable: true });
    Object.defineProperty(e, "ctrlKey", { value: true });
    doc.body.dispatchEvent(e);
    expect(e.defaultPrevented).toBe(false);
  });
});

describe("the page's visibility", () => {
  it("marks the root while the page is hidden, so that the picture pauses, and clears it when shown again", () => {
    let state: DocumentVisibilityState = "hidden";
    const spy = vi.spyOn(document, "visibilityState", "get").mockImplementation(() => state);
    installAnimationPause(document);
    expect(document.documentElement.hasAttribute("data-hidden")).toBe(true);
    state = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(document.documentElement.hasAttribute("data-hidden")).toBe(false);
    state = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(document.documentElement.hasAttribute("data-hidden")).toBe(true);
    spy.mockRestore();
  });
});
