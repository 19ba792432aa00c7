// The page's translation runtime: one catalogue, language "ro" (also the
// fallback), "{{name}}" placeholders, `appName` always set, no HTML escaping.
// Escaping is off, so catalogue output must only ever be rendered as text.
import i18next from "i18next";
import { ro } from "./ro";

export const APP_NAME = "Dorvex";

export type Params = Record<string, string | number>;

const i18n = i18next.createInstance();

/** Initialises the catalogue; resolves once it is ready. Safe to call more than once. */
export function initI18n(): Promise<unknown> {
  if (i18n.isInitialized) return Promise.resolve();
  return i18n.init({
    lng: "ro",
    fallbackLng: "ro",
    resources: { ro: { translation: ro } },
    // Keys are dotted paths; error codes may contain anything else, so no
    // namespace separator is recognised.
    nsSeparator: false,
    keySeparator: ".",
    returnNull: false,
    interpolation: { escapeValue: false, defaultVariables: { appName: APP_NAME } },
  });
}

/**
 * The text of `key` with its placeholders filled from `params`. A key that
 * has no text in the catalogue (or names a group of texts) shows as itself.
 */
export function t(key: string, params: Params = {}): string {
  if (typeof i18n.getResource("ro", "translation", key) !== "string") return key;
  // Named values go in `replace`, so that a value called like an option of
  // the translation runtime (count, context, lng…) is only ever a value.
  // The product's own values come last: a parameter from the server cannot
  // rename the product in its texts.
  return String(i18n.t(key, { replace: { ...params, appName: APP_NAME } }));
}
