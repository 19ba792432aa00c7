// Makes the page behave like a desktop program inside the shell's window:
// no context menu, no browser keys, no select-all outside fields, no wheel
// changes to number fields. Outside the shell only the context menu goes.
import { installTooltips } from "./tooltip";

const FUNCTION_KEYS = new Set(["F3", "F5", "F7", "F12"]);
const BROWSER_KEYS = new Set([
  "BrowserBack",
  "BrowserForward",
  "BrowserRefresh",
  "BrowserHome",
  "BrowserSearch",
  "BrowserFavorites",
  "BrowserStop",
]);
const COMMAND_LETTERS = new Set(["r", "p", "f", "g", "u", "s", "o", "n", "t", "w"]);
const DEVELOPER_LETTERS = new Set(["i", "j", "c"]);
const HISTORY_KEYS = new Set(["ArrowLeft", "ArrowRight", "Home"]);
/** The mouse's back and forward buttons. */
const HISTORY_BUTTONS = new Set([3, 4]);

type KeyInput = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** Key events made up by the engine (autofill, for one) may come without a key name. */
const keyName = (e: Pick<KeyboardEvent, "key">): string => (typeof e.key === "string" ? e.key : "");

/** Whether the input filter swallows this key press. */
export function isBlockedKey(e: KeyInput): boolean {
  const key = keyName(e);
  if (FUNCTION_KEYS.has(key) || BROWSER_KEYS.has(key)) return true;
  const command = (e.ctrlKey || e.metaKey) && !e.altKey;
  const letter = key.toLowerCase();
  if (command && COMMAND_LETTERS.has(letter)) return true;
  if (command && e.shiftKey && DEVELOPER_LETTERS.has(letter)) return true;
  return e.altKey && !e.ctrlKey && !e.metaKey && HISTORY_KEYS.has(key);
}

export function installContextMenuSuppression(doc: Document = document): void {
  doc.addEventListener("contextmenu", (e) => e.preventDefault());
}

export function installInputFilter(doc: Document = document): void {
  doc.addEventListener("keydown", (e) => {
    if (isBlockedKey(e)) e.preventDefault();
  });
  const blockButton = (e: MouseEvent) => {
    if (HISTORY_BUTTONS.has(e.button)) e.preventDefault();
  };
  doc.addEventListener("mousedown", blockButton);
  doc.addEventListener("mouseup", blockButton);
  doc.addEventListener("auxclick", blockButton);
}

/** Text areas, inputs other than check boxes and radio buttons, and content-editable elements. */
export function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return target.type !== "checkbox" && target.type !== "radio";
  return target.isContentEditable;
}

export function installSelectAllGuard(mac: boolean, doc: Document = document): void {
  doc.addEventListener("keydown", (e) => {
    const command = mac ? e.metaKey : e.ctrlKey;
    if (command && !e.altKey && keyName(e).toLowerCase() === "a" && !isEditable(e.target)) e.preventDefault();
  });
}

export function installNumberWheelGuard(doc: Document = document): void {
  doc.addEventListener(
    "wheel",
    (e) => {
      const target = e.target;
      if (target instanceof HTMLInputElement && target.type === "number" && doc.activeElement === target) {
        target.blur();
      }
    },
    { capture: true, passive: true },
  );
}

/** The shell-only adjustments: the root marker, no spell checking, the guards and the tooltips. */
export function installShellAdjustments(mac: boolean, doc: Document = document): void {
  const root = doc.documentElement;
  root.setAttribute("data-shell", mac ? "mac" : "windows");
  root.spellcheck = false;
  installSelectAllGuard(mac, doc);
  installNumberWheelGuard(doc);
  installTooltips(doc);
}

export interface Environment {
  inShell: boolean;
  mac: boolean;
}

/**
 * Marks the root element with `data-hidden` while the page is not visible
 * (window minimised or hidden), so that the picture's animations pause: a
 * style animation keeps the engine working even where nothing is shown.
 */
export function installAnimationPause(doc: Document = document): void {
  const update = () => doc.documentElement.toggleAttribute("data-hidden", doc.visibilityState === "hidden");
  doc.addEventListener("visibilitychange", update);
  update();
}

/** The installation steps, in their order. */
export function installPageBehaviours(env: Environment, doc: Document = document): void {
  installAnimationPause(doc);
  installContextMenuSuppression(doc);
  if (env.inShell && !env.mac) installInputFilter(doc);
  if (env.inShell) installShellAdjustments(env.mac, doc);
}
