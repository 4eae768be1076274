// Figures of the browser build in headless Chromium (found on PATH), for docs/performance.md:
// the time from opening the page to a usable start button, and the CPU of the page while the
// worm runs (every process of the browser, from /proc, split into renderer, GPU process and
// the rest), with the frames the page drew meanwhile. Several build folders are measured in
// turns (runs interleaved), so a before and an after meet the same machine.
// With --silent the sound is switched off in the game's menu before the worm runs.
//   node web/test/measure.mjs [--runs N] [--seconds S] [--silent] BUILD-DIR [BUILD-DIR ...]
import { chromium } from 'playwright-core';
import { readFileSync, readdirSync } from 'node:fs';
import { delimiter, join, resolve } from 'node:path';
import { serve } from '../serve.mjs';

const args = process.argv.slice(2);
let runs = 3, seconds = 6, silent = false;
const dirs = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else if (args[i] === '--seconds') seconds = Number(args[++i]);
  else if (args[i] === '--silent') silent = true;
  else dirs.push(resolve(args[i]));
}
if (!dirs.length || !(runs > 0) || !(seconds > 0)) {
  console.error('usage: node measure.mjs [--runs N] [--seconds S] [--silent] BUILD-DIR [BUILD-DIR ...]');
  process.exit(2);
}
const executablePath = (process.env.PATH || '').split(delimiter).map(d => join(d, 'chromium'))
  .find(f => { try { readFileSync(f, { flag: 'r' }); return true; } catch { return false; } });
if (!executablePath) { console.error('measure: no chromium on PATH'); process.exit(2); }
const tick = 100;  // clock ticks a second in /proc/PID/stat (USER_HZ)

// CPU ticks of every process below `root` (not itself), by kind.
function cpuTicks(root) {
  const procs = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmd = readFileSync(`/proc/${name}/cmdline`, 'utf8');
      const type = (/--type=([a-z-]+)/.exec(cmd) || [, 'browser'])[1] + ((/--utility-sub-type=([a-zA-Z.]+)/.exec(cmd) || [, ''])[1] ? ':' + /--utility-sub-type=([a-zA-Z.]+)/.exec(cmd)[1] : '');
      procs.set(Number(name), { ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), type });
    } catch { /* gone meanwhile */ }
  }
  const inTree = pid => { for (let p = pid, n = 0; p > 1 && n < 50; p = procs.get(p)?.ppid ?? 0, ++n) if (p === root) return true; return false; };
  const out = { renderer: 0, 'gpu-process': 0, other: 0 };
  for (const [pid, p] of procs) if (pid !== root && inTree(pid)) {
    out[p.type in out ? p.type : 'other'] += p.ticks;
    if (!(p.type in out)) out['~' + p.type] = (out['~' + p.type] || 0) + p.ticks;
  }
  return out;
}

async function measure(browser, url) {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    window.figures = { frames: 0, timeouts: 0 };
    const setTimeoutBefore = window.setTimeout;
    window.setTimeout = function () { ++figures.timeouts; return setTimeoutBefore.apply(this, arguments); };
    // A frame: the canvas drawing of one present (one or more bands in one task).
    let drawing = false;
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function () {
      if (!drawing) { drawing = true; ++figures.frames; queueMicrotask(() => { drawing = false; }); }
      return put.apply(this, arguments);
    };
  });
  const page = await context.newPage();
  await page.goto(url + '#--name&Tester');
  // The start: from the page's first moment to a usable start button (looked at every 5 ms).
  await page.waitForFunction(() => { const b = document.getElementById('start'); return b && !b.disabled; }, null, { timeout: 30000, polling: 5 });
  const ready = await page.evaluate(() => performance.now());
  await page.click('#start');
  // Until the worm runs: the panel is there and the red bar under the new worm is gone.
  const at = (x, y) => page.evaluate(([x, y]) => Array.from(document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)).join(), [x, y]);
  for (let i = 0; i < 300 && await at(20, 400) !== '85,255,85'; ++i) await page.waitForTimeout(100);
  for (let i = 0; i < 100 && await at(390, 395) === '255,85,85'; ++i) await page.waitForTimeout(100);
  // --silent: the sound off first (the menu: F2, DIVERSES, TON, SPIELABLAUF, ZURÜCK ZUM
  // SPIEL), so the worm runs without its step noise and the speaker is silent throughout.
  if (silent) for (const key of ['F2', 'd', 'Enter', 's', 'Enter']) { await page.keyboard.press(key); await page.waitForTimeout(400); }
  // Down a little, then left along the free lower part of the first picture: a straight run.
  await page.keyboard.press('ArrowDown');
  await page.waitForTimeout(600);
  await page.keyboard.press('ArrowLeft');
  await page.waitForTimeout(300);
  const root = process.pid;  // chromium runs below this script
  const frames0 = await page.evaluate(() => figures.frames);
  const timeouts0 = await page.evaluate(() => figures.timeouts);
  const before = cpuTicks(root), t0 = Date.now();
  await new Promise(r => setTimeout(r, seconds * 1000));
  const after = cpuTicks(root), wall = (Date.now() - t0) / 1000;
  const frames = (await page.evaluate(() => figures.frames)) - frames0;
  const wakes = (await page.evaluate(() => figures.timeouts)) - timeouts0;
  await context.close();
  const pct = k => ((after[k] || 0) - (before[k] || 0)) / tick / wall * 100;
  if (process.env.MEASURE_DETAIL) console.log(`timers ${(wakes / wall).toFixed(1)}/s; ` + Object.keys(after).filter(k => k[0] === '~').map(k => `${k.slice(1)} ${pct(k).toFixed(1)} %`).join(', '));
  return { ready, renderer: pct('renderer'), gpu: pct('gpu-process'), other: pct('other'),
    total: pct('renderer') + pct('gpu-process') + pct('other'), fps: frames / wall };
}

const servers = await Promise.all(dirs.map(d => serve(d)));
const browser = await chromium.launch({
  executablePath, headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});
const results = dirs.map(() => []);
try {
  for (let r = 0; r < runs; ++r)
    for (let i = 0; i < dirs.length; ++i) results[i].push(await measure(browser, servers[i].url));
} finally {
  await browser.close();
  for (const s of servers) await s.close();
}
const median = xs => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
for (let i = 0; i < dirs.length; ++i) {
  const m = k => median(results[i].map(x => x[k]));
  console.log(`${dirs[i]}: start button ready ${m('ready').toFixed(0)} ms after opening; while the worm runs ` +
    `(${seconds} s, median of ${runs}): ${m('total').toFixed(1)} % of a core (renderer ${m('renderer').toFixed(1)} %, ` +
    `GPU process ${m('gpu').toFixed(1)} %, browser and the rest ${m('other').toFixed(1)} %), ${m('fps').toFixed(1)} frames drawn a second`);
}
