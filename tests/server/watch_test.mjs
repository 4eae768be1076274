// Watching from the server's page, in a real headless Chromium driven by playwright-core: the
// server (its own port on loopback, its own SQLite) serves the page and the browser build;
// a game submitted to it is on the page without JavaScript (the "ansehen" link then fetches
// the recording), and with JavaScript "ansehen" opens /play/ playing that recording.
//   node tests/server/watch_test.mjs BUILD-WEB-DIR NELAVI-SERVER NELAVI [SHOT.png]
// Exit code 0 when all holds; 1 with one line per fault.
import { createRequire } from 'node:module';
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '../../web/test/package.json'));
const { chromium } = require('playwright-core');
const [webDir, serverBin, gameBin, shot] = process.argv.slice(2);
if (!gameBin) { console.error('usage: node watch_test.mjs BUILD-WEB-DIR NELAVI-SERVER NELAVI [SHOT.png]'); process.exit(2); }

const faults = [];
const check = (ok, what) => { if (!ok) faults.push(what); };
const work = await mkdtemp(join(tmpdir(), 'nelavi-watch-'));
const server = spawn(resolve(serverBin), ['--listen', '127.0.0.1:0', '--port-file', join(work, 'port'), '--database',
  'sqlite:' + join(work, 'r.db'), '--game', resolve(gameBin), '--web', resolve(webDir), '--work-dir', work],
  { stdio: ['ignore', 'pipe', 'inherit'] });
server.stdout.resume();
let browser;
try {
  let port = '';
  for (let i = 0; i < 200 && !port; ++i) {
    await new Promise(r => setTimeout(r, 25));
    port = (await readFile(join(work, 'port'), 'utf8').catch(() => '')).trim();
  }
  if (!port) throw new Error('the server did not come up');
  const base = `http://127.0.0.1:${port}`;
  const recording = await readFile(join(here, '../fixtures/recordings/full-game.rec'));
  const posted = await fetch(base + '/api/v1/results', { method: 'POST', body: recording });
  const entry = await posted.json();
  check(posted.status === 201 && entry.points === 2554, `the submission: ${posted.status} ${JSON.stringify(entry)}`);

  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--autoplay-policy=no-user-gesture-required'] });
  // Without JavaScript: the list is there, "ansehen" leads to the recording itself.
  const plain = await browser.newContext({ javaScriptEnabled: false });
  const page0 = await plain.newPage();
  await page0.goto(base + '/');
  const cells = await page0.locator('table').first().locator('td').allTextContents();
  check(cells.includes('Tester') && cells.includes('2554') && cells.includes('15.6.1991'), `the page's first list: ${cells.join('|')}`);
  const href = await page0.locator('a.watch').first().getAttribute('href');
  check(href === `/api/v1/results/${entry.id}/recording`, `the link without JavaScript: ${href}`);
  const fetched = await (await fetch(base + href)).arrayBuffer();
  check(Buffer.from(fetched).equals(recording), 'the link gives the recording as it was sent');
  await plain.close();

  // With JavaScript: "ansehen" plays it in the browser build under /play/.
  const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
  const page = await context.newPage();
  await page.goto(base + '/');
  await page.locator('a.watch').first().click();
  await page.waitForURL(/\/play\/#dropped/, { timeout: 15000 });
  // The page starts the game at the player's click (the browser lets sound begin only so).
  await page.waitForFunction(() => { const b = document.getElementById('start'); return b && !b.disabled; }, null, { timeout: 30000 });
  await page.click('#start');
  let state = null;
  for (let i = 0; i < 600; ++i) {
    state = await page.evaluate(() => (typeof Module !== 'undefined' && Module._nelavi_state
      ? JSON.parse(Module.UTF8ToString(Module._nelavi_state())) : null)).catch(() => null);
    if (state && state.playerName && state.playerName.includes('Tester') && state.score > 0) break;
    await page.waitForTimeout(100);
  }
  check(state && (state.playerName || "").includes("Tester"), `the recording plays in /play/: ${JSON.stringify(state && { name: state.playerName, score: state.score, level: state.level })}`);
  check(state && state.score > 0, `the played game scores: ${state && state.score}`);
  if (shot) await page.screenshot({ path: shot });
} catch (e) {
  faults.push(String(e && e.message || e));
} finally {
  if (browser) await browser.close();
  server.kill('SIGTERM');
  await new Promise(r => server.once('exit', r));
  await rm(work, { recursive: true, force: true });
}
for (const f of faults) console.log('watch: ' + f);
console.log(faults.length ? `watch: ${faults.length} fault(s)` : 'watch: the page lists the game and "ansehen" plays it');
process.exit(faults.length ? 1 : 0);
