// The animated production-line picture of the sign-in page. The
// scene, the thinning of its polygons and its keyframe rules are computed
// once when the script loads; the rendered tree is memoised, and only the
// floor labels follow the catalogue. No script runs per frame: all motion
// is done by the generated CSS keyframes.
import type { VNode } from "preact";
import { useMemo } from "preact/hooks";
import { t } from "../i18n";
import { Defs } from "./defs";
import { viewBox } from "./geom";
import { sceneLayers, type StoredLayers } from "./layers";
import stored from "./layers.json";
import { toMarkup } from "./markup";
import { LabelTexts, renderNodes } from "./render";
import { buildScene } from "./scene";
import { StillImage } from "./still-image";
import { LABEL_KEYS } from "./stations";

const buildStart = performance.now();
const SCENE = buildScene();
// The cold build time in the engine that runs it, for the page-cost benchmark.
try {
  performance.measure("dorvex:scene-build", { start: buildStart });
} catch {
  // Older timing interfaces take no options; the figure is only for measurement.
}
const VIEW_BOX = viewBox();
const VIEW_BOX_NUMBERS = VIEW_BOX.split(" ").map(Number);

/**
 * Whether the whole picture is drawn live, as one SVG layer: only for
 * comparing the layered picture with it in the browser tests.
 */
const ALL_LIVE = (globalThis as { __dorvexPictureAllLive?: boolean }).__dorvexPictureAllLive === true;
const LAYERS = sceneLayers(SCENE, ALL_LIVE ? { layers: "", boxes: [] } : (stored as StoredLayers));

/** Layout of the stacked layers, the picture's hiding below 960 px, its pause while the page is hidden and its stillness under reduced motion. */
const FRAME_CSS =
  ".fl-scene{position:absolute;inset:0;pointer-events:none}" +
  ".fl-scene>svg{position:absolute;inset:0;width:100%;height:100%}" +
  ".fl-scene>canvas{position:absolute}" +
  "@media (max-width:959.98px){.fl-scene{display:none}}" +
  "html[data-hidden] .fl-scene *,html[data-hidden] .fl-live{animation-play-state:paused!important}" +
  "@media (prefers-reduced-motion:reduce){.fl-scene *,.fl-live{animation-duration:.01ms!important;animation-iteration-count:1!important}}";

export const SCENE_CSS = `${FRAME_CSS}\n${SCENE.css}`;

let rendered: VNode | null = null;

/**
 * The picture's layers, rendered once per page load: the still ones as
 * images (the definitions written into each), the live ones as SVG, the
 * first of which holds the definitions for all.
 */
function renderScene(): VNode {
  if (rendered) return rendered;
  const defs = <Defs defs={SCENE.defs} />;
  let defsMarkup: string | null = null;
  let defsPlaced = false;
  rendered = (
    <>
      <style>{SCENE_CSS}</style>
      {LAYERS.map((layer, i) => {
        if (layer.image) {
          defsMarkup ??= toMarkup(Defs({ defs: SCENE.defs }));
          return <StillImage key={i} viewBox={VIEW_BOX_NUMBERS} box={layer.image} body={defsMarkup + toMarkup(renderNodes(layer.nodes))} />;
        }
        const withDefs = !defsPlaced;
        defsPlaced = true;
        return (
          <svg key={i} class="fl-layer" viewBox={VIEW_BOX} preserveAspectRatio="xMidYMid meet" aria-hidden="true" focusable="false">
            {withDefs ? defs : null}
            {renderNodes(layer.nodes)}
          </svg>
        );
      })}
    </>
  );
  return rendered;
}

/** The station texts of the labels, from the page's catalogue. */
export function labelTexts(translate: (key: string) => string = t): Record<string, string> {
  return Object.fromEntries(LABEL_KEYS.map((key) => [key, translate(key)]));
}

/** The production-line picture: fills its container, hidden from assistive technology. */
export function ProductionLine(): VNode {
  const texts = useMemo(() => labelTexts(), []);
  return (
    <div class="fl-scene" aria-hidden="true">
      <LabelTexts.Provider value={texts}>{renderScene()}</LabelTexts.Provider>
    </div>
  );
}
