// The page's icons, drawn in the game's colours: an apple and the worm on the field's light
// cyan. icon-192.png and icon-512.png, and icon-maskable-512.png with everything inside the
// middle 80 % that a launcher's mask keeps; favicon.ico.
//   node web/icons.mjs DIR
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(size, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; header[9] = 2;  // 8-bit RGB
  const raw = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; ++y) rgb.copy(raw, y * (size * 3 + 1) + 1, y * size * 3, (y + 1) * size * 3);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

const cyan = [85, 255, 255], red = [255, 85, 85], green = [0, 170, 0], yellow = [255, 255, 85],
  brown = [170, 85, 0], lightGreen = [85, 255, 85], black = [0, 0, 0];
// The shapes in a unit square, the last drawn on top.
const disc = (cx, cy, r, colour) => ({ colour, inside: (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r });
const shapes = [
  { colour: brown, inside: (x, y) => Math.abs(x - 0.6) < 0.018 && y > 0.14 && y < 0.3 },  // the stem
  { colour: lightGreen, inside: (x, y) => ((x - 0.69) / 0.09) ** 2 + ((y - 0.2) / 0.04) ** 2 <= 1 },  // the leaf
  disc(0.6, 0.45, 0.21, red),
];
for (let i = 0; i < 6; ++i) {
  const x = 0.14 + i * 0.11, y = 0.8 - 0.05 * Math.sin(i * 1.1);
  shapes.push(disc(x, y, 0.068, green), disc(x, y, 0.02, yellow));
}
shapes.push(disc(0.73, 0.74, 0.085, green), disc(0.75, 0.72, 0.03, black));  // the head and its eye

function draw(size, keep) {
  const rgb = Buffer.alloc(size * size * 3);
  const n = 4;  // samples a side for smooth edges
  for (let py = 0; py < size; ++py)
    for (let px = 0; px < size; ++px) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < n; ++sy)
        for (let sx = 0; sx < n; ++sx) {
          // The drawing shrunk into the middle `keep` of the square.
          const x = ((px + (sx + 0.5) / n) / size - 0.5) / keep + 0.5, y = ((py + (sy + 0.5) / n) / size - 0.5) / keep + 0.5;
          let colour = cyan;
          for (const s of shapes) if (s.inside(x, y)) colour = s.colour;
          for (let k = 0; k < 3; ++k) sum[k] += colour[k];
        }
      for (let k = 0; k < 3; ++k) rgb[(py * size + px) * 3 + k] = Math.round(sum[k] / (n * n));
    }
  return png(size, rgb);
}

const dir = process.argv[2];
if (!dir) { console.error('usage: node web/icons.mjs DIR'); process.exit(2); }
writeFileSync(join(dir, 'icon-192.png'), draw(192, 1));
writeFileSync(join(dir, 'icon-512.png'), draw(512, 1));
writeFileSync(join(dir, 'icon-maskable-512.png'), draw(512, 0.8));
// favicon.ico for browsers that ask for it by that name: one 32x32 PNG inside.
const small = draw(32, 1), ico = Buffer.alloc(22);
ico.writeUInt16LE(1, 2); ico.writeUInt16LE(1, 4);  // an icon, one image
ico[6] = 32; ico[7] = 32; ico.writeUInt16LE(1, 10); ico.writeUInt16LE(32, 12);
ico.writeUInt32LE(small.length, 14); ico.writeUInt32LE(22, 18);
writeFileSync(join(dir, 'favicon.ico'), Buffer.concat([ico, small]));
