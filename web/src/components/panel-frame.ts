// The picture panel's frame: its ground under the picture, and the glow and
// vignette over it.
import type { EllipseGradient } from "./painted-gradients";

/** The panel's ground: radial-gradient(ellipse 70% 62% at 48% 44%, #0d0d0d 0%, #050505 55%, #000 100%). */
export const GROUND: readonly EllipseGradient[] = [
  {
    rx: 0.7,
    ry: 0.62,
    cx: 0.48,
    cy: 0.44,
    stops: [
      [0, "#0d0d0d"],
      [0.55, "#050505"],
      [1, "#000"],
    ],
  },
];

/** Over the picture, a warm glow in the centre and a dark vignette at the edges (first on top). */
export const GLOW_AND_VIGNETTE: readonly EllipseGradient[] = [
  {
    rx: 0.5,
    ry: 0.5,
    cx: 0.5,
    cy: 0.47,
    stops: [
      [0, "rgba(255, 180, 110, 0.11)"],
      [1, "rgba(255, 180, 110, 0)"],
    ],
  },
  {
    rx: 0.62,
    ry: 0.62,
    cx: 0.48,
    cy: 0.46,
    stops: [
      [0.55, "rgba(4, 10, 22, 0)"],
      [0.85, "rgba(4, 10, 22, 0.5)"],
      [1, "rgba(0, 0, 0, 0.85)"],
    ],
  },
];
