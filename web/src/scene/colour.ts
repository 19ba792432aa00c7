// Small colour arithmetic for the material gradients.

const hex2 = (v: number) => Math.round(Math.min(255, Math.max(0, v))).toString(16).padStart(2, "0");

/** `hex` ("#rrggbb") moved towards white (f > 0) or black (f < 0) by |f|. */
export function shade(hex: string, f: number): string {
  const n = parseInt(hex.slice(1), 16);
  const target = f > 0 ? 255 : 0;
  const a = Math.abs(f);
  return "#" + [n >> 16, (n >> 8) & 255, n & 255].map((c) => hex2(c + (target - c) * a)).join("");
}
