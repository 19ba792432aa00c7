// A fake shell bridge for the unit tests: every command answers through a
// handler of the test, or stays pending until the test settles it.
import { act } from "@testing-library/preact";
import { vi } from "vitest";
import type { DorvexShell, Invoke } from "../../src/shell/bridge";

export interface Deferred<T = unknown> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(reason: unknown): void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A handler answers with a value, a promise, or throws to reject. */
export type Handler = (args: Record<string, unknown>) => unknown;

export const REJECT = (value: unknown): Handler => () => {
  throw value;
};

export interface FakeShell {
  shell: DorvexShell;
  invoke: Invoke;
  calls: Array<{ command: string; args: Record<string, unknown> }>;
  ops: string[];
  count(command: string): number;
  handlers: Record<string, Handler>;
}

/** The answers of a healthy shell with no saved login and no update. */
export const HEALTHY: Record<string, Handler> = {
  shell_update_state: () => ({ phase: "none", version: null, percent: null }),
  shell_saved_login: () => null,
  shell_info: () => ({ version: "0.1.5", deviceName: "ATELIER-PC-01" }),
  shell_server_status: () => true,
};

export function fakeShell(handlers: Record<string, Handler> = {}, maximized = false): FakeShell {
  const calls: FakeShell["calls"] = [];
  const ops: string[] = [];
  const table = { ...handlers };
  const invoke: Invoke = (command, args = {}) => {
    calls.push({ command, args });
    const handler = table[command];
    if (!handler) return new Promise(() => {});
    try {
      return Promise.resolve(handler(args));
    } catch (e) {
      return Promise.reject(e);
    }
  };
  const shell: DorvexShell = {
    invoke,
    listen: () => () => {},
    minimize: () => ops.push("minimize"),
    toggleMaximize: () => ops.push("toggleMaximize"),
    close: () => ops.push("close"),
    isMaximized: () => Promise.resolve(maximized),
    startDragging: () => ops.push("startDragging"),
  };
  return {
    shell,
    invoke,
    calls,
    ops,
    handlers: table,
    count: (command) => calls.filter((c) => c.command === command).length,
  };
}

/** Lets pending answers settle and the screen re-render, without moving the fake clock. */
export async function settle(): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}
