// Animation tracks and their translation into CSS keyframes. All motion of
// the picture is done by these rules; no script runs per frame.
import { fmt1, fmtNum, project, type P3 } from "./geom";

/** "ease" is the picture's default in-out curve, "hold" keeps the value until the end. */
export type Easing = "ease" | "linear" | "hold";

const EASING_CSS: Record<Easing, string> = {
  ease: "cubic-bezier(.45,0,.55,1)",
  linear: "linear",
  hold: "step-end",
};

/** Animated values: a scene offset, an opacity, a stroke dash offset, a fill colour. */
export interface Values {
  at?: P3;
  op?: number;
  dash?: number;
  fill?: string;
}

type Prop = keyof Values;
const PROPS: readonly Prop[] = ["at", "op", "dash", "fill"];
const DEFAULTS: Values = { at: [0, 0, 0], op: 1, dash: 0 };

/** Values go from what they were to `to` between `t0` and `t1` (seconds within the period). */
export interface Move {
  t0: number;
  t1: number;
  to: Values;
  ease?: Easing;
}

/** A named animation: its period, the values it starts from, and its moves. */
export interface Track {
  name: string;
  period: number;
  from?: Values;
  moves: Move[];
}

export const move = (t0: number, t1: number, to: Values, ease?: Easing): Move => (ease ? { t0, t1, to, ease } : { t0, t1, to });

/** One keyframe: its time, its easing and the values it names. */
export interface Key {
  t: number;
  ease: Easing;
  values: Values;
}

const timeKey = (t: number) => Math.round(t * 1e6);

/**
 * The keys of a track. A held key stands at 0 s with every animated value at
 * its start. Each move (in order of start time) adds a key at its start with
 * its easing and the values as they were (a key already standing there
 * takes the move's easing), and a held key at its end with the move's
 * targets (a key already standing there keeps its easing). A last linear key
 * stands at the period unless a key is already there; either way the key at
 * the period names every value as it ends. A key names only the values of the
 * moves that made it, so moves of different values may overlap freely.
 */
export function trackKeys(track: Track): Key[] {
  const { period } = track;
  const moves = track.moves.slice().sort((a, b) => a.t0 - b.t0);
  const used = PROPS.filter((p) => moves.some((m) => m.to[p] !== undefined));
  const current: Values = {};
  for (const p of used) {
    const v = track.from?.[p] ?? DEFAULTS[p];
    if (v === undefined) throw new Error(`track ${track.name}: no start value for ${p}`);
    (current as Record<Prop, unknown>)[p] = v;
  }
  const keys = new Map<number, Key>();
  const keyAt = (t: number, ease: Easing) => {
    const k = timeKey(t);
    let key = keys.get(k);
    if (!key) keys.set(k, (key = { t, ease, values: {} }));
    return key;
  };
  keyAt(0, "hold").values = { ...current };
  for (const m of moves) {
    if (!(m.t0 >= 0 && m.t0 < m.t1 && m.t1 <= period + 1e-9)) {
      throw new Error(`track ${track.name}: move ${m.t0}..${m.t1} outside 0..${period}`);
    }
    const start = keyAt(m.t0, m.ease ?? "ease");
    start.ease = m.ease ?? "ease";
    const end = keyAt(m.t1, "hold");
    for (const p of PROPS) {
      const v = m.to[p];
      if (v === undefined) continue;
      (start.values as Record<Prop, unknown>)[p] = current[p];
      (end.values as Record<Prop, unknown>)[p] = v;
      (current as Record<Prop, unknown>)[p] = v;
    }
  }
  const last = keyAt(period, "linear");
  last.values = { ...last.values, ...current };
  return [...keys.values()].sort((a, b) => a.t - b.t);
}

function declarations(v: Values): string {
  const out: string[] = [];
  if (v.at) {
    const [x, y] = project(v.at[0], v.at[1], v.at[2]);
    out.push(`transform:translate(${fmt1(x)}px,${fmt1(y)}px)`);
  }
  if (v.op !== undefined) out.push(`opacity:${fmtNum(v.op)}`);
  if (v.dash !== undefined) out.push(`stroke-dashoffset:${fmt1(v.dash)}`);
  if (v.fill !== undefined) out.push(`fill:${v.fill}`);
  return out.join(";");
}

/** Seconds written without trailing zeros ("6.3s"). */
export const seconds = (s: number) => `${fmtNum(s)}s`;

/**
 * The CSS of a track: the keyframes rule "fl-<name>" with each key at
 * 100 · t / period percent (four decimals), and the class of the same name
 * running it for its period, infinitely, filling both ways, delayed by
 * `--d` (a group with a phase delay sets it to minus that delay).
 */
export function trackCss(track: Track): string {
  const name = `fl-${track.name}`;
  const frames = trackKeys(track)
    .map((k) => {
      const pct = ((100 * k.t) / track.period).toFixed(4);
      return `${pct}%{${declarations(k.values)};animation-timing-function:${EASING_CSS[k.ease]}}`;
    })
    .join("");
  return `@keyframes ${name}{${frames}}.${name}{animation:${name} ${seconds(track.period)} var(--d,0s) infinite both}`;
}

/** The pulse of the heading's dot. */
export const LIVE_CSS =
  "@keyframes fl-live{0%,100%{opacity:1}50%{opacity:.35}}.fl-live{animation:fl-live 1.8s ease-in-out infinite}";

/** The style sheet of all tracks plus the heading's pulse. */
export function keyframesCss(tracks: readonly Track[]): string {
  return tracks.map(trackCss).join("\n") + "\n" + LIVE_CSS;
}
