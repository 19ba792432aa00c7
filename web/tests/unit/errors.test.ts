import { describe, expect, it } from "vitest";
import { errorText, toErrorValue } from "../../src/errors";
import { t } from "../../src/i18n";

describe("toErrorValue", () => {
  it.each([
    ["a shell error", { code: "shell.device_key", params: {} }, { code: "shell.device_key", params: {} }],
    ["params absent", { code: "auth.throttled" }, { code: "auth.throttled", params: {} }],
    ["params null", { code: "auth.throttled", params: null }, { code: "auth.throttled", params: {} }],
    ["params kept as text", { code: "x.y", params: { name: "A", n: 3 } }, { code: "x.y", params: { name: "A", n: "3" } }],
    ["nested params dropped", { code: "x.y", params: { o: { a: 1 } } }, { code: "x.y", params: {} }],
    ["a bare string", "command shell_login not allowed", { code: "error.unknown", params: {} }],
    ["null", null, { code: "error.unknown", params: {} }],
    ["undefined", undefined, { code: "error.unknown", params: {} }],
    ["a number", 42, { code: "error.unknown", params: {} }],
    ["an Error", new Error("boom"), { code: "error.unknown", params: {} }],
    ["an object without code", { message: "nope" }, { code: "error.unknown", params: {} }],
    ["a code that is not text", { code: 7 }, { code: "error.unknown", params: {} }],
  ])("%s", (_name, rejection, expected) => {
    expect(toErrorValue(rejection)).toEqual(expected);
  });
});

describe("errorText", () => {
  it.each([
    ["auth.throttled", {}, "Prea multe încercări nereușite. Încearcă din nou peste 15 minute."],
    ["error.unknown", {}, "A apărut o eroare necunoscută."],
    ["shell.server_unreachable", {}, "Serverul Dorvex nu răspunde. Verifică legătura la internet."],
    ["auth.signed_in_as", { username: "ana" }, "Autentificat ca ana"],
    // No HTML escaping: the text is only ever rendered as text.
    ["shell.unsaved_project", { name: "<b>Bucătărie & baie</b>" }, "Proiectul „<b>Bucătărie & baie</b>”"],
    // A code that the catalogue lacks, or that names a group of texts, shows as itself.
    ["auth.brand_new_code", {}, "auth.brand_new_code"],
    ["auth.notice", {}, "auth.notice"],
    ["odd:code with spaces", {}, "odd:code with spaces"],
  ])("%s", (code, params, text) => {
    expect(errorText({ code, params })).toBe(text);
  });

  it("keeps named values that look like options of the translation runtime as values", () => {
    expect(t("auth.signed_in_as", { username: "x", count: "2", lng: "en" })).toBe("Autentificat ca x");
  });

  it("always has appName, and the product's own name wins over a parameter of the same name", () => {
    expect(t("app.title")).toBe("Dorvex");
    expect(t("app.title", { appName: "Altceva" })).toBe("Dorvex");
    expect(errorText({ code: "shell.server_unreachable", params: { appName: "Altceva" } })).toBe(
      "Serverul Dorvex nu răspunde. Verifică legătura la internet.",
    );
    expect(t("public.landing.body")).toBe(
      "Dorvex se folosește doar din aplicația Dorvex pentru Windows, de pe calculatoarele înregistrate ale firmei tale.",
    );
  });
});
