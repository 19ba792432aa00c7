import { describe, expect, it } from "vitest";
import { selectScreen } from "../../src/screens/Root";
import { isLocalOrigin, isMac, markedLocalForTests } from "../../src/shell/bridge";

describe("screen selection", () => {
  it.each<[string, boolean, boolean, ReturnType<typeof selectScreen>]>([
    ["dorvex://localhost/public.html", true, true, { name: "sign-in" }],
    ["https://server.example/public.html", true, false, { name: "hand-back" }],
    ["https://server.example/", false, false, { name: "landing" }],
    ["https://server.example/invite?token=abc", false, false, { name: "invite", token: "abc" }],
    ["https://server.example/invite?token=abc", true, false, { name: "invite", token: "abc" }],
    ["dorvex://localhost/invite?token=abc", true, true, { name: "invite", token: "abc" }],
    ["https://server.example/invite/xyz?token=", false, false, { name: "invite", token: "" }],
    ["https://server.example/invite", false, false, { name: "landing" }],
    ["https://server.example/invite", true, false, { name: "hand-back" }],
    ["https://server.example/invited?tok=1", false, false, { name: "landing" }],
    ["https://server.example/x/invite?token=1", false, false, { name: "landing" }],
  ])("%s (shell %s, local %s)", (url, inShell, local, screen) => {
    expect(selectScreen(new URL(url), inShell, local)).toEqual(screen);
  });

  it.each([
    ["dorvex:", "localhost", true],
    ["dorvex:", "LOCALHOST", true],
    ["dorvex:", "other", false],
    ["http:", "dorvex.localhost", false],
    ["https:", "dorvex.localhost", false],
    ["http:", "DORVEX.localhost", false],
    ["https:", "server.example", false],
    ["http:", "127.0.0.1", false],
    ["http:", "localhost", false],
  ])("local origin: %s//%s is %s", (protocol, hostname, local) => {
    expect(isLocalOrigin({ protocol, hostname })).toBe(local);
  });

  // The tests' mark counts only on a loopback http address, where the shell never shows a page.
  it.each([
    ["http://127.0.0.1:4000/public.html", true, true],
    ["http://dorvex.localhost:4000/public.html", true, true],
    ["http://127.0.0.1:4000/public.html", false, false],
    ["https://server.example/public.html", true, false],
    ["https://localhost:8443/public.html", true, false],
    ["http://127.0.0.1.server.example/public.html", true, false],
  ])("test mark on %s (set %s) is %s", (url, marked, local) => {
    const { protocol, hostname } = new URL(url);
    const win = { location: { protocol, hostname }, ...(marked ? { __dorvexTestLocalOrigin: true } : {}) };
    expect(markedLocalForTests(win as unknown as Window)).toBe(local);
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15", true],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/130", false],
    ["something MAC something", true],
  ])("macOS from the user agent: %s", (ua, mac) => {
    expect(isMac(ua)).toBe(mac);
  });
});
