// The picture drawn from its scene description: the scene, the thinning of
// its polygons and its keyframe rules, and the layers' SVG. The page does not
// run this: the build writes the picture's files from it (`pictureFiles`),
// which the page loads as they are (index.tsx). Only the browser tests'
// comparison loads it into the page, to draw the whole picture live.
import type { VNode } from "preact";
import { useLayoutEffect } from "preact/hooks";
import { Defs } from "./defs";
import { viewBox } from "./geom";
import { sceneLayers, type StoredLayers } from "./layers";
import stored from "./layers.json";
import { toMarkup } from "./markup";
import { labelPlaceholder, LabelTexts, renderNodes } from "./render";
import { buildScene } from "./scene";
import { fileBox, layerFile, LAYER_ATTRIBUTES, SCENE_STYLE } from "./files";
import { adoptSheet } from "./live-layer";

const buildStart = performance.now();
const SCENE = buildScene();
// The cold build time in the engine that runs it, for the page-cost benchmark.
try {
  performance.measure("dorvex:scene-build", { start: buildStart });
} catch {
  // Older timing interfaces take no options; the figure is only for measurement.
}
const VIEW_BOX = viewBox();

/** Layout of the stacked layers, the picture's hiding below 960 px, its pause while the page is hidden and its stillness under reduced motion. */
const FRAME_CSS =
  ".fl-scene{position:absolute;inset:0;pointer-events:none}" +
  ".fl-scene>svg{position:absolute;inset:0;width:100%;height:100%}" +
  ".fl-scene>canvas{position:absolute}" +
  "@media (max-width:959.98px){.fl-scene{display:none}}" +
  "html[data-hidden] .fl-scene *,html[data-hidden] .fl-live{animation-play-state:paused!important}" +
  "@media (prefers-reduced-motion:reduce){.fl-scene *,.fl-live{animation-duration:.01ms!important;animation-iteration-count:1!important}}";

export const SCENE_CSS = `${FRAME_CSS}\n${SCENE.css}`;

const svgDocument = (attributes: string, body: string) => `<svg xmlns="http://www.w3.org/2000/svg"${attributes}>${body}</svg>\n`;

/**
 * The picture's files, by path under the site's root: its style sheet, and
 * one SVG document per layer. An image layer's document covers its box on
 * whole drawing units (one unit to a pixel of the image) and holds the
 * definitions it uses; a live layer's holds the elements that the page moves
 * into its SVG layer, the first of them the definitions for all, and its
 * labels as placeholders that the page fills in from its catalogue.
 */
export function pictureFiles(): Record<string, string> {
  const layers = sceneLayers(SCENE, stored as StoredLayers);
  if (!layers.some((layer) => layer.image)) throw new Error("layers.json does not fit the scene: run npm run still-layers");
  const defs = toMarkup(Defs({ defs: SCENE.defs }));
  const files: Record<string, string> = { [SCENE_STYLE.slice(1)]: SCENE_CSS };
  let defsPlaced = false;
  for (const { index, image, nodes } of layers) {
    if (image) {
      const [x, y, w, h] = fileBox(image);
      files[layerFile(index).slice(1)] = svgDocument(` width="${w}" height="${h}" viewBox="${x} ${y} ${w} ${h}"`, defs + toMarkup(renderNodes(nodes)));
    } else {
      // The page's content policy refuses style attributes in markup it parses: a live layer's
      // elements carry their own style as data, which the page applies when it moves them in.
      const body = toMarkup(renderNodes(nodes, labelPlaceholder)).replaceAll(' style="', ' data-style="');
      files[layerFile(index).slice(1)] = svgDocument("", (defsPlaced ? "" : defs) + body);
      defsPlaced = true;
    }
  }
  return files;
}

/** The picture's style sheet from the script, as a built sheet (the page's policy refuses style elements). */
function SceneSheet(): null {
  useLayoutEffect(() => adoptSheet(SCENE_CSS), []);
  return null;
}

/** The whole picture as one live SVG layer, drawn in the page (for comparing the layered picture with it). */
export function AllLivePicture({ texts }: { texts: Readonly<Record<string, string>> }): VNode {
  const [layer] = sceneLayers(SCENE, { layers: "", boxes: [] });
  return (
    <LabelTexts.Provider value={texts}>
      <SceneSheet />
      <svg viewBox={VIEW_BOX} {...LAYER_ATTRIBUTES} data-drawn="">
        <Defs defs={SCENE.defs} />
        {renderNodes(layer!.nodes)}
      </svg>
    </LabelTexts.Provider>
  );
}
