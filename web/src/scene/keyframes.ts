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
/** What an element shows where no value is set: no offset, opaque, no dash offset. */
export const DEFAULTS: Readonly<Values> = { at: [0, 0, 0], op: 1, dash: 0 };

/**
 * Values go from what they were to `to` between `t0` and `t1` (seconds within
 * the period). A move cut from a longer one (`cutAt`) runs only the stretch
 * `part` of its easing's curve (as fractions of the longer move's time).
 */
export interface Move {
  t0: number;
  t1: number;
  to: Values;
  ease?: Easing;
  part?: readonly [number, number];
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
  /** In the page's sampled keys: the change to the next key goes in this many equal steps. */
  steps?: number;
  /** The stretch of the easing's curve that the change to the next key runs (the whole curve when absent). */
  part?: readonly [number, number];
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
    if (m.part) start.part = m.part;
    else delete start.part;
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

/** Seconds compared to a microsecond, as the keys' times are. */
const near = (a: number, b: number) => Math.abs(a - b) < 1e-6;

/** The track's values (every value it animates, and its start values) at `t` seconds within its period, following each move's curve. */
export function valuesAt(track: Track, t: number): Values {
  const out: Values = { ...track.from };
  const moves = track.moves.slice().sort((a, b) => a.t0 - b.t0);
  for (const m of moves) for (const p of PROPS) if (m.to[p] !== undefined && out[p] === undefined) (out as Record<Prop, unknown>)[p] = DEFAULTS[p];
  for (const m of moves) {
    if (m.t0 >= t || near(m.t0, t)) break;
    const u = m.t1 <= t || near(m.t1, t) ? 1 : progress(m.ease ?? "ease", m.part, (t - m.t0) / (m.t1 - m.t0));
    for (const p of PROPS) {
      const v = m.to[p];
      if (v !== undefined) (out as Record<Prop, unknown>)[p] = mix(p, out[p]!, v, u);
    }
  }
  return out;
}

/**
 * The track with every move that runs across one of `times` cut in two there:
 * the first part ends on the value the move has at that time, and both parts
 * run their stretch of the move's curve, so the track's values stay the same.
 */
export function cutAt(track: Track, times: readonly number[]): Track {
  let moves = track.moves;
  for (const t of times) {
    moves = moves.flatMap((m) => {
      if (m.t0 >= t || m.t1 <= t || near(m.t0, t) || near(m.t1, t)) return [m];
      if (m.ease === "hold") return [m];
      const [a, b] = m.part ?? [0, 1];
      const c = a + ((b - a) * (t - m.t0)) / (m.t1 - m.t0);
      const mid = valuesAt({ ...track, moves }, t);
      const to = Object.fromEntries(PROPS.filter((p) => m.to[p] !== undefined).map((p) => [p, mid[p]])) as Values;
      const first: Move = { ...m, t1: t, to, part: [a, c] };
      const second: Move = { ...m, t0: t, part: [c, b] };
      return [first, second];
    });
  }
  return { ...track, moves };
}

/**
 * The part of a track from `t0` to `t1` as a track of its own: period
 * t1 − t0, starting from the values at `t0`, with the moves that lie within
 * it. A move running across either end cannot be split here and throws
 * (cut it there first: `cutAt`).
 */
export function sliceTrack(track: Track, t0: number, t1: number): Track {
  const shift = (t: number) => Math.round((t - t0) * 1e9) / 1e9;
  const moves: Move[] = [];
  for (const m of track.moves) {
    for (const t of [t0, t1]) {
      if (m.t0 < t && t < m.t1 && !near(m.t0, t) && !near(m.t1, t)) throw new Error(`track ${track.name}: move ${m.t0}..${m.t1} runs across ${t}`);
    }
    if ((m.t0 >= t0 || near(m.t0, t0)) && m.t0 < t1 && !near(m.t0, t1)) moves.push({ ...m, t0: shift(m.t0), t1: shift(m.t1) });
  }
  return { name: track.name, period: shift(t1), from: valuesAt(track, t0), moves };
}

/** Whether any move of the track changes a value (a track that changes nothing needs no animation). */
export function changes(track: Track): boolean {
  return track.moves.some((m) => JSON.stringify(valuesAt(track, m.t0)) !== JSON.stringify(valuesAt(track, m.t1)));
}

/** The style declarations of `v`, as a keyframe or an element's own style writes them. */
export function declarations(v: Values): string {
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

/** A cubic Bézier easing from (0,0) to (1,1) with control points (x1,y1) and (x2,y2), at progress x. */
export function bezier(x1: number, y1: number, x2: number, y2: number, x: number): number {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const at = (a: number, b: number, s: number) => 3 * a * s * (1 - s) ** 2 + 3 * b * s * s * (1 - s) + s ** 3;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 40; i++) {
    const mid = (lo + hi) / 2;
    if (at(x1, x2, mid) < x) lo = mid;
    else hi = mid;
  }
  return at(y1, y2, (lo + hi) / 2);
}

const EASE_AT: Record<Easing, (u: number) => number> = {
  ease: (u) => bezier(0.45, 0, 0.55, 1, u),
  linear: (u) => u,
  hold: () => 0,
};

/** How far a change with easing `ease` has gone at `u` of its time, running the stretch `part` of the curve. */
function progress(ease: Easing, part: readonly [number, number] | undefined, u: number): number {
  const curve = EASE_AT[ease];
  if (!part || ease === "hold") return curve(u);
  const [a, b] = part;
  return (curve(a + (b - a) * u) - curve(a)) / (curve(b) - curve(a));
}

const hex = (c: string) => (/^#[0-9a-f]{6}$/i.test(c) ? [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16)) : null);

/** The value `u` of the way from `a` to `b`; colours mix in sRGB, as the style engine does. */
function mix<P extends Prop>(p: P, a: NonNullable<Values[P]>, b: NonNullable<Values[P]>, u: number): Values[P] {
  if (u <= 0) return a;
  if (u >= 1) return b;
  if (p === "at") {
    const [x, y] = [a as P3, b as P3];
    return [0, 1, 2].map((i) => x[i]! + (y[i]! - x[i]!) * u) as unknown as Values[P];
  }
  if (p === "fill") {
    const [x, y] = [hex(a as string), hex(b as string)];
    if (!x || !y) return a;
    return ("#" + x.map((v, i) => Math.round(v + (y[i]! - v) * u).toString(16).padStart(2, "0")).join("")) as Values[P];
  }
  return ((a as number) + ((b as number) - (a as number)) * u) as Values[P];
}

/** Samples per second of a change; the periods and phases are whole tenths of a second. */
export const SAMPLE_RATE = 10;

/**
 * The keys of a track as the page runs it: every change is sampled on one
 * grid of times (SAMPLE_RATE per second, half that for changes of 3 s or
 * longer, on the same grid for all tracks) and held
 * between samples. The style engine then has the picture redrawn only at
 * these moments instead of at every display frame, which is where a
 * software-rendering machine spends its time; the easing is kept, as the
 * samples follow its curve. A linear change is one key with a steps()
 * easing of one step per sample, which the engine treats the same way. A
 * sample key names only the values that are changing there.
 */
export function steppedKeys(track: Track): Key[] {
  // Keys move to the nearest sample time (at most 50 ms); keys that meet there
  // become one, the later one's values and easing winning.
  const keys: Key[] = [];
  for (const k of trackKeys(track)) {
    const t = Math.min(Math.round(k.t * SAMPLE_RATE) / SAMPLE_RATE, track.period);
    const last = keys[keys.length - 1];
    if (last && timeKey(last.t) === timeKey(t)) {
      last.values = { ...last.values, ...k.values };
      last.ease = k.ease;
      if (k.part) last.part = k.part;
      else delete last.part;
    } else keys.push({ ...k, t });
  }
  const used = PROPS.filter((p) => keys.some((k) => k.values[p] !== undefined));
  // For each value, the keys that name it: the style engine interpolates between those.
  const named = Object.fromEntries(used.map((p) => [p, keys.filter((k) => k.values[p] !== undefined)])) as Record<Prop, Key[]>;
  const out = new Map<number, Key>();
  const keyAt = (t: number) => {
    let key = out.get(timeKey(t));
    if (!key) out.set(timeKey(t), (key = { t, ease: "hold", values: {} }));
    return key;
  };
  for (const k of keys) {
    const key = keyAt(k.t);
    key.values = { ...key.values, ...k.values };
  }
  for (const p of used) {
    const list = named[p];
    for (let i = 0; i + 1 < list.length; i++) {
      const [a, b] = [list[i]!, list[i + 1]!];
      if (a.ease === "hold" || JSON.stringify(a.values[p]) === JSON.stringify(b.values[p])) continue;
      // Slow changes (3 s or longer: drifting dust, a vehicle crossing) need half the samples.
      const rate = b.t - a.t >= 3 ? SAMPLE_RATE / 2 : SAMPLE_RATE;
      const first = Math.floor(a.t * rate + 1e-6) + 1;
      const grid: number[] = [];
      for (let n = first; n / rate < b.t - 1e-6; n++) grid.push(n / rate);
      const onGrid = Math.abs(a.t * SAMPLE_RATE - Math.round(a.t * SAMPLE_RATE)) < 1e-6 && Math.abs(b.t * SAMPLE_RATE - Math.round(b.t * SAMPLE_RATE)) < 1e-6;
      if (a.ease === "linear" && onGrid && used.length === 1) {
        keyAt(a.t).steps = Math.round((b.t - a.t) * SAMPLE_RATE);
        continue;
      }
      for (const t of grid) {
        const key = keyAt(t);
        (key.values as Record<Prop, unknown>)[p] = mix(p, a.values[p]!, b.values[p]!, progress(a.ease, a.part, (t - a.t) / (b.t - a.t)));
      }
    }
  }
  return [...out.values()].sort((a, b) => a.t - b.t);
}

/** The keyframes rule "fl-<name>" of `keys`, each at 100 · t / period percent (four decimals). */
function keyframesRule(name: string, period: number, keys: readonly Key[]): string {
  const frames = keys
    .map((k) => {
      // A stretch of a curve is written only as samples.
      if (k.part && k.ease !== "hold" && !k.steps) throw new Error(`${name}: a cut move is written only sampled`);
      const pct = ((100 * k.t) / period).toFixed(4);
      const easing = k.steps ? `steps(${k.steps})` : EASING_CSS[k.ease];
      return `${pct}%{${declarations(k.values)};animation-timing-function:${easing}}`;
    })
    .join("");
  return `@keyframes ${name}{${frames}}`;
}

const animationClass = (name: string, period: number) => `.${name}{animation:${name} ${seconds(period)} var(--d,0s) infinite both}`;

/**
 * The CSS of a track: the keyframes rule "fl-<name>" with each key at
 * 100 · t / period percent (four decimals), and the class of the same name
 * running it for its period, infinitely, filling both ways, delayed by
 * `--d` (a group with a phase delay sets it to minus that delay).
 */
export function trackCss(track: Track): string {
  const name = `fl-${track.name}`;
  return keyframesRule(name, track.period, trackKeys(track)) + animationClass(name, track.period);
}

/** The CSS of a track as the page runs it: its sampled keys (see `steppedKeys`). */
export function steppedTrackCss(track: Track): string {
  const name = `fl-${track.name}`;
  return keyframesRule(name, track.period, steppedKeys(track)) + animationClass(name, track.period);
}

/**
 * The pulse of the heading's dot: opacity 1 to 0.35 and back over 1.8 s,
 * ease-in-out, sampled five times a second on the picture's grid. The dot
 * stands in the panel's corner, far from every moving part, so an update that
 * changes it is painted as the box around the dot and the moving parts: half
 * again the area of the picture's own. At ten samples a second that cost a
 * fifth of the page's drawing; samples of its own, between the picture's,
 * would cost as much, since every update of the page's animations walks all
 * of them. Five a second still follows the curve.
 */
export const LIVE_CSS = (() => {
  const period = 1.8;
  const frames: string[] = [];
  for (let i = 0; i * 0.2 <= period + 1e-9; i++) {
    const t = i * 0.2;
    const u = t <= period / 2 ? t / (period / 2) : 2 - t / (period / 2);
    const op = 1 - 0.65 * bezier(0.42, 0, 0.58, 1, u);
    frames.push(`${((100 * t) / period).toFixed(4)}%{opacity:${fmtNum(Math.round(op * 1000) / 1000)};animation-timing-function:step-end}`);
  }
  return `@keyframes fl-live{${frames.join("")}}.fl-live{animation:fl-live ${seconds(period)} infinite}`;
})();

/** The style sheet of all tracks plus the heading's pulse. */
export function keyframesCss(tracks: readonly Track[]): string {
  return tracks.map(steppedTrackCss).join("\n") + "\n" + LIVE_CSS;
}
