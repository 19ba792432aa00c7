// Where things stand in the workshop (scene units; x along the line, y
// towards the viewer, z up). Only the stations' places along the line are
// fixed; everything else is placed to make a readable picture.
import { STATIONS } from "./stations";

/** The hall: the floor slab and the two back walls' inner faces. */
export const HALL = { x0: -760, x1: 2380, y0: -290, y1: 470, slab: -130, wall: 30, height: 540 } as const;
/** Inner faces of the walls. */
export const WALL_X = HALL.x0 + HALL.wall;
export const WALL_Y = HALL.y0 + HALL.wall;

/** The board of a batch: 360 × 170 × 14, cut into three parts of 120. */
export const BOARD = { sx: 360, sy: 170, sz: 14, part: 120 } as const;
/** Height of the conveyor's rollers (the boards' underside). */
export const CZ = 60;
/** Top of a board on the conveyor. */
export const TOPZ = CZ + BOARD.sz;
/** Sideways gap each outer part gets after the saw. */
export const SPREAD = 14;
/** The conveyor. */
export const CONVEYOR = { x0: -300, x1: 2310, y0: -105, y1: 105 } as const;
/** How far the stacker's lifter carries the parts towards the viewer. */
export const STACK_DY = 200;

export const X = {
  stock: STATIONS[0]!.x,
  saw: STATIONS[1]!.x,
  edge: STATIONS[2]!.x,
  drill: STATIONS[3]!.x,
  stacker: STATIONS[4]!.x,
};

/** Floor labels: baseline along y = LABEL_Y, starting LABEL_DX after a station's outline edge. */
export const LABEL_Y = 322;
export const LABEL_DX = 40;
/** Station outlines, along y. */
export const OUTLINE_Y0 = -200;

/** The design desk in front of the stock, and its label. */
export const DESK_POS = { x: -250, y: 348, sx: 250, sy: 62 } as const;
export const DESK_LABEL = { x: -700, y: 452 } as const;

/** Lanes of the front aisle. */
export const WALK_Y = 380;
export const FORK_Y = 402;

/** Columns along the back wall and the windows between them. */
export const COLUMNS = [-500, 20, 540, 1060, 1580, 2100];
export const WINDOWS = [-240, 280, 800, 1320, 1840];
export const WINDOW = { w: 300, z0: 250, z1: 460 } as const;
/** Windows in the side wall (centres along y). */
export const SIDE_WINDOWS = [-90, 230];

/** Lamps: over each station, and one over the desk. */
export const LAMPS: readonly (readonly [number, number])[] = [...STATIONS.map((s) => [s.x, 0] as const), [DESK_POS.x + 140, DESK_POS.y + 40]];
export const LAMP_Z = 470;
/** Direction of the night light through the windows (per unit of fall). */
export const SHAFT_DIR = [-0.3, 1.25, -1] as const;
