// Radial gradients painted once into a canvas instead of as a style
// background. Without compositing the engine paints every redrawn area anew,
// and a gradient background is shaded pixel by pixel each time, while a
// canvas is only copied: the picture panel's ground and its glow and vignette
// cost about a quarter of the whole page's drawing while the picture moves.
import type { VNode } from "preact";
import { useRef } from "preact/hooks";
import { useParentSize } from "../scene/parent-size";

/**
 * An elliptical radial gradient as a style sheet writes it
 * ("radial-gradient(ellipse RX RY at CX CY, …)"): the radii and the centre as
 * shares of the box, colour stops at shares of the radius.
 */
export interface EllipseGradient {
  rx: number;
  ry: number;
  cx: number;
  cy: number;
  stops: readonly (readonly [number, string])[];
}

const pct = (v: number) => `${Math.round(v * 10000) / 100}%`;

/** The same gradients as a style background, first on top. */
export function gradientsCss(gradients: readonly EllipseGradient[]): string {
  return gradients
    .map((g) => `radial-gradient(ellipse ${pct(g.rx)} ${pct(g.ry)} at ${pct(g.cx)} ${pct(g.cy)}, ${g.stops.map(([at, colour]) => `${colour} ${pct(at)}`).join(", ")})`)
    .join(", ");
}

/** Paints `gradients` (first on top) over a `width` × `height` canvas context. */
export function paintGradients(c: CanvasRenderingContext2D, width: number, height: number, gradients: readonly EllipseGradient[]): void {
  c.clearRect(0, 0, width, height);
  for (const g of [...gradients].reverse()) {
    const [rx, ry] = [g.rx * width, g.ry * height];
    if (!(rx > 0 && ry > 0)) continue;
    c.save();
    // A circle of radius 1 around the centre, stretched to the ellipse.
    c.setTransform(rx, 0, 0, ry, g.cx * width, g.cy * height);
    const fill = c.createRadialGradient(0, 0, 0, 0, 0, 1);
    for (const [at, colour] of g.stops) fill.addColorStop(at, colour);
    c.fillStyle = fill;
    c.fillRect(-g.cx * width / rx, -g.cy * height / ry, width / rx, height / ry);
    c.restore();
  }
}

/**
 * A canvas that fills its positioned parent with `gradients`, painted when
 * the parent gets its size and again whenever the size changes. Until it is
 * painted (or where no canvas can be drawn) nothing shows: the parent keeps
 * its own ground.
 */
export function PaintedGradients({ gradients, class: className }: { gradients: readonly EllipseGradient[]; class?: string }): VNode {
  const ref = useRef<HTMLCanvasElement>(null);
  useParentSize(
    ref,
    (element, width, height) => {
      const canvas = element as HTMLCanvasElement;
      // Whole device pixels: a canvas at half the size, scaled up by the engine, costs more to copy
      // at every redraw than it saves, and its colours drift from the style sheet's by a level or two.
      const ratio = window.devicePixelRatio || 1;
      const [w, h] = [Math.max(1, Math.round(width * ratio)), Math.max(1, Math.round(height * ratio))];
      canvas.width = w;
      canvas.height = h;
      const c = canvas.getContext("2d");
      if (!c) return;
      paintGradients(c, w, h, gradients);
      canvas.setAttribute("data-painted", `${w}x${h}`);
    },
    [gradients],
  );
  return <canvas ref={ref} aria-hidden="true" class={`pointer-events-none absolute inset-0 size-full ${className ?? ""}`} />;
}
