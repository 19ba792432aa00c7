// Where the picture's files lie in the built site, and what the page and the
// build both need to know of them.
import type { Box } from "./still";

/** The picture's style sheet: the layers' layout and every keyframe rule. */
export const SCENE_STYLE = "/picture/scene.css";

/** The SVG document of layer `index` of the stored split. */
export const layerFile = (index: number) => `/picture/layer-${index}.svg`;

/** The area an image layer's document covers: its box widened to whole drawing units, as x, y, width, height. */
export function fileBox(box: Box): [number, number, number, number] {
  const [x, y] = [Math.floor(box[0]), Math.floor(box[1])];
  return [x, y, Math.ceil(box[2]) - x, Math.ceil(box[3]) - y];
}

/** The attributes of every live layer's SVG element but its view box. */
export const LAYER_ATTRIBUTES = { class: "fl-layer", preserveAspectRatio: "xMidYMid meet", "aria-hidden": "true", focusable: "false" } as const;
