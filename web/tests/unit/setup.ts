import { cleanup } from "@testing-library/preact";
import { afterEach, beforeAll, vi } from "vitest";
import { initI18n } from "../../src/i18n";

beforeAll(async () => {
  await initI18n();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});
