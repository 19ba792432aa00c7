// The light layer: lamp cones, haze, light shafts through the windows and
// floating dust.
import { proj, type P3 } from "./geom";
import { shaftFloor } from "./floor";
import { move } from "./keyframes";
import { HALL, LAMP_Z, LAMPS, WALL_Y, WINDOW, WINDOWS } from "./layout";
import { group, type SceneNode } from "./nodes";
import { cylinder, disc, ellipsoid, hull3, line, url } from "./shapes";
import type { Tracks } from "./timeline";

/** Periods of the 18 dust motes: 7 s to 12.2 s. */
export const MOTE_PERIODS = Array.from({ length: 18 }, (_, i) => Math.round((7 + (5.2 * i) / 17) * 10) / 10);

function lamps(): SceneNode[] {
  const out: SceneNode[] = [];
  LAMPS.forEach(([x, y], i) => {
    // The desk's lamp hangs low over it.
    const z = i === LAMPS.length - 1 ? LAMP_Z - 200 : LAMP_Z;
    const rim: P3[] = [];
    const pool: P3[] = [];
    for (let k = 0; k < 32; k++) {
      const th = (2 * Math.PI * k) / 32;
      rim.push([x + 36 * Math.cos(th), y + 36 * Math.sin(th), z]);
      pool.push([x + 250 * Math.cos(th), y + 250 * Math.sin(th), 0]);
    }
    out.push({ k: "p", pts: hull3([...rim, ...pool]), fill: url(`cone${i}`) });
    out.push(line([x, y, HALL.height], [x, y, z + 26], "#0c0c0c", 2));
    out.push(disc([x, y, z], "z", 80, "#ffcf94", 32, { op: 0.3, filter: url("glow") }));
    out.push(cylinder([x, y, z], "z", 26, [40, 10], url("m-dark-f"), 32));
    out.push(ellipsoid([x, y, z - 1], [30, 30, 5], url(`bulb${i}`)));
  });
  return out;
}

function shafts(): SceneNode[] {
  const { w, z0, z1 } = WINDOW;
  return WINDOWS.map((cx, i) => {
    const win: P3[] = [[cx - w / 2, WALL_Y, z0], [cx + w / 2, WALL_Y, z0], [cx + w / 2, WALL_Y, z1], [cx - w / 2, WALL_Y, z1]];
    return { k: "p", pts: hull3([...win, ...shaftFloor(cx)]), fill: url(`shaft${i}`) };
  });
}

function haze(): SceneNode[] {
  return [
    disc([700, 0, 220], "z", 900, url("haze0"), 32),
    disc([1800, 100, 240], "z", 700, url("haze1"), 32),
    disc([-300, 200, 260], "z", 600, url("haze2"), 32),
  ];
}

function motes(T: Tracks): SceneNode[] {
  const out: SceneNode[] = [];
  MOTE_PERIODS.forEach((period, i) => {
    const cx = WINDOWS[i % WINDOWS.length]!;
    const f = ((i * 37) % 17) / 17;
    const z = 90 + ((i * 53) % 29) * 11;
    const p: P3 = [cx - 60 + f * 120 - z * 0.3, WALL_Y + 60 + (460 - z) * 0.9 * f + 40, z];
    const dx = 14 + (i % 5) * 6;
    const dz = 10 + (i % 4) * 5;
    const name = T.add(
      `mote${i}`,
      period,
      [
        move(0, period * 0.5, { at: [dx, dx * 0.6, dz], op: 0.2 + (i % 3) * 0.15 }),
        move(period * 0.5, period, { at: [0, 0, 0], op: 0.9 }),
      ],
      { op: 0.9 },
    );
    out.push(group([{ k: "u", id: "sym-mote", at: proj(p) }], { anim: name }));
  });
  return out;
}

export function lightLayer(T: Tracks): SceneNode[] {
  return [group([...haze(), ...shafts()], { clip: "clip-hall" }), ...lamps(), ...motes(T)];
}

