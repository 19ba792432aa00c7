// The line's cycle and the registry of animation tracks
// that the scene's builders fill.
import type { Move, Track, Values } from "./keyframes";

/** One step of the line: transfer, then work. */
export const STEP = 6.3;
export const TRANSFER = 1.9;
export const WORK = 4.4;
/** The length of a work unit: a step's work is 2.2 units. */
export const UNIT = 2.0;
/**
 * Batches in the line at once, one step apart; a batch lives six steps. The
 * line draws them as six slots of one step each (slot s: step s of a batch's
 * life, see machines.ts), so that everything in it repeats every step.
 */
export const BATCHES = 6;
export const LIFE = BATCHES * STEP;

/** Step time of work time `w` (seconds after the transfer). */
export const wt = (w: number) => TRANSFER + w;
/** Batch time of work time `w` in step `s` (0 to 5) of a batch's life. */
export const bt = (s: number, w: number) => s * STEP + TRANSFER + w;
/** Batch time of the start of step `s`. */
export const st = (s: number) => s * STEP;

/** Collects the tracks that a scene names; a name stands for one track. */
export class Tracks {
  readonly all = new Map<string, Track>();

  /** Registers a track and returns its name for a node's `anim`. */
  add(name: string, period: number, moves: Move[], from?: Values): string {
    if (this.all.has(name)) throw new Error(`track ${name} defined twice`);
    this.all.set(name, from ? { name, period, moves, from } : { name, period, moves });
    return name;
  }
}
