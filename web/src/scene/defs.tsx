// The shared definitions held by the first layer: patterns, symbols, blur
// filters, clip paths and gradients, each named "fl-" and its name.
import type { VNode } from "preact";
import { COS30, fmt1, type P2 } from "./geom";
import { GRADIENTS } from "./gradients";
import { materialGradients, type Gradient } from "./materials";
import type { SceneNode } from "./nodes";
import { renderNodes } from "./render";

/** Blur deviations: shadows, soft glows, glowing lines. */
export const BLUR = { shadow: 10, glow: 40, "line-glow": 7 } as const;
/** How far a filter's region reaches beyond its shape's box (fraction of the box). */
const FILTER_MARGIN = { shadow: [0.5, 1], glow: [1.5, 1.5], "line-glow": [1, 1] } as const;

const pts = (p: readonly P2[]) => p.map((q) => `${fmt1(q[0])},${fmt1(q[1])}`).join(" ");
const c4 = COS30.toFixed(4);
/** Pattern space laid on the floor plane, and on an upright plane facing the viewer. */
const ON_FLOOR = `matrix(${c4},0.5,-${c4},0.5,0,0)`;
const ON_FRONT = `matrix(${c4},0.5,0,1,0,0)`;

export interface SceneDefs {
  clips: Record<string, readonly P2[]>;
  symbols: Record<string, SceneNode[]>;
}

/** All gradients of the definitions: the materials' and the further ones. */
export function allGradients(): Gradient[] {
  return [...materialGradients(), ...GRADIENTS, ...PATTERN_GRADIENTS];
}

/** Gradients used inside the patterns. */
const PATTERN_GRADIENTS: Gradient[] = [
  { id: "roller", lin: [0, 0, 1, 0], stops: [[0, "#3a3d41"], [0.45, "#9ba1a7"], [1, "#2c2f33"]] },
];

function gradient(g: Gradient): VNode {
  const stops = g.stops.map(([o, c, a], i) => <stop key={i} offset={o} stop-color={c} stop-opacity={a === undefined || a === 1 ? undefined : a} />);
  if (g.rad) return <radialGradient key={g.id} id={`fl-${g.id}`} cx={g.rad[0]} cy={g.rad[1]} r={g.rad[2]}>{stops}</radialGradient>;
  const [x1, y1, x2, y2] = g.lin ?? [0, 0, 0, 1];
  return <linearGradient key={g.id} id={`fl-${g.id}`} x1={x1} y1={y1} x2={x2} y2={y2}>{stops}</linearGradient>;
}

function filter(name: keyof typeof BLUR): VNode {
  const [mx, my] = FILTER_MARGIN[name];
  return (
    <filter key={name} id={`fl-${name}`} x={`${-mx * 100}%`} y={`${-my * 100}%`} width={`${(1 + 2 * mx) * 100}%`} height={`${(1 + 2 * my) * 100}%`} color-interpolation-filters="sRGB">
      <feGaussianBlur stdDeviation={BLUR[name]} />
    </filter>
  );
}

export function Defs({ defs }: { defs: SceneDefs }): VNode {
  return (
    <defs>
      {allGradients().map(gradient)}
      <pattern id="fl-dots" width="5" height="5" patternUnits="userSpaceOnUse" patternTransform={ON_FLOOR}>
        <rect width="5" height="5" fill="#1b1c1e" />
        <rect x="0.8" y="0.8" width="3.4" height="3.4" rx="0.8" fill="#4a4d52" />
      </pattern>
      <pattern id="fl-mesh" width="14" height="14" patternUnits="userSpaceOnUse" patternTransform={ON_FRONT}>
        <path d="M0 0L14 14M14 0L0 14" stroke="#b9c0c7" stroke-width="0.9" stroke-opacity="0.32" fill="none" />
      </pattern>
      <pattern id="fl-rollers" width="22" height="40" patternUnits="userSpaceOnUse" patternTransform={ON_FLOOR}>
        <rect x="2" width="16" height="40" fill="url(#fl-roller)" />
      </pattern>
      <pattern id="fl-bolts" width="12" height="10" patternUnits="userSpaceOnUse" patternTransform={ON_FRONT}>
        <circle cx="6" cy="5" r="1.7" fill="#d6dbe0" fill-opacity="0.55" />
      </pattern>
      {Object.entries(defs.symbols).map(([id, nodes]) => (
        <symbol key={id} id={`fl-${id}`} overflow="visible">
          {renderNodes(nodes)}
        </symbol>
      ))}
      {(Object.keys(BLUR) as (keyof typeof BLUR)[]).map(filter)}
      {Object.entries(defs.clips).map(([id, p]) => (
        <clipPath key={id} id={`fl-${id}`} clipPathUnits="userSpaceOnUse">
          <polygon points={pts(p)} />
        </clipPath>
      ))}
    </defs>
  );
}
