import { describe, expect, it } from "vitest";
import {
  MASK,
  type SignInState,
  derive,
  initialState,
  passwordFromMaskEdit,
  statusNotice,
} from "../../src/screens/signin/state";

const state = (patch: Partial<SignInState>): SignInState => ({ ...initialState, serverStatus: "online", ...patch });
const err = (code: string, params: Record<string, string> = {}) => ({ code, params });

describe("the mask", () => {
  it("is ten U+2022 bullets", () => {
    expect(MASK).toBe("••••••••••");
    expect([...MASK].every((c) => c.codePointAt(0) === 0x2022)).toBe(true);
  });

  it.each([
    ["typed after the mask", MASK + "x", "x"],
    ["typed several after the mask", MASK + "abc ", "abc "],
    ["deleted one bullet", MASK.slice(1), ""],
    ["deleted all", "", ""],
    ["replaced the selection", "p", "p"],
    ["pasted over the selection", "parola mea", "parola mea"],
    ["typed in the middle of the mask", "•••••x•••••", "•••••x•••••"],
  ])("%s", (_name, value, password) => {
    expect(passwordFromMaskEdit(value)).toBe(password);
  });
});

describe("derive", () => {
  it.each<[string, Partial<SignInState>, boolean]>([
    ["saved user, untouched", { savedUser: "ana", username: "ana" }, true],
    ["saved user with spaces around the typed name", { savedUser: "ana", username: "  ana " }, true],
    ["another name", { savedUser: "ana", username: "bob" }, false],
    ["password typed", { savedUser: "ana", username: "ana", password: "x" }, false],
    ["field touched", { savedUser: "ana", username: "ana", passwordTouched: true }, false],
    ["no saved user", { username: "ana" }, false],
  ])("savedMode: %s", (_name, patch, expected) => {
    expect(derive(state(patch)).savedMode).toBe(expected);
  });

  it.each<[string, Partial<SignInState>, boolean]>([
    ["name and password", { username: "ana", password: "p" }, true],
    ["password of spaces is a password", { username: "ana", password: "  " }, true],
    ["name of spaces", { username: "   ", password: "p" }, false],
    ["no password", { username: "ana" }, false],
    ["saved mode without password", { username: "ana", savedUser: "ana" }, true],
    ["submitting", { username: "ana", password: "p", submitting: true }, false],
    ["offline", { username: "ana", password: "p", serverStatus: "offline" }, false],
    ["checking", { username: "ana", password: "p", serverStatus: "checking" }, true],
    ["unknown", { username: "ana", password: "p", serverStatus: "unknown" }, true],
    ["downloading", { username: "ana", password: "p", update: { phase: "downloading", version: "1", percent: 3 } }, false],
    ["installing", { username: "ana", password: "p", update: { phase: "installing", version: "1", percent: null } }, false],
    ["checking for updates", { username: "ana", password: "p", update: { phase: "checking", version: null, percent: null } }, true],
    ["an unknown update phase", { username: "ana", password: "p", update: { phase: "paused", version: null, percent: null } }, true],
  ])("canSubmit: %s", (_name, patch, expected) => {
    expect(derive(state(patch)).canSubmit).toBe(expected);
  });

  it.each<[string, Partial<SignInState>, boolean]>([
    ["offline", { serverStatus: "offline" }, true],
    ["online", {}, false],
    ["unreachable error while online", { error: err("shell.server_unreachable") }, true],
    ["other error", { error: err("auth.throttled") }, false],
  ])("serverDown: %s", (_name, patch, expected) => {
    expect(derive(state(patch)).serverDown).toBe(expected);
  });

  it.each([
    ["auth.invalid", true],
    ["auth.invalid_credentials", true],
    ["auth.saved_invalid", true],
    ["auth.device_limit", false],
    ["error.unknown", false],
  ])("fieldError: %s", (code, expected) => {
    expect(derive(state({ error: err(code) })).fieldError).toBe(expected);
  });

  it("deviceName comes from info", () => {
    expect(derive(state({})).deviceName).toBe("");
    expect(derive(state({ info: { deviceName: "PC-7", version: "1" } })).deviceName).toBe("PC-7");
  });
});

describe("statusNotice", () => {
  const info = { deviceName: "PC-7", version: "0.1.5" };
  it.each<[string, Partial<SignInState>, ReturnType<typeof statusNotice>]>([
    ["nothing", {}, null],
    ["a field error", { error: err("auth.invalid") }, null],
    [
      "offline wins over any error",
      { serverStatus: "offline", error: err("auth.device_limit") },
      { tone: "bad", icon: "server", title: { key: "auth.notice.server_title" }, body: { key: "auth.notice.server_body" }, retry: true },
    ],
    [
      "unreachable",
      { error: err("shell.server_unreachable") },
      { tone: "bad", icon: "server", title: { key: "auth.notice.server_title" }, body: { key: "auth.notice.server_body" }, retry: true },
    ],
    [
      "a proxy that wants credentials, not the server's notice",
      { serverStatus: "offline", error: err("shell.proxy_auth") },
      { tone: "bad", icon: "server", title: { key: "auth.notice.proxy_title" }, body: { key: "shell.proxy_auth" }, retry: true },
    ],
    [
      "device limit with a device name",
      { error: err("auth.device_limit"), info },
      {
        tone: "warn",
        icon: "device",
        title: { key: "auth.notice.device_limit_title" },
        body: { key: "auth.notice.device_limit_body", params: { device: "PC-7" } },
      },
    ],
    [
      "device limit without a device name",
      { error: err("auth.device_limit") },
      { tone: "warn", icon: "device", title: { key: "auth.notice.device_limit_title" }, body: { key: "auth.device_limit" } },
    ],
    [
      "device revoked",
      { error: err("auth.device_revoked") },
      { tone: "warn", icon: "device", title: { key: "auth.notice.device_revoked_title" }, body: { key: "auth.device_revoked" } },
    ],
    [
      "client inactive",
      { error: err("auth.client_inactive") },
      { tone: "warn", icon: "company", title: { key: "auth.client_inactive" }, body: { key: "auth.notice.client_inactive_body" } },
    ],
    [
      "any other code",
      { error: err("auth.throttled", { a: "b" }) },
      { tone: "bad", icon: "alert", body: { key: "auth.throttled", params: { a: "b" } } },
    ],
  ])("%s", (_name, patch, expected) => {
    expect(statusNotice(state(patch))).toEqual(expected);
  });
});
