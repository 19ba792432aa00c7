import { fireEvent, render } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { HandBack, type HandBackEnv, RETRY_KEY, shouldHandBack } from "../../src/screens/HandBack";
import { HEALTHY, REJECT, fakeShell, settle } from "./fake-shell";

const NOW = 1_700_000_000_000;

function env(stored: string | null | "throws", writeThrows = false) {
  const items = new Map<string, string>();
  if (stored !== null && stored !== "throws") items.set(RETRY_KEY, stored);
  const reload = vi.fn();
  const e: HandBackEnv = {
    storage: () => ({
      getItem: (k) => {
        if (stored === "throws") throw new DOMException("denied", "SecurityError");
        return items.get(k) ?? null;
      },
      setItem: (k, v) => {
        if (writeThrows) throw new DOMException("full", "QuotaExceededError");
        items.set(k, v);
      },
    }),
    now: () => NOW,
    reload,
  };
  return { env: e, items, reload };
}

describe("shouldHandBack", () => {
  it.each<[string, string | null | "throws", boolean, boolean, string | undefined]>([
    // name, stored value, write fails, asks the shell, value stored afterwards
    ["nothing stored", null, false, false, String(NOW)],
    ["a retry 10 s ago", String(NOW - 10_000), false, false, String(NOW)],
    ["a retry 9.999 s ago", String(NOW - 9_999), false, true, String(NOW - 9_999)],
    ["a retry just now", String(NOW), false, true, String(NOW)],
    ["garbage stored", "soon", false, false, String(NOW)],
    ["storage unreadable", "throws", false, true, undefined],
    ["storage not writable", null, true, true, undefined],
  ])("%s", (_name, stored, writeThrows, handBack, after) => {
    const { env: e, items, reload } = env(stored, writeThrows);
    expect(shouldHandBack(e)).toBe(handBack);
    expect(reload).toHaveBeenCalledTimes(handBack ? 0 : 1);
    expect(items.get(RETRY_KEY)).toBe(after);
  });
});

describe("hand-back screen", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("reloads first, without calling the shell", async () => {
    const fake = fakeShell({ ...HEALTHY, shell_show_sign_in: () => null });
    const { env: e, reload } = env(null);
    const view = render(<HandBack shell={fake.shell} env={e} />);
    await settle();
    expect(reload).toHaveBeenCalledOnce();
    expect(fake.calls).toEqual([]);
    expect(view.container.querySelector('[data-screen="hand-back"]')?.className).toContain("bg-frame");
  });

  it("a second arrival within 10 s asks the shell for its sign-in page", async () => {
    const fake = fakeShell({ ...HEALTHY, shell_show_sign_in: () => null });
    const { env: e, reload } = env(String(NOW - 3_000));
    const view = render(<HandBack shell={fake.shell} env={e} />);
    await settle();
    expect(reload).not.toHaveBeenCalled();
    expect(fake.calls.map((c) => c.command)).toEqual(["shell_show_sign_in"]);
    expect(view.container.querySelector('[data-screen="hand-back"]')).not.toBeNull();
  });

  it("a refusal draws the sign-in screen in place, where every command is refused", async () => {
    const fake = fakeShell({
      shell_show_sign_in: REJECT("not allowed"),
      shell_update_state: REJECT("not allowed"),
      shell_saved_login: REJECT("not allowed"),
      shell_info: REJECT("not allowed"),
      shell_server_status: REJECT("not allowed"),
      shell_login: REJECT("not allowed"),
    });
    const view = render(<HandBack shell={fake.shell} env={env("throws").env} />);
    await settle();
    // The sign-in screen's own start-up answers.
    await settle();
    const screen = view.container.querySelector('[data-screen="sign-in"]')!;
    expect(screen).not.toBeNull();
    expect(view.container.querySelector("[data-device-box]")).toBeNull();
    expect(view.container.querySelector("[data-server-status]")).toBeNull();
    expect(view.container.querySelector<HTMLInputElement>("#shell-username")?.value).toBe("");
    fireEvent.input(view.container.querySelector("#shell-username")!, { target: { value: "ana" } });
    fireEvent.input(view.container.querySelector("#shell-password")!, { target: { value: "p" } });
    fireEvent.submit(view.container.querySelector("form")!);
    await settle();
    expect(view.getByRole("alert").textContent).toBe("A apărut o eroare necunoscută.");
  });
});
