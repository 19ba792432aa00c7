// Rasterises the product mark into the 512 × 512 RGBA PNG "/app-icon.png".
// The mark is a rounded square and three convex polygons, so a small
// supersampling rasteriser is enough and the build needs no image library.
import { deflateSync } from "node:zlib";
import { BRAND_RED, FACE_OPACITY, cubeFaces, type Point } from "../src/brand";

const UNITS = 32; // the mark's view box

function insideRoundedSquare(x: number, y: number, radius: number): boolean {
  if (x < 0 || y < 0 || x > UNITS || y > UNITS) return false;
  const cx = Math.min(Math.max(x, radius), UNITS - radius);
  const cy = Math.min(Math.max(y, radius), UNITS - radius);
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius;
}

function insideConvex(x: number, y: number, poly: readonly Point[]): boolean {
  let sign = 0;
  for (let i = 0; i < poly.length; i++) {
    const [ax, ay] = poly[i]!;
    const [bx, by] = poly[(i + 1) % poly.length]!;
    const cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    if (cross === 0) continue;
    const s = Math.sign(cross);
    if (sign === 0) sign = s;
    else if (s !== sign) return false;
  }
  return true;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Uint8Array): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Uint8Array): Buffer {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  Buffer.from(data).copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

/** Encodes straight (not premultiplied) RGBA pixels as a PNG file. */
export function encodePng(width: number, height: number, rgba: Uint8Array): Buffer {
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    rows[y * (width * 4 + 1)] = 0; // filter: none
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(rows, y * (width * 4 + 1) + 1);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // colour type RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows, { level: 9 })),
    chunk("IEND", new Uint8Array()),
  ]);
}

/** The product mark as a size × size RGBA PNG. */
export function brandMarkPng(size = 512, samples = 4): Buffer {
  const faces = cubeFaces(16, 16, 18);
  const red = [1, 3, 5].map((i) => parseInt(BRAND_RED.slice(i, i + 2), 16)) as [number, number, number];
  const layers: Array<[readonly Point[], number]> = [
    [faces.top, FACE_OPACITY.top],
    [faces.left, FACE_OPACITY.left],
    [faces.right, FACE_OPACITY.right],
  ];
  const rgba = new Uint8Array(size * size * 4);
  const scale = UNITS / size;
  const n = samples * samples;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      // Premultiplied sums over the sub-samples.
      let r = 0, g = 0, b = 0, a = 0;
      for (let sy = 0; sy < samples; sy++) {
        for (let sx = 0; sx < samples; sx++) {
          const x = (px + (sx + 0.5) / samples) * scale;
          const y = (py + (sy + 0.5) / samples) * scale;
          if (!insideRoundedSquare(x, y, 8)) continue;
          let cr = red[0], cg = red[1], cb = red[2];
          for (const [poly, opacity] of layers) {
            if (!insideConvex(x, y, poly)) continue;
            cr += (255 - cr) * opacity;
            cg += (255 - cg) * opacity;
            cb += (255 - cb) * opacity;
          }
          r += cr; g += cg; b += cb; a += 1;
        }
      }
      const o = (py * size + px) * 4;
      if (a > 0) {
        rgba[o] = Math.round(r / a);
        rgba[o + 1] = Math.round(g / a);
        rgba[o + 2] = Math.round(b / a);
        rgba[o + 3] = Math.round((255 * a) / n);
      }
    }
  }
  return encodePng(size, size, rgba);
}
