import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SERVER_PROBE_MS, SignInModel, UPDATE_POLL_MS } from "../../src/screens/signin/model";
import { MASK, derive } from "../../src/screens/signin/state";
import { HEALTHY, type Handler, REJECT, deferred, fakeShell } from "./fake-shell";

/** Lets pending answers settle without moving the clock. */
const settle = () => vi.advanceTimersByTimeAsync(0).then(() => {});

function started(handlers: Record<string, Handler> = {}) {
  const fake = fakeShell({ ...HEALTHY, ...handlers });
  const model = new SignInModel(fake.invoke);
  model.start();
  return { fake, model };
}

let stopAll: Array<() => void> = [];
beforeEach(() => {
  vi.useFakeTimers();
  stopAll = [];
});
afterEach(() => stopAll.forEach((stop) => stop()));

function run(handlers: Record<string, Handler> = {}) {
  const s = started(handlers);
  stopAll.push(() => s.model.stop());
  return s;
}

describe("update poll", () => {
  it("asks at once and every 700 ms while the phase is not none", async () => {
    const { fake, model } = run({ shell_update_state: () => ({ phase: "checking", version: null, percent: null }) });
    await settle();
    expect(fake.count("shell_update_state")).toBe(1);
    await vi.advanceTimersByTimeAsync(UPDATE_POLL_MS * 3);
    expect(fake.count("shell_update_state")).toBe(4);
    expect(derive(model.state).updating).toBe(false);
  });

  it("stops at phase none", async () => {
    const { fake } = run();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(fake.count("shell_update_state")).toBe(1);
  });

  it("shows progress and locks while downloading, unlocks at a later other phase", async () => {
    let phase = "downloading";
    const { model, fake } = run({ shell_update_state: () => ({ phase, version: "0.1.6", percent: 40 }) });
    await settle();
    expect(model.state.update).toEqual({ phase: "downloading", version: "0.1.6", percent: 40 });
    expect(derive(model.state).updating).toBe(true);
    phase = "checking";
    await vi.advanceTimersByTimeAsync(UPDATE_POLL_MS);
    expect(derive(model.state).updating).toBe(false);
    phase = "none";
    await vi.advanceTimersByTimeAsync(UPDATE_POLL_MS);
    const asked = fake.count("shell_update_state");
    await vi.advanceTimersByTimeAsync(UPDATE_POLL_MS * 5);
    expect(fake.count("shell_update_state")).toBe(asked);
  });

  it("a rejection stops the poll and keeps the last state, lock included", async () => {
    let fail = false;
    const { model, fake } = run({
      shell_update_state: () => {
        if (fail) throw "refused";
        return { phase: "installing", version: "0.1.6", percent: null };
      },
    });
    await settle();
    fail = true;
    await vi.advanceTimersByTimeAsync(UPDATE_POLL_MS);
    expect(fake.count("shell_update_state")).toBe(2);
    await vi.advanceTimersByTimeAsync(UPDATE_POLL_MS * 5);
    expect(fake.count("shell_update_state")).toBe(2);
    expect(model.state.update?.phase).toBe("installing");
    expect(derive(model.state).updating).toBe(true);
  });

  it("does not wait for an answer before asking again", async () => {
    const { fake } = run({ shell_update_state: () => new Promise(() => {}) });
    await vi.advanceTimersByTimeAsync(UPDATE_POLL_MS * 2);
    expect(fake.count("shell_update_state")).toBe(3);
  });
});

describe("saved login and information", () => {
  it("fills an empty user-name field, ticks remember and shows the mask", async () => {
    const { model } = run({ shell_saved_login: () => "ana.pop" });
    model.setRemember(false);
    await settle();
    expect(model.state).toMatchObject({ savedUser: "ana.pop", username: "ana.pop", remember: true });
    expect(derive(model.state).savedMode).toBe(true);
  });

  it("keeps a name typed before it arrived", async () => {
    const saved = deferred();
    const { model } = run({ shell_saved_login: () => saved.promise });
    model.setUsername("bob");
    saved.resolve("ana");
    await settle();
    expect(model.state.username).toBe("bob");
    expect(derive(model.state).savedMode).toBe(false);
    model.setUsername(" ana  ");
    expect(derive(model.state).savedMode).toBe(true);
  });

  it.each([
    ["null", () => null],
    ["empty text", () => ""],
    ["a rejection", REJECT({ code: "error.unknown", params: {} })],
  ])("%s offers no saved login", async (_name, handler) => {
    const { model } = run({ shell_saved_login: handler });
    await settle();
    expect(model.state.savedUser).toBeNull();
    expect(model.state.username).toBe("");
  });

  it("info comes from shell_info; a rejection leaves none", async () => {
    const ok = run();
    await settle();
    expect(ok.model.state.info).toEqual({ deviceName: "ATELIER-PC-01", version: "0.1.5" });
    const bad = run({ shell_info: REJECT("refused") });
    await settle();
    expect(bad.model.state.info).toBeNull();
  });
});

describe("server probe", () => {
  it.each([
    [true, "online"],
    [false, "offline"],
  ])("answer %s gives %s", async (answer, status) => {
    const { model } = run({ shell_server_status: () => answer });
    expect(model.state.serverStatus).toBe("checking");
    await settle();
    expect(model.state.serverStatus).toBe(status);
  });

  it("probes every 10 s", async () => {
    const { fake } = run();
    await settle();
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS * 3);
    expect(fake.count("shell_server_status")).toBe(4);
  });

  it("a rejection gives unknown and stops the loop until retry", async () => {
    const { model, fake } = run({ shell_server_status: REJECT("refused") });
    await settle();
    expect(model.state.serverStatus).toBe("unknown");
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS * 3);
    expect(fake.count("shell_server_status")).toBe(1);
    fake.handlers.shell_server_status = () => true;
    model.retry();
    await settle();
    expect(model.state.retryCount).toBe(1);
    expect(fake.count("shell_server_status")).toBe(2);
    expect(model.state.serverStatus).toBe("online");
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS);
    expect(fake.count("shell_server_status")).toBe(3);
  });

  it("a proxy that wants credentials is said as such, probed on, and cleared once the server answers", async () => {
    const { model, fake } = run({ shell_server_status: REJECT({ code: "shell.proxy_auth", params: {} }) });
    await settle();
    expect(model.state.serverStatus).toBe("offline");
    expect(model.state.error?.code).toBe("shell.proxy_auth");
    fake.handlers.shell_server_status = () => true;
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS);
    expect(fake.count("shell_server_status")).toBe(2);
    expect(model.state.serverStatus).toBe("online");
    expect(model.state.error).toBeNull();
  });

  it("retry restarts the loop: an immediate probe, then every 10 s from then on; the status stays until it answers", async () => {
    const { model, fake } = run({ shell_server_status: () => false });
    await settle();
    await vi.advanceTimersByTimeAsync(6_000);
    const pending = deferred();
    fake.handlers.shell_server_status = () => pending.promise;
    model.retry();
    await settle();
    expect(fake.count("shell_server_status")).toBe(2);
    expect(model.state.serverStatus).toBe("offline");
    // The old loop would have fired 4 s later; the restarted one fires 10 s after the retry.
    await vi.advanceTimersByTimeAsync(4_000);
    expect(fake.count("shell_server_status")).toBe(2);
    await vi.advanceTimersByTimeAsync(6_000);
    expect(fake.count("shell_server_status")).toBe(3);
    pending.resolve(true);
    await settle();
    expect(model.state.serverStatus).toBe("online");
  });

  it("drops a late answer of the loop that retry tore down", async () => {
    const old = deferred();
    const { model, fake } = run({ shell_server_status: () => old.promise });
    fake.handlers.shell_server_status = () => true;
    model.retry();
    await settle();
    expect(model.state.serverStatus).toBe("online");
    old.resolve(false);
    await settle();
    expect(model.state.serverStatus).toBe("online");
  });

  it("coming online clears a server-unreachable error and nothing else", async () => {
    const { model, fake } = run({ shell_server_status: () => true, shell_login: REJECT({ code: "shell.server_unreachable", params: {} }) });
    await settle();
    model.setUsername("ana");
    model.editPassword("p");
    await model.submit();
    expect(model.state.error?.code).toBe("shell.server_unreachable");
    expect(model.state.serverStatus).toBe("offline");
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS);
    expect(model.state.error).toBeNull();
    expect(model.state.serverStatus).toBe("online");

    fake.handlers.shell_login = REJECT({ code: "auth.throttled", params: {} });
    await model.submit();
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS);
    expect(model.state.error?.code).toBe("auth.throttled");
  });
});

describe("while the window is not shown", () => {
  it("neither loop asks; shown again, each asks at once and then keeps its period", async () => {
    const { fake, model } = run({ shell_update_state: () => ({ phase: "checking", version: null, percent: null }) });
    await settle();
    model.setHidden(true);
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS * 6);
    expect([fake.count("shell_update_state"), fake.count("shell_server_status")]).toEqual([1, 1]);
    fake.handlers.shell_update_state = () => ({ phase: "downloading", version: "2.0.0", percent: 40 });
    model.setHidden(false);
    await settle();
    expect([fake.count("shell_update_state"), fake.count("shell_server_status")]).toEqual([2, 2]);
    expect(derive(model.state).updating).toBe(true);
    await vi.advanceTimersByTimeAsync(UPDATE_POLL_MS * 3);
    expect(fake.count("shell_update_state")).toBe(5);
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS - UPDATE_POLL_MS * 3);
    expect(fake.count("shell_server_status")).toBe(3);
  });

  it("loops that had ended stay ended; a retry while hidden probes once shown", async () => {
    const { fake, model } = run({ shell_server_status: REJECT("refused") });
    await settle();
    expect([fake.count("shell_update_state"), model.state.serverStatus]).toEqual([1, "unknown"]);
    model.setHidden(true);
    model.setHidden(false);
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS * 2);
    expect([fake.count("shell_update_state"), fake.count("shell_server_status")]).toEqual([1, 1]);
    fake.handlers.shell_server_status = () => true;
    model.setHidden(true);
    model.retry();
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS * 2);
    expect(fake.count("shell_server_status")).toBe(1);
    model.setHidden(false);
    await settle();
    expect([fake.count("shell_server_status"), model.state.serverStatus]).toEqual([2, "online"]);
  });

  it("a page hidden from the start asks for its saved login and information but polls nothing until shown", async () => {
    const fake = fakeShell({ ...HEALTHY, shell_update_state: () => ({ phase: "checking", version: null, percent: null }) });
    const model = new SignInModel(fake.invoke);
    stopAll.push(() => model.stop());
    model.setHidden(true);
    model.start();
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS * 2);
    expect(["shell_update_state", "shell_server_status", "shell_saved_login", "shell_info"].map((c) => fake.count(c))).toEqual([0, 0, 1, 1]);
    model.setHidden(false);
    await settle();
    expect([fake.count("shell_update_state"), fake.count("shell_server_status")]).toEqual([1, 1]);
  });
});

describe("stop", () => {
  it("clears both timers and drops answers that arrive afterwards", async () => {
    const saved = deferred();
    const info = deferred();
    const status = deferred();
    const { model, fake } = started({
      shell_update_state: () => ({ phase: "checking", version: null, percent: null }),
      shell_saved_login: () => saved.promise,
      shell_info: () => info.promise,
      shell_server_status: () => status.promise,
    });
    model.stop();
    saved.resolve("ana");
    info.resolve({ deviceName: "X", version: "1" });
    status.resolve(true);
    await vi.advanceTimersByTimeAsync(SERVER_PROBE_MS * 2);
    expect(model.state).toMatchObject({ savedUser: null, info: null, serverStatus: "checking", update: null });
    expect(fake.count("shell_update_state")).toBe(1);
    expect(fake.count("shell_server_status")).toBe(1);
  });
});

describe("saved-login mode and the mask", () => {
  async function saved() {
    const s = run({ shell_saved_login: () => "ana" });
    await settle();
    return s;
  }

  it.each([
    ["typing after the mask", MASK + "x", "x", true],
    ["deleting one bullet", MASK.slice(0, 9), "", false],
    ["replacing the selection", "q", "q", true],
  ])("%s", async (_name, value, password, canSubmit) => {
    const { model } = await saved();
    model.editPassword(value);
    expect(model.state.password).toBe(password);
    expect(model.state.passwordTouched).toBe(true);
    const d = derive(model.state);
    expect(d.savedMode).toBe(false);
    expect(d.canSubmit).toBe(canSubmit);
  });

  it("the first edit ends saved mode for good; a name change only while untouched", async () => {
    const { model } = await saved();
    model.setUsername("bob");
    expect(derive(model.state).savedMode).toBe(false);
    model.setUsername("ana");
    expect(derive(model.state).savedMode).toBe(true);
    model.editPassword(MASK.slice(1));
    model.setUsername("bob");
    model.setUsername("ana");
    expect(derive(model.state).savedMode).toBe(false);
  });

  it("outside saved mode the field is the password", async () => {
    const { model } = run();
    await settle();
    model.editPassword(MASK + "x");
    expect(model.state.password).toBe(MASK + "x");
    expect(model.state.passwordTouched).toBe(false);
  });
});

describe("submit", () => {
  it("sends the trimmed name, the password as typed and remember", async () => {
    const { model, fake } = run({ shell_login: () => null });
    await settle();
    model.setUsername("  ana.pop ");
    model.editPassword(" pa ss ");
    model.setRemember(false);
    await model.submit();
    expect(fake.calls.filter((c) => c.command === "shell_login").map((c) => c.args)).toEqual([
      { username: "ana.pop", password: " pa ss ", remember: false },
    ]);
    // Success: the shell takes the window over; the screen stays busy.
    expect(model.state.submitting).toBe(true);
    expect(derive(model.state).canSubmit).toBe(false);
  });

  it("in saved mode sends shell_login_saved with keep", async () => {
    const { model, fake } = run({ shell_saved_login: () => "ana", shell_login_saved: () => null });
    await settle();
    await model.submit();
    expect(fake.calls.find((c) => c.command === "shell_login_saved")?.args).toEqual({ keep: true });
    expect(fake.count("shell_login")).toBe(0);
  });

  it("starts by clearing the error and closing the hint; a second submit cannot start", async () => {
    const pending = deferred();
    const { model, fake } = run({ shell_login: () => pending.promise });
    await settle();
    model.setUsername("ana");
    model.editPassword("p");
    model.toggleForgot();
    const first = model.submit();
    expect(model.state).toMatchObject({ submitting: true, error: null, forgotOpen: false });
    await model.submit();
    expect(fake.count("shell_login")).toBe(1);
    pending.reject({ code: "auth.invalid", params: {} });
    await first;
    expect(model.state.submitting).toBe(false);
  });

  it.each([
    ["a name of spaces", "   ", "p", {}],
    ["no password", "ana", "", {}],
    ["the server offline", "ana", "p", { shell_server_status: () => false }],
    ["an update running", "ana", "p", { shell_update_state: () => ({ phase: "downloading", version: "1", percent: 1 }) }],
  ] as const)("does nothing with %s", async (_name, username, password, handlers) => {
    const { model, fake } = run(handlers);
    await settle();
    model.setUsername(username);
    model.editPassword(password);
    await model.submit();
    expect(fake.count("shell_login") + fake.count("shell_login_saved")).toBe(0);
    expect(model.state.submitting).toBe(false);
  });

  it.each<[string, boolean, unknown, string, boolean, string]>([
    // name, saved mode, rejection, error code, saved login still offered, server status
    ["saved: invalid", true, { code: "auth.invalid", params: {} }, "auth.saved_invalid", false, "online"],
    ["saved: invalid credentials", true, { code: "auth.invalid_credentials", params: {} }, "auth.saved_invalid", false, "online"],
    ["saved: none stored", true, { code: "shell.no_saved_login", params: {} }, "auth.saved_invalid", false, "online"],
    ["saved: unreachable", true, { code: "shell.server_unreachable", params: {} }, "shell.server_unreachable", true, "offline"],
    ["saved: device limit", true, { code: "auth.device_limit", params: {} }, "auth.device_limit", true, "online"],
    ["typed: invalid", false, { code: "auth.invalid", params: {} }, "auth.invalid", true, "online"],
    ["typed: unreachable", false, { code: "shell.server_unreachable", params: {} }, "shell.server_unreachable", true, "offline"],
    ["typed: proxy wants credentials", false, { code: "shell.proxy_auth", params: {} }, "shell.proxy_auth", true, "offline"],
    ["typed: throttled", false, { code: "auth.throttled" }, "auth.throttled", true, "online"],
    ["typed: a bare string", false, "shell_login not allowed", "error.unknown", true, "online"],
    ["typed: an object without code", false, { message: "x" }, "error.unknown", true, "online"],
    ["typed: an unknown code", false, { code: "auth.brand_new", params: {} }, "auth.brand_new", true, "online"],
  ])("error mapping, %s", async (_name, savedMode, rejection, code, offered, status) => {
    const { model } = run({
      shell_saved_login: () => "ana",
      shell_login: REJECT(rejection),
      shell_login_saved: REJECT(rejection),
    });
    await settle();
    if (!savedMode) model.editPassword(MASK + "p");
    expect(derive(model.state).savedMode).toBe(savedMode);
    await model.submit();
    expect(model.state.error?.code).toBe(code);
    expect(model.state.submitting).toBe(false);
    expect(model.state.serverStatus).toBe(status);
    expect(model.state.savedUser !== null).toBe(offered);
    if (savedMode) expect(derive(model.state).savedMode).toBe(offered);
  });
});

describe("field events", () => {
  it.each([
    ["auth.invalid", true],
    ["auth.saved_invalid", true],
    ["auth.device_limit", false],
    ["shell.server_unreachable", false],
    ["error.unknown", false],
  ])("an edit after %s clears it: %s", async (code, cleared) => {
    const { model } = run({ shell_login: REJECT({ code, params: {} }) });
    await settle();
    model.setUsername("ana");
    model.editPassword("p");
    await model.submit();
    model.editPassword("pq");
    expect(model.state.error === null).toBe(cleared);
    await model.submit();
    model.setUsername("anb");
    expect(model.state.error === null).toBe(cleared);
  });

  it("toggles the hint and the password's visibility; follows Caps Lock", () => {
    const { model } = run();
    model.toggleForgot();
    model.toggleShowPassword();
    model.setCapsLock(true);
    expect(model.state).toMatchObject({ forgotOpen: true, showPassword: true, capsLock: true });
    model.toggleForgot();
    model.setCapsLock(false);
    expect(model.state).toMatchObject({ forgotOpen: false, capsLock: false });
  });
});
