// The error value of a rejected shell command or public-screen request, as
// the page reads it, and its display text.
import { t } from "./i18n";

export interface ErrorValue {
  code: string;
  params: Record<string, string>;
}

export const UNKNOWN_CODE = "error.unknown";

export function errorValue(code: string, params: Record<string, string> = {}): ErrorValue {
  return { code, params };
}

/**
 * Normalises any rejection: an object with a text `code` keeps its code and
 * its named text values; anything else becomes "error.unknown".
 */
export function toErrorValue(rejection: unknown): ErrorValue {
  if (rejection === null || typeof rejection !== "object") return errorValue(UNKNOWN_CODE);
  const { code, params } = rejection as { code?: unknown; params?: unknown };
  if (typeof code !== "string") return errorValue(UNKNOWN_CODE);
  const named: Record<string, string> = {};
  if (params !== null && typeof params === "object" && !Array.isArray(params)) {
    for (const [name, value] of Object.entries(params)) {
      if (typeof value === "string" || typeof value === "number" || typeof value === "boolean") named[name] = String(value);
    }
  }
  return errorValue(code, named);
}

/** The catalogue text of the error's code, filled with its named values (or the code itself). */
export function errorText(error: ErrorValue): string {
  return t(error.code, error.params);
}
