// The browser build in a real headless Chromium (Debian's), driven by playwright-core: the
// page loads, the game starts with a name given, the worm moves, F1 opens the help, a reload
// keeps the data directory. Exit code 0 when all holds, 1 with a line saying what did not.
//   node browser_test.mjs BUILD-DIR
import { chromium } from 'playwright-core';
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join } from 'node:path';

const dir = process.argv[2];
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = createServer(async (req, res) => {
  try {
    const file = join(dir, req.url === '/' ? 'index.html' : req.url.split('?')[0]);
    const body = await readFile(file);
    res.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
    res.end(body);
  } catch { res.writeHead(404); res.end(); }
}).listen(0);
const url = `http://localhost:${server.address().port}/#--name&Web`;

const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'] });
try {
  const page = await browser.newPage();
  page.on('pageerror', e => failures.push('page error: ' + e.message));
  await page.goto(url);
  await page.waitForFunction(() => !document.getElementById('start').disabled, null, { timeout: 30000 });
  await page.click('#start');
  // The colour of a canvas pixel as r,g,b.
  const pixel = (x, y) => page.evaluate(([x, y]) => Array.from(document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)).join(','), [x, y]);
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
  // A file written now is still there after a reload (the browser's storage).
  await page.evaluate(() => { FS.writeFile('/data/probe.txt', 'kept'); return new Promise(r => FS.syncfs(false, r)); });
  await page.reload();
  await page.waitForFunction(() => !document.getElementById('start').disabled, null, { timeout: 30000 });
  const kept = await page.evaluate(() => { try { return FS.readFile('/data/probe.txt', { encoding: 'utf8' }); } catch { return ''; } });
  check(kept === 'kept', 'the data directory survives a reload');
} finally {
  await browser.close();
  server.close();
}
if (failures.length) { console.log('browser test failed: ' + failures.join('; ')); process.exit(1); }
console.log('browser test passed');
