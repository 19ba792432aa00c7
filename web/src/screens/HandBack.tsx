import { useEffect, useState } from "preact/hooks";
import { type DorvexShell, shellInvoke } from "../shell/bridge";
import { SignIn } from "./signin/SignIn";

export const RETRY_KEY = "dorvex-session-retry";
export const RETRY_WINDOW_MS = 10_000;

export interface HandBackEnv {
  storage: () => Pick<Storage, "getItem" | "setItem">;
  now: () => number;
  reload: () => void;
}

const browserEnv: HandBackEnv = {
  storage: () => window.sessionStorage,
  now: () => Date.now(),
  // A real reload: replacing the location with its own address is only a jump
  // within the page when the address has a fragment, and nothing would load.
  reload: () => window.location.reload(),
};

/**
 * Reloads the page once per 10 s per session (the server may just have been
 * slow); returns false when a reload was started, true when the page should
 * ask the shell for its sign-in page instead. Failing storage counts as a
 * recent retry.
 */
export function shouldHandBack(env: HandBackEnv): boolean {
  try {
    const storage = env.storage();
    const last = Number(storage.getItem(RETRY_KEY) ?? 0) || 0;
    const now = env.now();
    if (now - last < RETRY_WINDOW_MS) return true;
    storage.setItem(RETRY_KEY, String(now));
  } catch {
    return true;
  }
  env.reload();
  return false;
}

/** Inside the shell but loaded from the server: hand the window back to the shell's sign-in page. */
export function HandBack({ shell, env = browserEnv }: { shell: DorvexShell | undefined; env?: HandBackEnv }) {
  const [refused, setRefused] = useState(false);
  useEffect(() => {
    let alive = true;
    if (shouldHandBack(env)) {
      shellInvoke(shell)("shell_show_sign_in").catch(() => alive && setRefused(true));
    }
    return () => {
      alive = false;
    };
  }, []);
  if (refused) return <SignIn shell={shell} />;
  return <div class="h-full bg-frame" data-screen="hand-back" />;
}
