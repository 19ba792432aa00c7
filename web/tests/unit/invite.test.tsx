import { fireEvent, render, screen } from "@testing-library/preact";
import { settle } from "./fake-shell";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { Invite, postJson } from "../../src/screens/Invite";

type Reply = { status: number; body: string } | "network-error";

function stubFetch(replies: Record<string, Reply | (() => Promise<Reply>)>) {
  const calls: Array<{ url: string; init: RequestInit }> = [];
  const fetch = vi.fn(async (url: string, init: RequestInit) => {
    calls.push({ url, init });
    const entry = replies[url];
    const reply = typeof entry === "function" ? await entry() : entry;
    if (!reply || reply === "network-error") throw new TypeError("Failed to fetch");
    return new Response(reply.body, { status: reply.status });
  });
  vi.stubGlobal("fetch", fetch);
  return calls;
}


describe("postJson", () => {
  it.each<[string, Reply, "resolves" | "rejects", unknown]>([
    ["success", { status: 200, body: '{"username":"ana"}' }, "resolves", { username: "ana" }],
    ["success with a body that is not JSON", { status: 200, body: "ok" }, "resolves", { code: "error.unknown", params: {} }],
    ["an error value", { status: 400, body: '{"code":"invite.invalid","params":{}}' }, "rejects", { code: "invite.invalid", params: {} }],
    ["an error with params", { status: 422, body: '{"code":"invite.password_short","params":{"min":"10"}}' }, "rejects", { code: "invite.password_short", params: { min: "10" } }],
    ["an error page", { status: 502, body: "<html>Bad gateway</html>" }, "rejects", { code: "error.unknown", params: {} }],
    ["an error without code", { status: 500, body: '{"message":"x"}' }, "rejects", { code: "error.unknown", params: {} }],
    ["no connection", "network-error" as unknown as Reply, "rejects", { code: "error.unknown", params: {} }],
  ])("%s", async (_name, reply, outcome, value) => {
    const calls = stubFetch({ "/api/invite/check": reply });
    const promise = postJson("/api/invite/check", { token: "t1" });
    if (outcome === "resolves") await expect(promise).resolves.toEqual(value);
    else await expect(promise).rejects.toEqual(value);
    expect(calls[0]?.init).toMatchObject({ method: "POST", headers: { "Content-Type": "application/json" }, body: '{"token":"t1"}' });
  });
});

describe("invitation screen", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("shows only the title until the check answers, then the form", async () => {
    let answer!: (r: Reply) => void;
    stubFetch({ "/api/invite/check": () => new Promise<Reply>((r) => (answer = r)) });
    const view = render(<Invite token="abc" />);
    await settle();
    expect(view.container.querySelector("h1")?.textContent).toBe("Setează parola");
    expect(view.container.querySelector("input")).toBeNull();
    answer({ status: 200, body: '{"username":"ana.pop"}' });
    await settle();
    expect(screen.getByText("Contul tău: ana.pop")).toBeTruthy();
    expect(screen.getByText("Cel puțin 10 caractere.")).toBeTruthy();
    expect(view.container.querySelector<HTMLInputElement>("#invite-password")?.type).toBe("password");
    expect(view.container.querySelector<HTMLInputElement>("#invite-repeat")?.type).toBe("password");
  });

  it("a failed check shows the error's text", async () => {
    stubFetch({ "/api/invite/check": { status: 404, body: '{"code":"invite.invalid","params":{}}' } });
    const view = render(<Invite token="abc" />);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Linkul nu mai este valabil. Cere un link nou administratorului.");
    expect(view.container.querySelector("input")).toBeNull();
  });

  async function ready(accept: Reply | (() => Promise<Reply>)) {
    const calls = stubFetch({ "/api/invite/check": { status: 200, body: '{"username":"ana"}' }, "/api/invite/accept": accept });
    const view = render(<Invite token="tok" />);
    await settle();
    const password = view.container.querySelector<HTMLInputElement>("#invite-password")!;
    const repeat = view.container.querySelector<HTMLInputElement>("#invite-repeat")!;
    const submit = view.container.querySelector<HTMLButtonElement>("button[type=submit]")!;
    return { calls, view, password, repeat, submit };
  }

  it("different passwords show the mismatch and send nothing", async () => {
    const { calls, password, repeat, submit } = await ready({ status: 200, body: "{}" });
    expect(submit.disabled).toBe(true);
    fireEvent.input(password, { target: { value: "0123456789" } });
    fireEvent.input(repeat, { target: { value: "0123456780" } });
    await settle();
    expect(submit.disabled).toBe(false);
    fireEvent.submit(submit.form!);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Parolele nu coincid.");
    expect(calls.map((c) => c.url)).toEqual(["/api/invite/check"]);
  });

  it("accepts: busy text, then the done card", async () => {
    let answer!: (r: Reply) => void;
    const { calls, password, repeat, submit, view } = await ready(() => new Promise<Reply>((r) => (answer = r)));
    fireEvent.input(password, { target: { value: "0123456789" } });
    fireEvent.input(repeat, { target: { value: "0123456789" } });
    await settle();
    fireEvent.submit(submit.form!);
    await settle();
    expect(submit.textContent).toBe("Se autentifică…");
    expect(submit.disabled).toBe(true);
    expect(calls[1]).toMatchObject({ url: "/api/invite/accept", init: { body: '{"token":"tok","password":"0123456789"}' } });
    answer({ status: 200, body: "{}" });
    await settle();
    expect(view.container.querySelector("h1")?.textContent).toBe("Parola a fost setată");
    expect(view.container.textContent).toContain("Deschide aplicația Dorvex pe calculatorul tău");
  });

  it("a refused accept shows the error and the form stays usable", async () => {
    const { password, repeat, submit } = await ready({ status: 422, body: '{"code":"invite.password_short","params":{"min":"10"}}' });
    fireEvent.input(password, { target: { value: "short" } });
    fireEvent.input(repeat, { target: { value: "short" } });
    await settle();
    fireEvent.submit(submit.form!);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Parola trebuie să aibă cel puțin 10 caractere.");
    expect(submit.disabled).toBe(false);
    expect(submit.textContent).toBe("Salvează parola");
  });
});
