// The page's view of the desktop shell: its command bridge object, where the
// page was loaded from, and the platform style.

/** The bridge object that the shell places on the page's window. */
export interface DorvexShell {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  minimize(): unknown;
  toggleMaximize(): unknown;
  close(): unknown;
  isMaximized(): Promise<boolean>;
  startDragging(): unknown;
}

declare global {
  interface Window {
    dorvexShell?: DorvexShell;
  }
}

/** Calls a shell command; resolves with its result or rejects with the raw rejection value. */
export type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

/**
 * The shell's local asset origin, exactly: its custom scheme with the one host it serves. Look-alikes
 * such as http://dorvex.localhost:<port> are strangers: the engine sends every *.localhost name to
 * the loopback, where any local process may listen.
 */
const LOCAL_SCHEME = "dorvex:";
const LOCAL_HOST = "localhost";

/** Loopback http addresses: the shell never shows a page from one in a window with its bridge. */
const LOOPBACK_HOST = /^(127\.0\.0\.1|localhost|[a-z0-9-]+\.localhost)$/i;

export function shellBridge(win: Window = window): DorvexShell | undefined {
  const shell = win.dorvexShell;
  return shell && typeof shell === "object" ? shell : undefined;
}

export function insideShell(win: Window = window): boolean {
  return shellBridge(win) !== undefined;
}

export function isLocalOrigin(location: Pick<Location, "protocol" | "hostname">): boolean {
  return location.protocol === LOCAL_SCHEME && location.hostname.toLowerCase() === LOCAL_HOST;
}

/**
 * Whether the browser tests marked this page as the local one: they cannot serve the shell's
 * scheme, so they serve the page on a loopback http address and set the mark before its scripts
 * run. Nowhere else is the mark taken.
 */
export function markedLocalForTests(win: Window = window): boolean {
  const { protocol, hostname } = win.location;
  return (
    protocol === "http:" &&
    LOOPBACK_HOST.test(hostname) &&
    (win as unknown as { __dorvexTestLocalOrigin?: unknown }).__dorvexTestLocalOrigin === true
  );
}

export function isMac(userAgent: string = navigator.userAgent): boolean {
  return /mac/i.test(userAgent);
}

/** An `Invoke` bound to the shell; a synchronous throw of the bridge becomes a rejection. */
export function shellInvoke(shell: DorvexShell | undefined): Invoke {
  return (command, args = {}) =>
    new Promise((resolve) => {
      if (!shell) throw "no shell";
      resolve(shell.invoke(command, args));
    });
}

type WindowOp = "minimize" | "toggleMaximize" | "close";

/** Runs a window operation of the shell; outside the shell, and on failure, nothing happens. */
export function windowOp(shell: DorvexShell | undefined, op: WindowOp): void {
  if (!shell) return;
  try {
    Promise.resolve(shell[op]()).catch(() => {});
  } catch {
    // A refused window operation leaves the window as it is.
  }
}
