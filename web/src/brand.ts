// The product mark: a brand-red rounded square holding a white isometric cube.
// One geometry serves the page's icon files (made at build time) and the
// mark drawn by the page, so the two cannot drift apart.

export const BRAND_RED = "#b32025";

/** Opacity of the cube's faces: the top is opaque, the sides are shaded. */
export const FACE_OPACITY = { top: 1, left: 0.5, right: 0.76 } as const;

export type Point = readonly [number, number];
export interface CubeFaces {
  top: Point[];
  left: Point[];
  right: Point[];
}

const COS30 = Math.cos(Math.PI / 6);

/**
 * The three visible faces of an isometric cube whose outline (a hexagon
 * standing on a corner) is `size` high and centred on (cx, cy).
 */
export function cubeFaces(cx: number, cy: number, size: number): CubeFaces {
  const r = size / 2;
  const dx = r * COS30;
  const top: Point = [cx, cy - r];
  const upperRight: Point = [cx + dx, cy - r / 2];
  const lowerRight: Point = [cx + dx, cy + r / 2];
  const bottom: Point = [cx, cy + r];
  const lowerLeft: Point = [cx - dx, cy + r / 2];
  const upperLeft: Point = [cx - dx, cy - r / 2];
  const centre: Point = [cx, cy];
  return {
    top: [top, upperRight, centre, upperLeft],
    left: [upperLeft, centre, bottom, lowerLeft],
    right: [centre, upperRight, lowerRight, bottom],
  };
}

const num = (v: number) => String(Math.round(v * 100) / 100);

export function pointsAttr(points: readonly Point[]): string {
  return points.map(([x, y]) => `${num(x)},${num(y)}`).join(" ");
}

/** The page icon "/brand-mark.svg": view box 32 × 32, corner radius 8, cube 18. */
export function brandMarkSvg(): string {
  const f = cubeFaces(16, 16, 18);
  return (
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">' +
    `<rect width="32" height="32" rx="8" fill="${BRAND_RED}"/>` +
    `<polygon points="${pointsAttr(f.top)}" fill="#fff"/>` +
    `<polygon points="${pointsAttr(f.left)}" fill="#fff" opacity="${FACE_OPACITY.left}"/>` +
    `<polygon points="${pointsAttr(f.right)}" fill="#fff" opacity="${FACE_OPACITY.right}"/>` +
    "</svg>\n"
  );
}
