import { fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { SignIn } from "../../src/screens/signin/SignIn";
import { MASK } from "../../src/screens/signin/state";
import { HEALTHY, type Handler, REJECT, fakeShell, settle } from "./fake-shell";


async function mount(handlers: Record<string, Handler> = {}, maximized = false) {
  const fake = fakeShell({ ...HEALTHY, ...handlers }, maximized);
  const view = render(<SignIn shell={fake.shell} />);
  await settle();
  const user = view.container.querySelector<HTMLInputElement>("#shell-username")!;
  const password = view.container.querySelector<HTMLInputElement>("#shell-password")!;
  const submit = view.container.querySelector<HTMLButtonElement>("button[type=submit]")!;
  const type = async (input: HTMLInputElement, value: string) => {
    fireEvent.input(input, { target: { value } });
    await settle();
  };
  const press = async () => {
    fireEvent.submit(submit.form!);
    await settle();
  };
  return { fake, view, user, password, submit, type, press };
}

const alerts = () => screen.queryAllByRole("alert").map((a) => a.textContent);

beforeEach(() => {
  vi.useFakeTimers();
});

describe("sign-in screen", () => {
  it("starts with the user-name field focused and the submit disabled", async () => {
    const { user, submit } = await mount();
    expect(document.activeElement).toBe(user);
    expect(submit.disabled).toBe(true);
    expect(submit.textContent).toBe("Intră în cont");
  });

  it("offers the saved login with the mask and submits it with keep", async () => {
    const { user, password, submit, press, fake } = await mount({ shell_saved_login: () => "ana", shell_login_saved: () => null });
    expect(user.value).toBe("ana");
    expect(password.value).toBe(MASK);
    expect(password.type).toBe("password");
    expect(screen.getByRole<HTMLInputElement>("checkbox").checked).toBe(true);
    expect(screen.getByLabelText<HTMLButtonElement>("Arată parola").disabled).toBe(true);
    expect(submit.disabled).toBe(false);
    await press();
    expect(fake.calls.find((c) => c.command === "shell_login_saved")?.args).toEqual({ keep: true });
    expect(submit.textContent).toBe("Se autentifică…");
    expect(user.disabled && password.disabled).toBe(true);
  });

  it("typing after the mask makes that character the password and signs in with it", async () => {
    const { password, type, press, fake } = await mount({ shell_saved_login: () => "ana", shell_login: () => null });
    await type(password, MASK + "x");
    expect(password.value).toBe("x");
    await press();
    expect(fake.calls.find((c) => c.command === "shell_login")?.args).toEqual({ username: "ana", password: "x", remember: true });
  });

  it("deleting a bullet empties the password and disables the submit", async () => {
    const { password, submit, type } = await mount({ shell_saved_login: () => "ana" });
    await type(password, MASK.slice(1));
    expect(password.value).toBe("");
    expect(submit.disabled).toBe(true);
  });

  it("the show/hide button switches the field and its label", async () => {
    const { password, type } = await mount();
    await type(password, "secret");
    fireEvent.click(screen.getByLabelText("Arată parola"));
    await settle();
    expect(password.type).toBe("text");
    const hide = screen.getByLabelText("Ascunde parola");
    expect(hide.getAttribute("title")).toBe("Ascunde parola");
  });

  it("a refused saved login shows the field error under the password and drops the mask", async () => {
    const { password, press } = await mount({
      shell_saved_login: () => "ana",
      shell_login_saved: REJECT({ code: "auth.invalid_credentials", params: {} }),
    });
    await press();
    expect(screen.getByText("Parola salvată nu mai e valabilă. Scrie parola din nou.")).toBeTruthy();
    expect(password.value).toBe("");
    expect(password.getAttribute("aria-invalid")).toBe("true");
    expect(alerts()).toEqual([]);
  });

  it.each<[string, unknown, Record<string, Handler>, string[]]>([
    [
      "device limit with a device name",
      { code: "auth.device_limit", params: {} },
      {},
      [
        "Prea multe calculatoare pe acest contCa să lucrezi pe ATELIER-PC-01, cere administratorului să scoată din cont un calculator pe care nu-l mai folosești.",
      ],
    ],
    [
      "device limit without a device name",
      { code: "auth.device_limit", params: {} },
      { shell_info: REJECT("no") },
      ["Prea multe calculatoare pe acest contAi atins numărul maxim de calculatoare pentru acest cont. Contactează administratorul."],
    ],
    [
      "device revoked",
      { code: "auth.device_revoked", params: {} },
      {},
      ["Calculator dezactivatAcest calculator a fost dezactivat pentru contul tău. Contactează administratorul."],
    ],
    [
      "client inactive",
      { code: "auth.client_inactive", params: {} },
      {},
      [
        "Contul firmei nu este activ.Utilizatorul și parola sunt corecte, dar firma ta nu are acces acum la Dorvex. Contactează administratorul.",
      ],
    ],
    ["throttled", { code: "auth.throttled", params: {} }, {}, ["Prea multe încercări nereușite. Încearcă din nou peste 15 minute."]],
    ["a code the catalogue lacks", { code: "auth.new_rule", params: {} }, {}, ["auth.new_rule"]],
    ["a bare string", "denied", {}, ["A apărut o eroare necunoscută."]],
    [
      "server unreachable",
      { code: "shell.server_unreachable", params: {} },
      {},
      ["Serverul Dorvex nu răspundeVerifică legătura la internet. Reîncerc automat la fiecare 10 secunde.Încearcă acum"],
    ],
  ])("notice for %s", async (_name, rejection, handlers, expected) => {
    const { user, password, type, press } = await mount({ shell_login: REJECT(rejection), ...handlers });
    await type(user, "ana");
    await type(password, "p");
    await press();
    expect(alerts()).toEqual(expected);
  });

  it("renders values from the shell as text, never as markup", async () => {
    const { user, password, type, press, view } = await mount({
      shell_login: REJECT({ code: "shell.unsaved_project", params: { name: "<img src=x onerror=alert(1)>" } }),
      shell_info: () => ({ deviceName: "<b>PC</b>", version: "<i>1</i>" }),
    });
    await type(user, "ana");
    await type(password, "p");
    await press();
    expect(alerts()).toEqual(["Proiectul „<img src=x onerror=alert(1)>”"]);
    expect(view.container.querySelector("img, b, i")).toBeNull();
    expect(screen.getByText("<b>PC</b>")).toBeTruthy();
  });

  it("typing clears a wrong-password message but not a device notice", async () => {
    const { user, password, type, press, fake } = await mount({ shell_login: REJECT({ code: "auth.invalid", params: {} }) });
    await type(user, "ana");
    await type(password, "p");
    await press();
    expect(screen.getByText("Utilizator sau parolă greșită.")).toBeTruthy();
    await type(password, "pq");
    expect(screen.queryByText("Utilizator sau parolă greșită.")).toBeNull();
    fake.handlers.shell_login = REJECT({ code: "auth.device_revoked", params: {} });
    await press();
    await type(user, "anb");
    expect(alerts()).toHaveLength(1);
  });

  it("the server notice's retry probes at once; offline disables the submit", async () => {
    const { user, password, type, submit, fake } = await mount({ shell_server_status: () => false });
    await type(user, "ana");
    await type(password, "p");
    expect(submit.disabled).toBe(true);
    expect(screen.getByText("Server indisponibil")).toBeTruthy();
    fake.handlers.shell_server_status = () => true;
    fireEvent.click(screen.getByText("Încearcă acum"));
    await settle();
    expect(fake.count("shell_server_status")).toBe(2);
    expect(submit.disabled).toBe(false);
    expect(screen.getByText("Server conectat")).toBeTruthy();
    expect(alerts()).toEqual([]);
  });

  it("the retry button is disabled, and retry does nothing, while a sign-in runs", async () => {
    const { user, password, type, press, fake } = await mount({ shell_login: () => new Promise(() => {}) });
    await type(user, "ana");
    await type(password, "p");
    await press();
    fake.handlers.shell_server_status = () => false;
    await vi.advanceTimersByTimeAsync(10_000);
    const retry = screen.getByText("Încearcă acum").closest("button")!;
    expect(retry.disabled).toBe(true);
    const probes = fake.count("shell_server_status");
    retry.disabled = false; // what a click on a stale button would still reach
    fireEvent.click(retry);
    await settle();
    expect(fake.count("shell_server_status")).toBe(probes);
  });

  it.each([
    ["downloading", 42, "Actualizare Dorvex 0.1.6Se descarcă… 42%"],
    ["downloading", null, "Actualizare Dorvex 0.1.6Se descarcă… 0%"],
    ["installing", null, "Actualizare Dorvex 0.1.6Se instalează. Dorvex se închide și pornește din nou singur, cu versiunea nouă dacă instalarea reușește."],
  ])("the update notice while %s (%s %%)", async (phase, percent, text) => {
    const { user, view } = await mount({ shell_update_state: () => ({ phase, version: "0.1.6", percent }) });
    const notice = view.container.querySelector('[data-tone="info"]');
    expect(notice?.textContent).toBe(text);
    expect(notice?.getAttribute("role")).toBeNull();
    expect(user.disabled).toBe(true);
  });

  it("Caps Lock, the forgotten-password hint and the remember box", async () => {
    const { user, fake, password, type, press } = await mount({ shell_login: () => null });
    fireEvent.keyDown(user, { key: "A", modifierCapsLock: true });
    await settle();
    expect(screen.getByText("Caps Lock este activ.")).toBeTruthy();
    fireEvent.keyUp(user, { key: "a", modifierCapsLock: false });
    await settle();
    expect(screen.queryByText("Caps Lock este activ.")).toBeNull();

    const forgot = screen.getByText("Ai uitat parola?");
    expect(forgot.tagName).toBe("BUTTON");
    expect(forgot.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(forgot);
    await settle();
    expect(forgot.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByText(/Cere administratorului un link de resetare/)).toBeTruthy();

    fireEvent.click(screen.getByLabelText("Ține minte parola"));
    await type(user, "ana");
    await type(password, "p");
    await press();
    expect(fake.calls.find((c) => c.command === "shell_login")?.args).toMatchObject({ remember: false });
    expect(screen.queryByText(/Cere administratorului/)).toBeNull();
  });

  it("device box and footer", async () => {
    const { view } = await mount();
    expect(view.container.querySelector("[data-device-box]")?.textContent).toBe("ATELIER-PC-01Acest calculator");
    expect(view.container.querySelector("footer")?.textContent).toBe("Dorvex0.1.5Server conectat");
  });

  it.each<[string, Record<string, Handler>, string, boolean]>([
    ["checking", { shell_server_status: () => new Promise(() => {}) }, "Dorvex0.1.5Se verifică serverul…", true],
    ["unknown, no information", { shell_server_status: REJECT("x"), shell_info: REJECT("x") }, "Dorvex", false],
    ["empty version and name", { shell_info: () => ({ deviceName: "", version: "" }) }, "DorvexServer conectat", false],
  ])("footer and device box while %s", async (_name, handlers, footer, deviceBox) => {
    const { view } = await mount(handlers);
    expect(view.container.querySelector("footer")?.textContent).toBe(footer);
    expect(view.container.querySelector("[data-device-box]") !== null).toBe(deviceBox);
  });
});

describe("title bar", () => {
  it("window buttons with labels and tips; maximized shows restore", async () => {
    const { fake } = await mount({}, true);
    for (const label of ["Minimizează", "Restaurează", "Închide"]) fireEvent.click(screen.getByLabelText(label));
    expect(fake.ops).toEqual(["minimize", "toggleMaximize", "close"]);
    expect(screen.getByLabelText("Închide").getAttribute("title")).toBe("Închide");
    expect(document.querySelector("header")?.hasAttribute("data-drag-region")).toBe(true);
  });

  it("asks again on resize", async () => {
    const fake = fakeShell(HEALTHY);
    let maximized = false;
    fake.shell.isMaximized = () => Promise.resolve(maximized);
    render(<SignIn shell={fake.shell} />);
    await settle();
    expect(screen.getByLabelText("Maximizează")).toBeTruthy();
    maximized = true;
    window.dispatchEvent(new Event("resize"));
    await settle();
    expect(screen.getByLabelText("Restaurează")).toBeTruthy();
  });

  it("macOS style when the user agent says Mac", async () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)");
    const { view } = await mount();
    expect(view.container.querySelector("[data-window-buttons]")?.getAttribute("data-window-buttons")).toBe("mac");
  });
});
