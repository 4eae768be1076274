// The browser build in a real headless Chromium (Debian's), driven by playwright-core: the
// page loads, the game starts with a name given, the worm moves, F1 opens the help, a reload
// keeps the data directory. Exit code 0 when all holds, 1 with a line saying what did not.
//   node browser_test.mjs BUILD-DIR HELP.png
// HELP.png is the headless backend's picture of the same help window (tools/web.sh test
// makes it); the window's area must be the same, pixel for pixel.
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join } from 'node:path';
import { inflateSync } from 'node:zlib';

// The pixels of an 8-bit RGB PNG as a flat r,g,b array.
async function readPng(path) {
  const file = await readFile(path);
  let pos = 8, width = 0, height = 0;
  const idat = [];
  while (pos < file.length) {
    const length = file.readUInt32BE(pos), type = file.toString('latin1', pos + 4, pos + 8);
    const data = file.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') { width = data.readUInt32BE(0); height = data.readUInt32BE(4); }
    if (type === 'IDAT') idat.push(data);
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 3, out = new Uint8Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= 3 ? out[y * stride + x - 3] : 0, b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? out[(y - 1) * stride + x - 3] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      out[y * stride + x] = (v + predictor) & 255;
    }
  }
  return { width, height, pixels: out };
}

const dir = process.argv[2];
const helpPicture = process.argv[3] ? await readPng(process.argv[3]) : null;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer(async (req, res) => {
  try {
    const file = join(dir, req.url === '/' ? 'index.html' : req.url.split('?')[0]);
    const body = await readFile(file);
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    res.end(body);
  } catch { res.writeHead(404); res.end(); }
}).listen(0);
const url = `http://localhost:${server.address().port}/`;

const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
try {
  const page = await browser.newPage();
  page.on('pageerror', e => failures.push('page error: ' + e.message));
  await page.goto(url);
  await page.waitForFunction(() => !document.getElementById('start').disabled, null, { timeout: 30000 });
  await page.click('#start');
  await page.focus('#screen');
  // The colour of a canvas pixel as r,g,b.
  const pixel = (x, y) => page.evaluate(([x, y]) => Array.from(document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)).join(','), [x, y]);
  // The title, then the name entry (its dark grey key bar); the name is typed key by key.
  for (let i = 0; i < 400 && await pixel(15, 445) !== '85,85,85'; ++i) await page.waitForTimeout(100);
  await page.waitForTimeout(300);
  for (const key of ['W', 'e', 'b']) { await page.keyboard.press(key); await page.waitForTimeout(200); }
  await page.keyboard.press('Enter');
  for (let i = 0; i < 100 && await pixel(20, 400) !== '85,255,85'; ++i) await page.waitForTimeout(100);
  await page.waitForTimeout(1500);
  check(await pixel(20, 400) === '85,255,85', 'the panel is light green at (20,400): ' + await pixel(20, 400));
  const before = await page.evaluate(() => document.getElementById('screen').toDataURL());
  await page.waitForTimeout(400);
  const after = await page.evaluate(() => document.getElementById('screen').toDataURL());
  check(before !== after, 'the worm moves between two pictures');
  // Keys while the worm comes into being are flushed: F1 once the red bar under it is gone.
  for (let i = 0; i < 100 && await pixel(390, 395) === '255,85,85'; ++i) await page.waitForTimeout(100);
  await page.focus('#screen');
  await page.keyboard.press('F1');
  await page.waitForTimeout(500);
  if (process.env.SHOT) await page.locator('#screen').screenshot({ path: process.env.SHOT });
  check(await pixel(110, 100) === '0,0,170', 'F1 opens the blue help window: ' + await pixel(110, 100));
  if (helpPicture) {
    // The help window (100,90)-(520,300) as the headless backend drew it.
    const area = await page.evaluate(() => Array.from(document.getElementById('screen').getContext('2d').getImageData(100, 90, 421, 211).data));
    let differ = 0;
    for (let y = 0; y < 211; ++y)
      for (let x = 0; x < 421; ++x)
        for (let k = 0; k < 3; ++k)
          if (area[(y * 421 + x) * 4 + k] !== helpPicture.pixels[((90 + y) * 640 + 100 + x) * 3 + k]) { ++differ; break; }
    check(differ === 0, `the help window matches the headless picture (${differ} pixels differ)`);
  }
  // A game saved under a name is still in the list after a reload (the browser's storage).
  await page.keyboard.press('x');  // closes the help
  await page.waitForTimeout(300);
  for (const key of ['F2', 's', 's', 'Enter', 'w', 'e', 'b', 'Enter']) { await page.keyboard.press(key); await page.waitForTimeout(250); }
  await page.waitForTimeout(2500);  // the storage is written every two seconds
  await page.reload();
  await page.waitForFunction(() => !document.getElementById('start').disabled, null, { timeout: 30000 });
  await page.waitForTimeout(500);
  const kept = await page.evaluate(() => { try { return FS.readFile('/data/gesamt.spl', { encoding: 'utf8' }); } catch { return ''; } });
  check(kept === 'web\n', 'the saved game is still listed after a reload: ' + JSON.stringify(kept));
} finally {
  await browser.close();
  server.close();
}
if (failures.length) { console.log('browser test failed: ' + failures.join('; ')); process.exit(1); }
console.log('browser test passed');
