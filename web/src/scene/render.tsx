// Rendering of the scene description into SVG elements. Coordinates are
// written with one decimal; line ends are rounded to 0.1 and widths to 0.01.
import { createContext, type VNode } from "preact";
import { useContext } from "preact/hooks";
import { floorMatrix, fmt1, fmtNum, round1, round2, type P2 } from "./geom";
import { declarations, type Values } from "./keyframes";
import type { LabelNode, LineNode, SceneNode } from "./nodes";
import { labelText } from "./stations";

/** The translated station texts by catalogue key, as the labels read them. */
export const LabelTexts = createContext<Readonly<Record<string, string>>>({});

export const LABEL_FONT = "'DM Mono', ui-monospace, monospace";

const cls = (anim?: string) => (anim ? `fl-${anim}` : undefined);
const ref = (id?: string) => (id ? `url(#fl-${id})` : undefined);
const points = (p: readonly P2[]) => p.map((q) => `${fmt1(q[0])},${fmt1(q[1])}`).join(" ");
const num = (v: number | undefined) => (v === undefined ? undefined : fmtNum(v));
/** An element's own style: its phase delay and the values it holds instead of an animation. */
const style = (fixed?: Values, delay?: number) => [delay ? `--d:-${fmtNum(delay)}s` : "", fixed ? declarations(fixed) : ""].filter(Boolean).join(";") || undefined;

// An element's own opacity makes the engine paint it into a transparency layer of its box and blend
// that back, at every redraw of the area around it. For a shape painted in one colour, a fill or a
// stroke opacity gives the same pixels without a layer (a blur filter is linear, so applying the
// opacity before it or after it is the same). A polygon with an outline keeps its opacity, since its
// fill and outline overlap; so does a line whose animation or fixed values may set its opacity, as
// that replaces it.
const fillOnly = (n: { op?: number; stroke?: string }) => n.op !== undefined && n.stroke === undefined;
const ownOpacity = (n: LineNode) => n.anim !== undefined || n.fixed?.op !== undefined;

/** A floor label's attributes, without its text. */
function labelAttributes(node: LabelNode) {
  return {
    transform: floorMatrix(node.at[0], node.at[1]),
    fill: node.fill,
    class: cls(node.anim),
    "font-family": LABEL_FONT,
    "font-size": "34",
    "font-weight": "500",
    "letter-spacing": "5",
    style: "white-space:pre",
  };
}

function FloorLabel({ node }: { node: LabelNode }): VNode {
  const texts = useContext(LabelTexts);
  return <text {...labelAttributes(node)}>{labelText(node.num, texts[node.key] ?? node.key)}</text>;
}

/** How a floor label is rendered: live, in the page's catalogue, or as a placeholder in written markup. */
export type LabelRenderer = (node: LabelNode, key: number) => VNode;

const liveLabel: LabelRenderer = (node, key) => <FloorLabel key={key} node={node} />;

/** A label as a plain element that names its station, for markup that the page fills in (`fillLabels`). */
export const labelPlaceholder: LabelRenderer = (node, key) => <text key={key} {...labelAttributes(node)} data-label={node.key} data-num={node.num} />;

export function renderNode(n: SceneNode, key: number, label: LabelRenderer = liveLabel): VNode {
  switch (n.k) {
    case "g":
      return (
        <g key={key} class={cls(n.anim)} clip-path={ref(n.clip)} style={style(n.fixed, n.delay)}>
          {renderNodes(n.c, label)}
        </g>
      );
    case "p":
      return (
        <polygon
          key={key}
          points={points(n.pts)}
          fill={n.fill}
          fill-opacity={fillOnly(n) ? num(n.op) : undefined}
          opacity={fillOnly(n) ? undefined : num(n.op)}
          filter={n.filter}
          stroke={n.stroke}
          stroke-opacity={num(n.strokeOp)}
          stroke-width={n.strokeW === undefined ? undefined : round2(n.strokeW)}
          stroke-linejoin={n.stroke ? "round" : undefined}
        />
      );
    case "l":
      return (
        <line
          key={key}
          x1={round1(n.a[0])}
          y1={round1(n.a[1])}
          x2={round1(n.b[0])}
          y2={round1(n.b[1])}
          stroke={n.color}
          stroke-width={round2(n.w)}
          stroke-linecap={n.cap}
          stroke-opacity={ownOpacity(n) ? undefined : num(n.op)}
          opacity={ownOpacity(n) ? num(n.op) : undefined}
          stroke-dasharray={n.dash === undefined ? undefined : typeof n.dash === "number" ? fmtNum(n.dash) : `${fmtNum(n.dash[0])} ${fmtNum(n.dash[1])}`}
          class={cls(n.anim)}
          style={style(n.fixed)}
          clip-path={ref(n.clip)}
          filter={n.filter}
        />
      );
    case "t":
      return label(n, key);
    case "u":
      return <use key={key} href={`#fl-${n.id}`} x={fmt1(n.at[0])} y={fmt1(n.at[1])} />;
  }
}

export function renderNodes(nodes: readonly SceneNode[], label: LabelRenderer = liveLabel): VNode[] {
  return nodes.map((n, i) => renderNode(n, i, label));
}
