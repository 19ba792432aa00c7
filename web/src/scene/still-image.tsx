// A still layer of the picture: its pieces drawn once into a canvas, at the
// size the picture has on screen, and again only when that size changes.
import type { VNode } from "preact";
import { useRef } from "preact/hooks";
import { useParentSize } from "./parent-size";
import type { Box } from "./still";

/** Where the view box lands in a container of `width` × `height` CSS pixels, as "xMidYMid meet" places it. */
export function placement(viewBox: readonly number[], width: number, height: number) {
  const [vx, vy, vw, vh] = viewBox as [number, number, number, number];
  const scale = Math.min(width / vw, height / vh);
  return { scale, x: (width - vw * scale) / 2 - vx * scale, y: (height - vh * scale) / 2 - vy * scale };
}

/**
 * The canvas for `box` (drawing units) in a container of the given CSS size:
 * whole device pixels, inside the container, and the drawing rectangle that
 * those pixels show.
 */
export function canvasRect(viewBox: readonly number[], box: Box, width: number, height: number, ratio: number) {
  const p = placement(viewBox, width, height);
  const px = (u: number, o: number) => (u * p.scale + o) * ratio;
  const x0 = Math.max(0, Math.floor(px(box[0], p.x)));
  const y0 = Math.max(0, Math.floor(px(box[1], p.y)));
  const x1 = Math.min(Math.round(width * ratio), Math.ceil(px(box[2], p.x)));
  const y1 = Math.min(Math.round(height * ratio), Math.ceil(px(box[3], p.y)));
  const unit = (v: number, o: number) => (v / ratio - o) / p.scale;
  return {
    pixels: [x0, y0, Math.max(0, x1 - x0), Math.max(0, y1 - y0)] as const,
    view: [unit(x0, p.x), unit(y0, p.y), (x1 - x0) / ratio / p.scale, (y1 - y0) / ratio / p.scale] as const,
  };
}

/** Marks a layer drawn, for the page-cost benchmark: the last mark is when the picture was complete. */
export function layerDrawn(): void {
  try {
    performance.mark("dorvex:picture-layer");
  } catch {
    // A timing interface without marks; the figure is only for measurement.
  }
}

// One image is made at a time, so that the engine holds one still layer's document at once.
let queue: Promise<unknown> = Promise.resolve();

async function draw(canvas: HTMLCanvasElement, viewBox: readonly number[], box: Box, src: string): Promise<void> {
  const parent = canvas.parentElement;
  if (!parent || !canvas.isConnected) return;
  const { width, height } = parent.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  const { pixels, view } = canvasRect(viewBox, box, width, height, ratio);
  const [x, y, w, h] = pixels;
  if (w === 0 || h === 0) return;
  // The layer's document, written again for the canvas's pixels: an SVG image of the canvas's
  // size, so that the engine draws its shapes and blurs at that size and keeps no larger copy. A
  // data address, not a blob: the engine does not load images from blob addresses made by a page
  // of the shell's own scheme. The markup is only held while the image is made.
  const text = await (await fetch(src)).text();
  const body = text.slice(text.indexOf(">") + 1, text.lastIndexOf("</svg>"));
  const image = new Image(w, h);
  image.src =
    "data:image/svg+xml," +
    encodeURIComponent(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="${view.join(" ")}" preserveAspectRatio="none">${body}</svg>`);
  await image.decode();
  canvas.width = w;
  canvas.height = h;
  Object.assign(canvas.style, { left: `${x / ratio}px`, top: `${y / ratio}px`, width: `${w / ratio}px`, height: `${h / ratio}px` });
  canvas.getContext("2d")?.drawImage(image, 0, 0, w, h);
  // The image is a whole SVG document with the blur filters' results; let the engine drop it now
  // rather than whenever the script's garbage is collected.
  image.removeAttribute("src");
  canvas.setAttribute("data-drawn", `${w}x${h}`);
  layerDrawn();
}

/** A still layer: `src` is its SVG document, which covers `box`. */
export function StillImage({ viewBox, box, src }: { viewBox: readonly number[]; box: Box; src: string }): VNode {
  const ref = useRef<HTMLCanvasElement>(null);
  const waiting = useRef(false);
  // Drawn when the picture gets a size and whenever it changes; a draw still waiting for its turn
  // will read the newest size itself.
  useParentSize(
    ref,
    (element) => {
      if (waiting.current) return;
      waiting.current = true;
      queue = queue
        .then(() => {
          waiting.current = false;
          return draw(element as HTMLCanvasElement, viewBox, box, src);
        })
        .catch(() => {});
    },
    [viewBox, box, src],
  );
  return <canvas ref={ref} class="fl-still" />;
}
