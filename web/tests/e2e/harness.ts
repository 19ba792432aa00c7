// Shared set-up of the browser tests: the built page served on 127.0.0.1,
// Debian's Chromium driven by playwright-core, and a fake shell bridge.
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { type Browser, type BrowserContext, type Page, chromium } from "playwright-core";
import { afterAll, afterEach, beforeAll } from "vitest";
import { type StaticServer, serveDirectory } from "./server";

export const DIST = fileURLToPath(new URL("../../../dist-shell", import.meta.url));
export const ARTIFACTS = fileURLToPath(new URL("../../../build/artifacts/web", import.meta.url));

/** The host that stands for the shell's local origin in these tests (marked so before the page's scripts); Chromium sends *.localhost to the loopback. */
export const LOCAL_HOST = "dorvex.localhost";

export interface FakeShellConfig {
  /** Result per command; a value under `reject` makes the command reject with it. */
  results?: Record<string, unknown>;
  reject?: Record<string, unknown>;
  /** Commands that never answer. */
  hang?: string[];
  maximized?: boolean;
}

export interface OpenOptions {
  shell?: FakeShellConfig;
  width?: number;
  height?: number;
  motion?: boolean;
}

export interface Harness {
  browser: Browser;
  server: StaticServer;
  localUrl(path?: string): string;
  plainUrl(path?: string): string;
  /**
   * A new page; with `shell` set, the fake bridge is present before the page's scripts run.
   * Pages prefer reduced motion unless `motion` is set: the animated picture keeps a
   * software-rendering browser busy, and only the motion tests need it running.
   */
  open(options?: OpenOptions): Promise<Page>;
  /** Closes the pages opened so far (call after each test, so that none keeps the browser busy). */
  closePages(): Promise<void>;
  close(): Promise<void>;
}

export const DEFAULT_SHELL: FakeShellConfig = {
  results: {
    shell_update_state: { phase: "none", version: null, percent: null },
    shell_saved_login: null,
    shell_info: { version: "0.1.5", deviceName: "ATELIER-PC-01" },
    shell_server_status: true,
  },
};

/** The default fake shell with these command results (and other settings) laid over it. */
export function withShell(results: Record<string, unknown>, extra: Partial<FakeShellConfig> = {}): FakeShellConfig {
  return { ...DEFAULT_SHELL, ...extra, results: { ...DEFAULT_SHELL.results, ...results } };
}

/** Installed in the page before its scripts: records calls in window.__calls. */
function fakeShell(config: FakeShellConfig) {
  const w = window as unknown as Record<string, unknown>;
  const calls: Array<{ command: string; args: unknown }> = [];
  const ops: string[] = [];
  w.__calls = calls;
  w.__ops = ops;
  w.dorvexShell = {
    invoke(command: string, args: unknown) {
      calls.push({ command, args });
      if (config.hang?.includes(command)) return new Promise(() => {});
      if (config.reject && command in config.reject) return Promise.reject(config.reject[command]);
      return Promise.resolve(config.results?.[command] ?? null);
    },
    listen: () => () => {},
    minimize: () => ops.push("minimize"),
    toggleMaximize: () => ops.push("toggleMaximize"),
    close: () => ops.push("close"),
    isMaximized: () => Promise.resolve(config.maximized === true),
    startDragging: () => ops.push("startDragging"),
  };
}

export async function startHarness(): Promise<Harness> {
  const server = await serveDirectory(DIST);
  mkdirSync(ARTIFACTS, { recursive: true });
  // playwright-core gives every launch a fresh, temporary --user-data-dir of its own.
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      `--host-resolver-rules=MAP ${LOCAL_HOST} 127.0.0.1`,
    ],
  });
  const contexts: BrowserContext[] = [];
  const closePages = async () => {
    for (const c of contexts.splice(0)) await c.close().catch(() => {});
  };
  return {
    browser,
    server,
    localUrl: (path = "/public.html") => `http://${LOCAL_HOST}:${server.port}${path}`,
    plainUrl: (path = "/public.html") => `http://127.0.0.1:${server.port}${path}`,
    async open(options = {}) {
      const context = await browser.newContext({
        viewport: { width: options.width ?? 1280, height: options.height ?? 800 },
        reducedMotion: options.motion ? "no-preference" : "reduce",
        userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0",
      });
      contexts.push(context);
      if (options.shell) await context.addInitScript(fakeShell, options.shell);
      // The page's own test mark: what the tests load from the local host stands for the shell's scheme.
      await context.addInitScript((host) => {
        if (location.hostname === host) (window as unknown as { __dorvexTestLocalOrigin: boolean }).__dorvexTestLocalOrigin = true;
      }, LOCAL_HOST);
      return context.newPage();
    },
    closePages,
    async close() {
      await closePages();
      await browser.close();
      await server.close();
    },
  };
}

/**
 * The harness of one test file, for use at its top level: started before the file's first test,
 * its pages closed after each test, and closed itself after the last.
 */
export function useHarness(): Harness {
  let started: Harness | undefined;
  beforeAll(async () => {
    started = await startHarness();
  });
  afterEach(async () => {
    await started?.closePages();
  });
  afterAll(async () => {
    await started?.close();
  });
  const get = (): Harness => {
    if (!started) throw new Error("the harness starts before the file's first test");
    return started;
  };
  return {
    get browser() {
      return get().browser;
    },
    get server() {
      return get().server;
    },
    localUrl: (path) => get().localUrl(path),
    plainUrl: (path) => get().plainUrl(path),
    open: (options) => get().open(options),
    closePages: () => get().closePages(),
    close: () => get().close(),
  };
}
