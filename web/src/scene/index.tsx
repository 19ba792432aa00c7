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
import { LabelTexts, renderNodes } from "./render";
import { buildScene, type Layers } from "./scene";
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

/** Layout of the stacked layers, the picture's hiding below 960 px, its pause while the page is hidden and its stillness under reduced motion. */
const FRAME_CSS =
  ".fl-scene{position:absolute;inset:0;pointer-events:none}" +
  ".fl-scene>svg{position:absolute;inset:0;width:100%;height:100%;will-change:transform}" +
  "@media (max-width:959.98px){.fl-scene{display:none}}" +
  "html[data-hidden] .fl-scene *,html[data-hidden] .fl-live{animation-play-state:paused!important}" +
  "@media (prefers-reduced-motion:reduce){.fl-scene *,.fl-live{animation-duration:.01ms!important;animation-iteration-count:1!important}}";

export const SCENE_CSS = `${FRAME_CSS}\n${SCENE.css}`;

const LAYER_ORDER: (keyof Layers)[] = ["floor", "hall", "line", "light"];

let rendered: VNode | null = null;

/** The picture's four layers, rendered once per page load. */
function renderScene(): VNode {
  if (rendered) return rendered;
  rendered = (
    <>
      <style>{SCENE_CSS}</style>
      {LAYER_ORDER.map((name, i) => (
        <svg key={name} class={`fl-layer fl-${name}`} viewBox={VIEW_BOX} preserveAspectRatio="xMidYMid meet" aria-hidden="true" focusable="false">
          {i === 0 ? <Defs defs={SCENE.defs} /> : null}
          {renderNodes(SCENE.layers[name])}
        </svg>
      ))}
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
