// The stations of the line and the design desk, with their floor labels.

export interface Station {
  /** Two-digit number shown on the floor label. */
  num: string;
  /** Catalogue key of the station's text. */
  key: string;
  /** Position along the line. */
  x: number;
}

export const STATIONS: readonly Station[] = [
  { num: "01", key: "auth.factory.stock", x: -520 },
  { num: "02", key: "auth.factory.saw", x: 520 },
  { num: "03", key: "auth.factory.edge", x: 1040 },
  { num: "04", key: "auth.factory.drill", x: 1560 },
  { num: "05", key: "auth.factory.stacker", x: 2080 },
];

export const DESK: Station = { num: "00", key: "auth.factory.design", x: -500 };

/** Every catalogue key that the picture's labels use. */
export const LABEL_KEYS: readonly string[] = [DESK.key, ...STATIONS.map((s) => s.key)];

export const LABEL_COLOUR = "#4a4542";
export const LABEL_LIT = "#e7e5e4";
export const DESK_LABEL_COLOUR = "#8a8580";

/** Size of a station's floor outline (x by y). */
export const OUTLINE = [490, 530] as const;

/**
 * A label's text: the number, two spaces and the station's text in upper
 * case by the Romanian rules.
 */
export function labelText(num: string, text: string): string {
  return `${num}  ${text.toLocaleUpperCase("ro")}`;
}
