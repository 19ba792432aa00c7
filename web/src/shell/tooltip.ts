// The page's own tooltips. Every "title" of an HTML element is kept in
// `data-tip` instead, so the web engine never shows a native tooltip, and a
// tooltip element of class "shell-tip" follows the pointer.

export const TIP_ATTRIBUTE = "data-tip";
export const SHOW_DELAY_MS = 500;
export const REFRESH_MS = 250;
export const OFFSET_Y = 20;
export const EDGE = 8;

const isTitle = (name: unknown) => typeof name === "string" && name.length === 5 && name.toLowerCase() === "title";

let redirected = false;

/** Redirects the attribute "title" (any letter case) and the `title` property of HTML elements to `data-tip`. */
export function redirectTitle(): void {
  if (redirected) return;
  redirected = true;
  const proto = Element.prototype;
  const { setAttribute, getAttribute, removeAttribute, hasAttribute, toggleAttribute } = proto;
  const name = (el: Element, n: string) => (el instanceof HTMLElement && isTitle(n) ? TIP_ATTRIBUTE : n);
  proto.setAttribute = function (this: Element, n: string, value: string) {
    setAttribute.call(this, name(this, n), value);
  };
  proto.getAttribute = function (this: Element, n: string) {
    return getAttribute.call(this, name(this, n));
  };
  proto.removeAttribute = function (this: Element, n: string) {
    removeAttribute.call(this, name(this, n));
  };
  proto.hasAttribute = function (this: Element, n: string) {
    return hasAttribute.call(this, name(this, n));
  };
  proto.toggleAttribute = function (this: Element, n: string, force?: boolean) {
    return force === undefined
      ? toggleAttribute.call(this, name(this, n))
      : toggleAttribute.call(this, name(this, n), force);
  };
  Object.defineProperty(HTMLElement.prototype, "title", {
    configurable: true,
    enumerable: true,
    get(this: HTMLElement) {
      return getAttribute.call(this, TIP_ATTRIBUTE) ?? "";
    },
    set(this: HTMLElement, value: unknown) {
      setAttribute.call(this, TIP_ATTRIBUTE, String(value));
    },
  });
}

const tipOf = (el: Element) => el.getAttribute(TIP_ATTRIBUTE) ?? "";

/** The target itself or its nearest ancestor with a non-empty tip. */
function tipped(target: EventTarget | null): Element | null {
  let el: Element | null = target instanceof Element ? target : null;
  while (el && !tipOf(el)) el = el.parentElement;
  return el;
}

export function installTooltips(doc: Document = document): void {
  redirectTitle();
  const win = doc.defaultView ?? window;
  let tip: HTMLElement | null = null;
  let current: Element | null = null;
  let x = 0;
  let y = 0;
  let showTimer: ReturnType<typeof setTimeout> | undefined;
  let refreshTimer: ReturnType<typeof setInterval> | undefined;

  /** Whether the element is still in the document and still has a tip. */
  const live = (el: Element | null): el is Element => el !== null && el.isConnected && tipOf(el) !== "";

  const hide = () => {
    clearTimeout(showTimer);
    clearInterval(refreshTimer);
    showTimer = refreshTimer = undefined;
    if (tip) tip.hidden = true;
  };

  const forget = () => {
    current = null;
    hide();
  };

  const show = () => {
    showTimer = undefined;
    if (!live(current)) return hide();
    const text = tipOf(current);
    if (!tip) {
      tip = doc.createElement("div");
      tip.className = "shell-tip";
      tip.setAttribute("aria-hidden", "true");
    }
    if (!tip.isConnected) doc.body.appendChild(tip);
    tip.textContent = text;
    tip.hidden = false;
    const { width, height } = tip.getBoundingClientRect();
    const left = Math.max(EDGE, Math.min(x, win.innerWidth - width - EDGE));
    let top = y + OFFSET_Y;
    if (top + height > win.innerHeight - EDGE) top = Math.max(EDGE, y - height - EDGE);
    tip.style.transform = `translate(${Math.round(left)}px, ${Math.round(top)}px)`;
    clearInterval(refreshTimer);
    refreshTimer = setInterval(() => {
      if (!live(current)) return forget();
      const now = tipOf(current);
      if (tip && tip.textContent !== now) tip.textContent = now;
    }, REFRESH_MS);
  };

  const track = (e: MouseEvent) => {
    if (typeof PointerEvent !== "undefined" && e instanceof PointerEvent && e.pointerType !== "mouse") return;
    x = e.clientX;
    y = e.clientY;
    const el = tipped(e.target);
    if (el === current) return;
    hide();
    current = el;
    if (el) showTimer = setTimeout(show, SHOW_DELAY_MS);
  };

  const passive = { capture: true, passive: true } as const;
  doc.addEventListener("pointermove", track, passive);
  doc.addEventListener("mousemove", track, passive);
  for (const type of ["pointerdown", "keydown", "wheel", "scroll"]) doc.addEventListener(type, hide, passive);
  doc.addEventListener(
    "pointerout",
    (e) => {
      if (!e.relatedTarget) forget();
    },
    passive,
  );
  win.addEventListener("blur", forget);
}
