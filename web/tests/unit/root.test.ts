import { describe, expect, it } from "vitest";
import { selectScreen } from "../../src/screens/Root";
import { isLocalOrigin, isMac } from "../../src/shell/bridge";

describe("screen selection", () => {
  it.each<[string, boolean, boolean, ReturnType<typeof selectScreen>]>([
    ["http://dorvex.localhost/public.html", true, true, { name: "sign-in" }],
    ["https://server.example/public.html", true, false, { name: "hand-back" }],
    ["https://server.example/", false, false, { name: "landing" }],
    ["https://server.example/invite?token=abc", false, false, { name: "invite", token: "abc" }],
    ["https://server.example/invite?token=abc", true, false, { name: "invite", token: "abc" }],
    ["http://dorvex.localhost/invite?token=abc", true, true, { name: "invite", token: "abc" }],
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
    ["http:", "dorvex.localhost", true],
    ["https:", "dorvex.localhost", true],
    ["http:", "DORVEX.localhost", true],
    ["https:", "server.example", false],
    ["http:", "127.0.0.1", false],
    ["http:", "localhost", false],
  ])("local origin: %s//%s is %s", (protocol, hostname, local) => {
    expect(isLocalOrigin({ protocol, hostname })).toBe(local);
  });

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15", true],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) Edg/130", false],
    ["something MAC something", true],
  ])("macOS from the user agent: %s", (ua, mac) => {
    expect(isMac(ua)).toBe(mac);
  });
});
