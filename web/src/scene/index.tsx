// The animated production-line picture of the sign-in page. The build writes
// it out as files (drawn.tsx): a style sheet with every keyframe rule and one
// SVG document per layer. The page only loads them: the still layers are drawn
// from their documents into canvases, the live layers' elements are moved
// into the page as they were parsed, and only the floor labels are filled in
// from the catalogue. No scene is built and no element tree is kept in the
// script. No script runs per frame: all motion is done by the CSS keyframes.
import type { VNode } from "preact";
import { useEffect, useState } from "preact/hooks";
import { t } from "../i18n";
import { layerFile, SCENE_STYLE } from "./files";
import { viewBox } from "./geom";
import type { StoredLayers } from "./layers";
import stored from "./layers.json";
import { LiveLayer, SceneStyle } from "./live-layer";
import { StillImage } from "./still-image";
import { LABEL_KEYS } from "./stations";

const VIEW_BOX = viewBox();
const VIEW_BOX_NUMBERS = VIEW_BOX.split(" ").map(Number);

/** The layers of the stored split that hold anything, bottom to top: images (with their box) and live ones. */
const LAYERS = (stored as StoredLayers).boxes
  .map((box, index) => ({ index, box }))
  .filter(({ index }) => (stored as StoredLayers).layers.includes(String(index)));

/** What the page fetches together before it puts any of it in: the style sheet and the live layers' documents. */
const LIVE_FILES = [SCENE_STYLE, ...LAYERS.filter(({ box }) => !box).map(({ index }) => layerFile(index))];

/**
 * Whether the whole picture is drawn live, as one SVG layer built in the
 * page: only for comparing the layered picture with it in the browser tests.
 */
const ALL_LIVE = (globalThis as { __dorvexPictureAllLive?: boolean }).__dorvexPictureAllLive === true;

/** The station texts of the labels, from the page's catalogue. */
export function labelTexts(translate: (key: string) => string = t): Record<string, string> {
  return Object.fromEntries(LABEL_KEYS.map((key) => [key, translate(key)]));
}

/** The picture drawn all live: the scene is built in the page, from a script of its own. */
function AllLive(): VNode | null {
  const [picture, setPicture] = useState<VNode | null>(null);
  useEffect(() => {
    void import("./drawn").then(({ AllLivePicture }) => setPicture(<AllLivePicture texts={labelTexts()} />));
  }, []);
  return picture;
}

/** The production-line picture: fills its container, hidden from assistive technology. */
export function ProductionLine(): VNode {
  return (
    <div class="fl-scene" aria-hidden="true">
      {ALL_LIVE ? (
        <AllLive />
      ) : (
        <>
          <SceneStyle src={SCENE_STYLE} all={LIVE_FILES} />
          {LAYERS.map(({ index, box }) =>
            box ? (
              <StillImage key={index} viewBox={VIEW_BOX_NUMBERS} box={box} src={layerFile(index)} />
            ) : (
              <LiveLayer key={index} viewBox={VIEW_BOX} src={layerFile(index)} all={LIVE_FILES} texts={labelTexts} />
            ),
          )}
        </>
      )}
    </div>
  );
}
