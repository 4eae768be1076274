// The browser build in a real headless Chromium (found on PATH, never downloaded), driven by
// playwright-core, as a player meets it: the page loads and plays, keys reach the game wherever
// the focus is, a save survives a reload at once, a load failure says what happened, the
// picture is sharp at every pixel ratio and fits a small window, the worm keeps its pace, a
// hidden tab pauses, the sound comes back after the audio is interrupted; served by the shared
// best list's server (NELAVI_SERVER and NELAVI_GAME name its program and the game's), the page
// enters a result there and the server's page watches it.
//   node browser_test.mjs BUILD-DIR [HELP.png] [CASE-NAME-PART ...]
// HELP.png is the headless backend's picture of the help window (tools/web.sh test makes it);
// the canvas must show the same window pixel for pixel. Each case runs in a fresh browser
// context (its own storage). Exit code 0 when all holds; 1 with one line per failed case.
import { chromium } from 'playwright-core';
import { access, cp, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { constants } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { serve } from '../serve.mjs';

// The pixels of an 8-bit RGB or RGBA PNG as a flat r,g,b array.
function readPng(file) {
  let pos = 8, width = 0, height = 0, channels = 3;
  const idat = [];
  while (pos < file.length) {
    const length = file.readUInt32BE(pos), type = file.toString('latin1', pos + 4, pos + 8);
    const data = file.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') { width = data.readUInt32BE(0); height = data.readUInt32BE(4); channels = data[9] === 6 ? 4 : 3; }
    if (type === 'IDAT') idat.push(data);
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels, full = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; ++x) {
      const v = raw[y * (stride + 1) + 1 + x];
      const a = x >= channels ? full[y * stride + x - channels] : 0, b = y > 0 ? full[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? full[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      full[y * stride + x] = (v + predictor) & 255;
    }
  }
  const pixels = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; ++i) for (let k = 0; k < 3; ++k) pixels[i * 3 + k] = full[i * channels + k];
  return { width, height, pixels };
}

function onPath(names) {
  for (const dir of (process.env.PATH || '').split(delimiter))
    for (const name of names) {
      const file = join(dir, name);
      try { readFileSync(file, { flag: 'r' }); return file; } catch { /* not here */ }
    }
  return null;
}

const [dirArg, helpArg, ...only] = process.argv.slice(2);
if (!dirArg) { console.error('usage: node browser_test.mjs BUILD-DIR [HELP.png] [CASE ...]'); process.exit(2); }
const dir = resolve(dirArg);
try { await access(join(dir, 'nelavi.wasm'), constants.R_OK); } catch {
  console.error(`browser test: no nelavi.wasm in ${dir} (build with tools/web.sh)`); process.exit(2);
}
const helpPicture = helpArg && helpArg !== '-' ? readPng(readFileSync(helpArg)) : null;
const executablePath = onPath(['chromium', 'chromium-browser']);
if (!executablePath) { console.error('browser test: no chromium on PATH (tools/install-deps.sh --web installs it)'); process.exit(2); }

const work = await mkdtemp(join(tmpdir(), 'nelavi-browser-'));
const main = await serve(dir);
const browserArgs = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'];
const browser = await chromium.launch({ executablePath, headless: true, args: browserArgs });

// ---- helpers on a page ----
const started = page => page.waitForFunction(() => { const b = document.getElementById('start'); return b && !b.disabled; }, null, { timeout: 30000 });
async function startGame(page, hash = '') {
  await page.goto(main.url + hash);
  await started(page);
  await page.click('#start');
}
// The colour of a canvas pixel as r,g,b.
const pixel = (page, x, y) => page.evaluate(([x, y]) =>
  Array.from(document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data.slice(0, 3)).join(','), [x, y]);
async function waitPixel(page, x, y, colour, tenths = 200, same = true) {
  for (let i = 0; i < tenths; ++i) {
    if ((await pixel(page, x, y) === colour) === same) return true;
    await page.waitForTimeout(100);
  }
  return false;
}
// The game's own state (the JSON the automation's `state` command writes).
const gameState = page => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._nelavi_state())));
// Until the worm runs: the light green panel is there and the red bar under the new worm is gone.
async function untilPlaying(page, check) {
  check(await waitPixel(page, 20, 400, '85,255,85'), 'the game screen (light green panel at 20,400) comes');
  await waitPixel(page, 390, 395, '255,85,85', 100, false);
  await page.waitForTimeout(300);
}
// The new worm runs right towards the border: down a little, then left along the free lower
// part of the first picture, some 50 steps.
async function keepAlive(page) {
  await page.keyboard.press('ArrowDown');
  await page.waitForTimeout(600);
  await page.keyboard.press('ArrowLeft');
}
const noteText = page => page.evaluate(() => document.getElementById('note').textContent.trim());
// What a player must never read: the words of a JavaScript exception.
const technical = /error|exception|undefined|null|\bat\b|wasm:|abort|typeerror|referenceerror/i;
async function hide(page, hidden) {
  await page.evaluate(hidden => {
    Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
    Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

// ---- the cases ----
const cases = [];
const test = (name, options, body) => cases.push({ name, options, body });

test('plays: title, name entry, help as headless, a save kept by a reload 100 ms later', {}, async (page, check) => {
  const compressed = new Set();
  page.on('response', r => { if (r.headers()['content-encoding'] === 'gzip') compressed.add(new URL(r.url()).pathname); });
  await startGame(page);
  // The title, then the name entry (its dark grey key bar); Ctrl and Alt letters are not typed.
  check(await waitPixel(page, 15, 445, '85,85,85', 400), 'the name entry comes after the title');
  await page.waitForTimeout(300);
  for (const key of ['W', 'Control+f', 'e', 'Alt+x', 'b']) { await page.keyboard.press(key); await page.waitForTimeout(200); }
  await page.keyboard.press('Enter');
  await untilPlaying(page, check);
  const state = await gameState(page);
  check(state.playerName.trim() === 'Web', 'the name typed with Ctrl+F and Alt+X among it is "Web": ' + JSON.stringify(state.playerName));
  await page.keyboard.press('F1');
  await page.waitForTimeout(500);
  check(await pixel(page, 110, 100) === '0,0,170', 'F1 opens the blue help window: ' + await pixel(page, 110, 100));
  if (helpPicture) {
    const area = await page.evaluate(() => Array.from(document.getElementById('screen').getContext('2d').getImageData(100, 90, 421, 211).data));
    let differ = 0;
    for (let y = 0; y < 211; ++y)
      for (let x = 0; x < 421; ++x)
        for (let k = 0; k < 3; ++k)
          if (area[(y * 421 + x) * 4 + k] !== helpPicture.pixels[((90 + y) * 640 + 100 + x) * 3 + k]) { ++differ; break; }
    check(differ === 0, `the help window matches the headless picture (${differ} pixels differ)`);
  }
  await page.keyboard.press('x');
  await page.waitForTimeout(300);
  for (const key of ['F2', 's', 's', 'Enter', 'w', 'e', 'b']) { await page.keyboard.press(key); await page.waitForTimeout(250); }
  await page.keyboard.press('Enter');
  await page.waitForTimeout(100);
  await page.reload();
  await started(page);
  const kept = await page.evaluate(() => { try { return FS.readFile('/data/gesamt.spl', { encoding: 'utf8' }); } catch { return ''; } });
  check(kept === 'web\n', 'the game saved 100 ms before a reload is listed after it: ' + JSON.stringify(kept));
  for (const file of ['/nelavi.wasm', '/nelavi.js']) check(compressed.has(file), `${file} is served gzip-compressed`);
  check(main.address === '127.0.0.1', `the server listens on 127.0.0.1 only: ${main.address}`);
});

test('starts without IndexedDB and says so in German, once', {
  init: () => Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }),
}, async (page, check) => {
  await page.goto(main.url + '#--name&Web');
  const ready = await started(page).then(() => true, () => false);
  check(ready, 'the start button becomes usable without IndexedDB');
  if (!ready) return;
  await page.click('#start');
  await untilPlaying(page, check);
  const note = await noteText(page);
  check(/nicht/.test(note) && /(Bestenliste|Spiele)/.test(note), 'the page says in German that results are not kept: ' + JSON.stringify(note));
  check(!technical.test(note), 'the storage note shows no exception text: ' + JSON.stringify(note));
});

test('keys reach the game after a click on the background and in fullscreen; F11; browser keys stay the browser\'s', {
  init: () => {
    window.keyLog = [];
    window.addEventListener('keydown', e => keyLog.push([e.key, e.ctrlKey || e.altKey, e.defaultPrevented]));
  },
}, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  const helpOpensAndCloses = async what => {
    await page.keyboard.press('F1');
    check(await waitPixel(page, 110, 100, '0,0,170', 20), `F1 opens the help ${what}`);
    await page.keyboard.press('x');
    await waitPixel(page, 110, 100, '0,0,170', 20, false);
  };
  await page.mouse.click(3, 3);  // the page's background, outside the picture
  await helpOpensAndCloses('after a click on the page background');
  await page.click('#full');
  await page.waitForTimeout(400);
  check(await page.evaluate(() => !!document.fullscreenElement), '"Vollbild" enters fullscreen');
  await helpOpensAndCloses('in fullscreen after the click on "Vollbild"');
  await page.keyboard.press('F11');
  await page.waitForTimeout(400);
  check(await page.evaluate(() => !document.fullscreenElement), 'F11 leaves fullscreen');
  await helpOpensAndCloses('after leaving fullscreen');
  await page.keyboard.press('F11');
  await page.waitForTimeout(400);
  check(await page.evaluate(() => !!document.fullscreenElement), 'F11 enters fullscreen');
  await page.evaluate(() => { keyLog.length = 0; });
  for (const key of ['Control+f', 'Control+Equal', 'Control+Minus', 'Alt+ArrowLeft', 'ArrowUp', 'Tab', 'Backspace', 'F3', 'a'])
    await page.keyboard.press(key);
  const log = await page.evaluate(() => keyLog);
  const wrong = log.filter(([key, modified, prevented]) => !['Control', 'Alt'].includes(key) && modified === prevented);
  check(log.length >= 9 && wrong.length === 0, 'game keys are kept from the browser, Ctrl and Alt combinations are not: ' + JSON.stringify(wrong));
});

// The page's pause and loudness keys: an element over the canvas says so, the canvas itself
// keeps the game's picture alone, and while paused the game stands and takes no key.
test('Pause and F9 stand the game with an overlay over the picture; F7 shows the loudness for two seconds', {}, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  await keepAlive(page);
  const overlay = () => page.evaluate(() => { const o = document.getElementById('overlay'); return o.hidden ? '' : o.textContent; });
  const canvasPicture = () => page.evaluate(() => Array.from(document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data).join(','));
  const head = async () => { const s = await gameState(page); return `${s.headX},${s.headY}`; };
  for (const key of ['F9', 'Pause']) {
    await page.keyboard.press(key);
    await page.waitForTimeout(300);
    check(/^Pause/.test(await overlay()), `${key} shows the pause over the picture: ${JSON.stringify(await overlay())}`);
    const before = await head(), picture = await canvasPicture();
    await page.keyboard.press('ArrowUp');  // no key enters while paused
    await page.waitForTimeout(1000);
    check(await head() === before, `after ${key} the worm stands: ${before} then ${await head()}`);
    check(await canvasPicture() === picture, `after ${key} the canvas holds the game's picture, unchanged and without the overlay`);
    await page.keyboard.press(key);
    await page.waitForTimeout(300);
    check(await overlay() === '', `a second ${key} takes the overlay away: ${JSON.stringify(await overlay())}`);
    check(await head() !== before || (await page.waitForTimeout(500), await head()) !== before, `after a second ${key} the worm runs on`);
    await keepAlive(page);
  }
  await page.keyboard.press('F7');
  await page.waitForTimeout(200);
  check(await overlay() === 'Lautstärke 90 %', `F7 shows the loudness: ${JSON.stringify(await overlay())}`);
  await page.waitForTimeout(2500);
  check(await overlay() === '', `2.7 s after F7 the overlay is gone: ${JSON.stringify(await overlay())}`);
});

// Load failures: each says in one German sentence what happened and what to do.
// A player is never told to build or serve anything, except who opened the page as a file.
const failures = [
  { what: 'without nelavi.wasm', prepare: async d => rm(join(d, 'nelavi.wasm')), words: /nelavi\.wasm(?![^]*tools)/ },
  { what: 'with a broken nelavi.wasm', prepare: async d => writeFile(join(d, 'nelavi.wasm'), 'not a module'), words: /nelavi\.wasm(?![^]*tools)/ },
  { what: 'without nelavi.js', prepare: async d => rm(join(d, 'nelavi.js')), words: /nelavi\.js(?![^]*tools)/ },
  { what: 'without WebAssembly', init: () => { delete window.WebAssembly; }, words: /WebAssembly(?![^]*tools)/ },
  { what: 'opened from file://', file: true, words: /tools\/web\.sh serve/ },
];
for (const f of failures) {
  test(`a load ${f.what} says what happened`, { init: f.init }, async (page, check) => {
    let url = main.url, server = null;
    if (f.prepare || f.file) {
      const copy = await mkdtemp(join(work, 'site-'));
      await cp(dir, copy, { recursive: true });
      if (f.prepare) await f.prepare(copy);
      if (f.file) url = 'file://' + join(copy, 'index.html');
      else { server = await serve(copy); url = server.url; }
    }
    try {
      await page.goto(url);
      let note = '';
      for (let i = 0; i < 100 && (!(note = await noteText(page)) || /wird geladen/.test(note)); ++i) await page.waitForTimeout(100);
      check(f.words.test(note), `the page names the fault: ${JSON.stringify(note)}`);
      check(/\b(bitte|Bitte)\b/.test(note) && note.split(/[.!]\s/).length <= 2, `one German sentence says what to do: ${JSON.stringify(note)}`);
      check(!technical.test(note.replace(/nelavi\.wasm|WebAssembly/g, '')), `no exception text: ${JSON.stringify(note)}`);
      check(await page.evaluate(() => { const b = document.getElementById('start'); return !b || b.hidden || getComputedStyle(b).display === 'none'; }),
            'no greyed start button is left');
    } finally { if (server) await server.close(); }
  });
}

// Sharp: the picture's size in device pixels is a whole multiple of 640x480, the largest that
// fits, and every game pixel is a square of k by k screen pixels.
for (const ratio of [1, 1.25, 1.5, 2]) {
  test(`sharp at pixel ratio ${ratio}`, { context: { deviceScaleFactor: ratio, viewport: { width: 1400, height: 900 } } }, async (page, check) => {
    await startGame(page, '#--name&Web');
    await untilPlaying(page, check);
    await page.keyboard.press('F1');
    await waitPixel(page, 110, 100, '0,0,170', 20);
    for (const fullscreen of [false, true]) {
      if (fullscreen) { await page.click('#full'); await page.waitForTimeout(500); }
      const where = fullscreen ? 'in fullscreen' : 'in the window';
      const box = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        const top = document.fullscreenElement ? 0 : document.getElementById('top').getBoundingClientRect().bottom;
        const bottom = document.fullscreenElement ? innerHeight : document.getElementById('bottom').getBoundingClientRect().top;
        return { x: r.x, y: r.y, w: r.width, h: r.height, top, bottom, iw: innerWidth, ih: innerHeight };
      });
      const d = v => Math.round(v * ratio * 1000) / 1000;
      const k = d(box.w) / 640;
      const fitsW = Math.floor(d(box.iw) / 640), fitsH = Math.floor(d(box.bottom - box.top) / 480);
      check(Number.isInteger(k) && d(box.h) === 480 * k, `${where}: ${d(box.w)}x${d(box.h)} device pixels is a whole multiple of 640x480`);
      check(k === Math.min(fitsW, fitsH), `${where}: scale ${k} is the largest that fits (${Math.min(fitsW, fitsH)})`);
      check(Number.isInteger(d(box.x)) && Number.isInteger(d(box.y)), `${where}: the picture starts at a whole device pixel (${d(box.x)},${d(box.y)})`);
      if (!Number.isInteger(k) || k < 1) continue;
      // The canvas read before and after the screenshot, until the two agree (the game may draw
      // meanwhile).
      const read = () => page.evaluate(() => Array.from(document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data).join());
      let shot = null, canvas = null;
      for (let tries = 0; tries < 5; ++tries) {
        const before = await read();
        shot = readPng(await page.screenshot({ scale: 'device', clip: { x: box.x, y: box.y, width: box.w, height: box.h } }));
        canvas = await read();
        if (canvas === before) break;
      }
      canvas = canvas.split(',').map(Number);
      let differ = 0;
      for (let y = 0; y < shot.height; ++y)
        for (let x = 0; x < shot.width; ++x) {
          const s = (y * shot.width + x) * 3, c = (Math.floor(y / k) * 640 + Math.floor(x / k)) * 4;
          if (shot.pixels[s] !== canvas[c] || shot.pixels[s + 1] !== canvas[c + 1] || shot.pixels[s + 2] !== canvas[c + 2]) ++differ;
        }
      check(shot.width === 640 * k && differ === 0, `${where}: each game pixel is ${k}x${k} screen pixels of its colour (${differ} of ${shot.width}x${shot.height} differ)`);
    }
  });
}

// Smaller than one device pixel a game pixel: smoothly smaller, all of it in view. A phone (touch
// only) gets the touch controls, and no word that a keyboard is needed.
for (const small of [
  { what: 'a window 500 px wide', context: { viewport: { width: 500, height: 700 } }, touch: false },
  { what: 'a phone', context: { viewport: { width: 390, height: 700 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, touch: true },
]) {
  test(`${small.what} shows the whole picture${small.touch ? ' and the touch controls' : ''}`, { context: small.context }, async (page, check) => {
    await page.goto(main.url);
    await started(page);
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, iw: innerWidth, ih: innerHeight, sw: document.documentElement.scrollWidth };
    });
    const ratio = small.context.deviceScaleFactor || 1;
    check(box.x >= 0 && box.x + box.w <= box.iw + 0.01 && box.y >= 0 && box.y + box.h <= box.ih + 0.01, `the picture is all in the ${box.iw} px wide window: ${JSON.stringify(box)}`);
    check(Math.abs(box.w / box.h - 4 / 3) < 0.01, `the picture keeps its 4:3 shape: ${box.w}x${box.h}`);
    if (box.iw * ratio < 640) check(box.w * ratio >= 0.9 * box.iw * ratio, `below one device pixel a game pixel it fills the width: ${box.w} of ${box.iw}`);
    check(box.sw <= box.iw, `nothing is cut off or scrolls sideways (${box.sw} > ${box.iw})`);
    const note = await noteText(page);
    check(!/Tastatur/.test(note), `no word that a keyboard is needed: ${JSON.stringify(note)}`);
    const controls = await page.evaluate(() => getComputedStyle(document.getElementById('touch')).display !== 'none');
    check(controls === small.touch, `the touch controls are ${small.touch ? '' : 'not '}shown`);
  });
}

test('the worm steps 6.5 times a second at tempo 3 (from the game state)', {}, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  await keepAlive(page);
  const samples = await page.evaluate(async () => {
    const out = [];
    const t0 = performance.now();
    let last = null;
    while (performance.now() - t0 < 7000) {
      const s = JSON.parse(Module.UTF8ToString(Module._nelavi_state()));
      const at = `${s.headX},${s.headY},${s.wormsLeft}`;
      if (at !== last) { out.push([performance.now(), s.headX, s.headY, s.wormsLeft, s.tempo]); last = at; }
      await new Promise(r => setTimeout(r, 4));
    }
    return out;
  });
  check(samples.length > 20 && samples.every(s => s[4] === 3), `tempo 3 and the worm moves (${samples.length} moves seen)`);
  // The longest run of moves of one worm.
  const run = samples.filter(s => s[3] === samples[0][3]).slice(1);
  const rate = (run.length - 1) / ((run.at(-1)[0] - run[0][0]) / 1000);
  check(run.length > 20 && Math.abs(rate - 6.5) / 6.5 <= 0.02, `steps per second ${rate.toFixed(3)} within 2 % of 6.5 (over ${run.length} steps)`);
  console.log(`  measured: ${rate.toFixed(3)} steps per second over ${run.length} steps`);
});

test('a hidden tab pauses the clock and the speaker, and resumes', {}, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  await hide(page, true);
  await page.waitForTimeout(300);
  const a = (await gameState(page)).clockMicros;
  await page.waitForTimeout(2000);
  const b = (await gameState(page)).clockMicros;
  check(b - a < 100000, `the clock stands while the tab is hidden (${((b - a) / 1000).toFixed(0)} ms passed in 2 s)`);
  check(await page.evaluate(() => window.nelaviAudio?.state) === 'suspended', 'the speaker is silent while the tab is hidden: ' + await page.evaluate(() => window.nelaviAudio?.state));
  await hide(page, false);
  await page.waitForTimeout(1000);
  const c = (await gameState(page)).clockMicros;
  check(c - b > 500000, `the clock runs again on return (${((c - b) / 1000).toFixed(0)} ms in 1 s)`);
  check(await page.evaluate(() => window.nelaviAudio?.state) === 'running', 'the speaker plays again on return');
});

test('a silent speaker suspends the audio clock (no audio work), and the next tone resumes it', {}, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  const state = () => page.evaluate(() => window.nelaviAudio?.state);
  const until = async (want, tenths) => { for (let i = 0; i < tenths && await state() !== want; ++i) await page.waitForTimeout(100); return state(); };
  check(await state() === 'running', `the worm's steps sound: ${await state()}`);
  await page.keyboard.press('F2');  // the menu: the game stands, the speaker is silent
  check(await until('suspended', 30) === 'suspended', `silent in the menu, the audio clock is suspended within 3 s: ${await state()}`);
  for (const key of ['d', 'Enter']) { await page.keyboard.press(key); await page.waitForTimeout(50); }  // TON AUS, with its tone
  check(await until('running', 10) === 'running', `the tone of TON resumes it: ${await state()}`);
  check(await until('suspended', 30) === 'suspended', `silent again, suspended again: ${await state()}`);
  for (const key of ['s', 'Enter']) { await page.keyboard.press(key); await page.waitForTimeout(300); }  // back to the game
  await page.waitForTimeout(2000);
  check((await gameState(page)).soundOn === 0 && await state() === 'suspended', `the worm runs without sound and the audio clock stays suspended: ${await state()}`);
});

test('the sound comes back in step after the audio is interrupted', {
  init: () => {
    // Every speaker change's place on the audio clock, beside the audio clock when it was set.
    window.scheduled = [];
    const set = AudioParam.prototype.setValueAtTime;
    AudioParam.prototype.setValueAtTime = function (value, when) {
      if (window.nelaviAudio) scheduled.push([when, nelaviAudio.currentTime, performance.now()]);
      return set.call(this, value, when);
    };
  },
}, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  await keepAlive(page);
  const haveAudio = await page.evaluate(() => !!window.nelaviAudio);
  check(haveAudio, 'the page names its audio context (nelaviAudio)');
  if (!haveAudio) return;
  // As the system does when it takes the sound away: suspended, and for 2 s no resume is
  // granted; then it is.
  await page.evaluate(() => { nelaviAudio.resume = () => Promise.reject(new Error('not now')); return nelaviAudio.suspend(); });
  await page.waitForTimeout(2000);
  await page.evaluate(() => { delete nelaviAudio.resume; });
  await page.waitForTimeout(1500);
  const state = await page.evaluate(() => nelaviAudio.state);
  check(state === 'running', `the audio context runs again within 2 s once it may: ${state}`);
  await page.evaluate(() => { scheduled.length = 0; });
  await page.waitForTimeout(1000);
  const late = await page.evaluate(() => scheduled.map(([when, now]) => when - now));
  check(late.length > 4, `tones are scheduled after the interruption (${late.length})`);
  const worst = Math.max(...late);
  check(worst < 0.25, `they sound in step with the clock, at most 0.25 s ahead of the audio clock (worst ${worst.toFixed(3)} s)`);
});

test('the panic screen shows the text console stretched to the picture, ESC brings the game back', {}, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  await page.keyboard.press('Space');
  await page.waitForTimeout(800);
  // The text screen's 400 rows fill the 480 of the picture: its last row of characters sits at the bottom.
  const rows = await page.evaluate(() => {
    const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    const lit = [];
    for (let y = 0; y < 480; ++y) { let n = 0; for (let x = 0; x < 640; ++x) if (d[(y * 640 + x) * 4] | d[(y * 640 + x) * 4 + 1] | d[(y * 640 + x) * 4 + 2]) ++n; lit.push(n); }
    return lit;
  });
  const green = await pixel(page, 20, 400);
  check(green !== '85,255,85', 'SPACE replaces the game screen');
  check(rows.slice(460).some(n => n > 0) && rows.slice(0, 20).some(n => n > 0), 'the text screen reaches from the top to the bottom of the picture');
  if (process.env.SHOT) await page.locator('#screen').screenshot({ path: process.env.SHOT });
  await page.keyboard.press('Escape');
  check(await waitPixel(page, 20, 400, '85,255,85', 50), 'ESC brings the game screen back whole');
});

// Every file of the data directory with its content, as the module's file system has it.
const dataFiles = page => page.evaluate(() => {
  const out = {};
  const walk = dir => {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const path = dir + '/' + name;
      if (FS.isDir(FS.stat(path).mode)) walk(path);
      else out[path] = FS.readFile(path, { encoding: 'utf8' });
    }
  };
  walk('/data');
  return out;
});

test('after the farewell the page offers to play again, and a reload 100 ms after the exit keeps its files', { alongside: true }, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  await page.keyboard.press('Escape');
  await page.waitForTimeout(400);
  await page.keyboard.press('j');
  const offeredNow = () => page.waitForFunction(() => { const b = document.getElementById('again'); return !!b && !b.hidden && b.offsetParent !== null; },
    null, { timeout: 500, polling: 10 }).then(() => true, () => false);
  let offered = false;
  for (let i = 0; i < 120 && !(offered = await offeredNow()); ++i) await page.keyboard.press('Enter');
  check(offered, 'a "play again" button is shown after the farewell');
  if (!offered) return;
  const atExit = await dataFiles(page);
  await page.waitForTimeout(100);
  await page.click('#again');
  await started(page);
  check(await page.evaluate(() => !document.getElementById('start').hidden), 'it brings back the start page');
  const kept = await dataFiles(page);
  const lost = Object.keys(atExit).filter(f => kept[f] !== atExit[f]);
  check(Object.keys(atExit).length > 0 && lost.length === 0, `the files of the exit are all kept (${Object.keys(atExit).length} files, lost or changed: ${lost.join(', ')})`);
});

// A gamepad of the standard layout (a fake one: headless Chromium has none) steers as the keys do.
const fakePad = `(() => {
  const pad = { index: 0, id: 'fake', connected: true, mapping: 'standard', timestamp: 0, axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })) };
  window.nelaviFakePad = pad;
  navigator.getGamepads = () => [pad, null, null, null];
})();`;
test('a gamepad steers: the d-pad and the left stick give one cursor key a change of direction', { init: fakePad }, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  const heading = async () => (await gameState(page)).heading;
  const pad = (f, arg) => page.evaluate(f, arg);
  await pad(() => { window.nelaviFakePad.buttons[13].pressed = true; });  // d-pad down
  await page.waitForTimeout(150);
  await pad(() => { window.nelaviFakePad.buttons[13].pressed = false; });
  await page.waitForTimeout(600);
  check(await heading() === 'u', `the d-pad's down turns the worm down: ${await heading()}`);
  await pad(() => { window.nelaviFakePad.axes[0] = -0.9; });  // held over many polls
  await page.waitForTimeout(800);
  check(await heading() === 'l', `the stick to the left turns it left: ${await heading()}`);
  await pad(() => { window.nelaviFakePad.axes[0] = -0.1; window.nelaviFakePad.axes[1] = 0.2; });  // the dead zone
  await page.waitForTimeout(500);
  check(await heading() === 'l', `a small push inside the dead zone does nothing: ${await heading()}`);
  const recording = await page.evaluate(() => {
    const f = FS.readdir('/data/replays').find(n => n.startsWith('.playing-'));
    return f ? FS.readFile('/data/replays/' + f, { encoding: 'utf8' }) : '';
  });
  const keys = k => recording.split('\n').filter(l => l === 'key ' + k).length;
  check(keys('Down') === 1 && keys('Left') === 1, `the game's recording holds one Down and one Left: ${keys('Down')} and ${keys('Left')}`);
});

test('a gamepad alone enters a name: up and down choose a letter, A gives it, B erases the name, Start ends it', { init: fakePad }, async (page, check) => {
  await startGame(page);
  check(await untilKeyBar(page, 'Enter F2 Esc F1', 400), 'the name entry comes after the title');
  await page.waitForTimeout(300);
  // Button numbers of the standard layout: 0 A, 1 B, 9 Start, 12 up, 13 down.
  const press = async button => {
    await page.evaluate(b => { window.nelaviFakePad.buttons[b].pressed = true; }, button);
    await page.waitForTimeout(120);
    await page.evaluate(b => { window.nelaviFakePad.buttons[b].pressed = false; }, button);
    await page.waitForTimeout(150);
  };
  const shown = () => page.evaluate(() => { const e = document.getElementById('padLetter'); return e.hidden ? '' : e.textContent; });
  // Down from the start: the space, 9 ... 0, z; given, and the name erased by B.
  for (let i = 0; i < 12; ++i) await press(13);
  check((await shown()).startsWith('Buchstabe: z'), `twelve times down from the start chooses z: ${await shown()}`);
  await press(0);
  await press(1);
  for (const b of [12, 0, 1]) await press(b);  // up from z: 0, given, erased
  for (let i = 0; i < 11; ++i) await press(12);  // 1 ... 9, the space, A
  check((await shown()).startsWith('Buchstabe: A'), `up from 0 past the digits and the space comes to A: ${await shown()}`);
  await press(12);  // B
  await press(0);
  await press(13);  // A
  await press(0);
  for (const b of [12, 12, 12, 0, 9]) await press(b);  // D, then Start
  await untilPlaying(page, check);
  const name = (await gameState(page)).playerName.trim();
  check(name === 'BAD', `the name chosen on the pad is "BAD": ${JSON.stringify(name)}`);
  check(await shown() === '', 'the chosen letter is no longer shown once the name is entered');
});

test('a dropped recording plays, a kept one is offered and watched, and no kept file changes', {}, async (page, check) => {
  const recording = readFileSync(new URL('../../tests/fixtures/recordings/lost-at-picture-3.rec', import.meta.url), 'utf8');
  await page.goto(main.url);
  await started(page);
  await page.evaluate(text => {
    const data = new DataTransfer();
    data.items.add(new File([text], 'game.rec'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, recording);
  await page.waitForURL(/dropped/);
  await started(page);
  await page.click('#start');
  await untilPlaying(page, check);
  check((await gameState(page)).level === 3, `the dropped recording plays its picture 3: ${(await gameState(page)).level}`);
  // Its game ends (some 37 s in) and writes the best list: into a data directory of the
  // replay's own, never into the stored data.
  const wrote = await page.waitForFunction(() => {
    const own = FS.readdir('/tmp').filter(n => n.startsWith('nelavi-play-'));
    return FS.readdir('/data').includes('besten.dat') || own.some(d => FS.readdir('/tmp/' + d).includes('besten.dat'));
  }, null, { timeout: 60000, polling: 500 }).then(() => true, () => false);
  check(wrote, 'the dropped game ends and writes its best list');
  const stored = await page.evaluate(() => FS.readdir('/data').filter(n => n !== '.' && n !== '..').join(' '));
  check(stored === '', `the dropped recording wrote nothing into the stored data: ${JSON.stringify(stored)}`);
  const after = await page.evaluate(() => [location.hash, sessionStorage.getItem('nelaviDropped')]);
  check(after[0] === '' && after[1] === null, `once it plays, the address is the game's again (a reload or "Noch einmal spielen" brings the game): ${JSON.stringify(after)}`);
  // Kept for the best list: the entry's line in besten.dat and replays/index.
  await page.goto(main.url);
  await started(page);
  const before = await page.evaluate(text => {
    FS.writeFile('/data/besten.dat', '0 Anna 1 1 1990\n');
    try { FS.mkdir('/data/replays'); } catch {}
    FS.writeFile('/data/replays/0-Anna.rec', text);
    FS.writeFile('/data/replays/index', '0 Anna 1 1 1990 0-Anna.rec 0\n');
    return new Promise(done => FS.syncfs(false, () => done(FS.readdir('/data/replays').join(' '))));
  }, recording);
  await page.reload();
  await started(page);
  const link = page.locator('#recordings a');
  check(await link.count() === 1 && /Platz 1/.test(await link.first().textContent()), 'the kept recording of place 1 is offered');
  if (await link.count() === 1) {
    await link.first().click();
    await page.waitForURL(/--watch/);
    await started(page);
    await page.click('#start');
    const said = await page.waitForFunction(() => /^Aufzeichnung: Platz 1, 0 Punkte, Anna\nF12 schneller, ESC Ende$/
      .test(document.getElementById('overlay').hidden ? '' : document.getElementById('overlay').textContent), null, { timeout: 3000 })
      .then(() => true, () => false);
    check(said, 'the page says over the picture which recording is watched: ' +
      JSON.stringify(await page.evaluate(() => document.getElementById('overlay').textContent)));
    await untilPlaying(page, check);
    check((await gameState(page)).level === 3, 'watching plays the kept game');
    await page.keyboard.press('Escape');
    check(await page.waitForFunction(() => !document.getElementById('again').hidden, null, { timeout: 5000 }).then(() => true, () => false),
      'ESC ends the watching');
    const after = await page.evaluate(() => FS.readdir('/data/replays').join(' ') + '|' + FS.readFile('/data/besten.dat', { encoding: 'utf8' }));
    check(after === before + '|0 Anna 1 1 1990\n', `watching changed no kept file: ${JSON.stringify(after)}`);
  }
});

test('the address sets only harmless options and says in one line what it left out', {}, async (page, check) => {
  // A link that would record over the best list, point the data elsewhere and replay a file.
  await startGame(page, '#--record&/data/besten.dat&--name&Anna&--data&/tmp&--replay&/data/x.rec&--volume&40&--mute');
  const refused = await page.evaluate(() => { const e = document.getElementById('address-refused'); return e ? e.textContent : ''; });
  check(/--record \/data\/besten\.dat --data \/tmp --replay \/data\/x\.rec/.test(refused),
    `one line names what the address may not set: ${JSON.stringify(refused)}`);
  check(await page.locator('#address-refused').count() === 1, 'the line is there once');
  await page.waitForTimeout(1500);
  const state = await gameState(page);
  check(state.playerName.trim() === 'Anna', `--name from the address is taken: ${JSON.stringify(state.playerName)}`);
  const list = await page.evaluate(() => { try { return FS.readFile('/data/besten.dat', { encoding: 'utf8' }); } catch { return ''; } });
  check(!list.includes('# recorded'), `the best list holds no recording: ${JSON.stringify(list.slice(0, 80))}`);
  const files = await page.evaluate(() => { try { return FS.readdir('/tmp').filter(n => n.endsWith('.rec')).join(' '); } catch { return ''; } });
  check(files === '', `no recording was written anywhere: ${files}`);
});

test('a dropped file that is no recording is one German sentence, and the page stays the game', {}, async (page, check) => {
  await page.goto(main.url);
  await started(page);
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(['Einkaufsliste: Äpfel\n'], 'liste.txt'));
    document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  });
  await page.waitForTimeout(500);
  const note = await noteText(page);
  check(/keine Aufnahme/.test(note) && /bitte/.test(note) && note.split(/[.!]\s/).length <= 2, 'one German sentence says the file is no recording: ' + JSON.stringify(note));
  check(await page.evaluate(() => location.hash === '' && !document.getElementById('start').disabled), 'no reload into a replay; the start button stays');
});

test('without focus the game stands as the window\'s does, and runs again with it', {}, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.waitForTimeout(300);
  const a = (await gameState(page)).clockMicros;
  await page.waitForTimeout(1500);
  const b = (await gameState(page)).clockMicros;
  check(b - a < 100000, `the clock stands while the page has no focus (${((b - a) / 1000).toFixed(0)} ms passed in 1.5 s)`);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await page.waitForTimeout(1000);
  const c = (await gameState(page)).clockMicros;
  check(c - b > 500000, `the clock runs again with the focus (${((c - b) / 1000).toFixed(0)} ms in 1 s)`);
  check(await page.evaluate(() => window.nelaviAudio?.state) === 'running', 'the speaker plays again with the focus');
});

test('two tabs: one plays at a time, and the second never writes an old copy over what the first saved', {}, async (page, check) => {
  const other = await page.context().newPage();
  await other.goto(main.url + '#--name&Zwei');
  await started(other);  // tab B is open, its storage read before A saves
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  for (const key of ['F2', 's', 's', 'Enter', 'a', 'n', 'n', 'a']) { await page.keyboard.press(key); await page.waitForTimeout(250); }
  await page.keyboard.press('Enter');
  await page.waitForTimeout(600);
  await other.click('#start');  // B wants to play while A does
  await other.waitForTimeout(1000);
  const word = await noteText(other);
  check(/anderen Tab/.test(word), 'the second tab says that the game runs in another tab: ' + JSON.stringify(word));
  check(!(await other.evaluate(() => window.nelaviRunning())), 'the second tab does not play meanwhile');
  await page.close({ runBeforeUnload: true });  // A leaves
  const began = await other.waitForFunction(() => window.nelaviRunning(), null, { timeout: 10000 }).then(() => true, () => false);
  check(began, 'the second tab begins once the first is gone');
  await untilPlaying(other, check);
  const files = await other.evaluate(() => { try { return FS.readFile('/data/gesamt.spl', { encoding: 'utf8' }) + '|' + FS.readdir('/data').join(' '); } catch (e) { return String(e); } });
  check(/^anna\n/.test(files) && / anna\.spl\b/.test(files), 'the second tab reads what the first saved before it plays: ' + JSON.stringify(files));
  // B saves its own game; both are in the storage after a reload.
  for (const key of ['F2', 's', 's', 'Enter', 'z', 'w', 'e', 'i']) { await other.keyboard.press(key); await other.waitForTimeout(250); }
  await other.keyboard.press('Enter');
  await other.waitForTimeout(600);
  await other.reload();
  await started(other);
  const kept = await other.evaluate(() => FS.readFile('/data/gesamt.spl', { encoding: 'utf8' }) + '|' + FS.readdir('/data').join(' '));
  check(/anna/.test(kept) && /zwei/.test(kept) && /anna\.spl/.test(kept) && /zwei\.spl/.test(kept), 'both tabs\' saved games are kept: ' + JSON.stringify(kept));
});

test('an IndexedDB that never answers holds the start 5 s at most; the game plays from memory and says so', {
  init: () => { const open = IDBFactory.prototype.open; IDBFactory.prototype.open = function () { const r = open.apply(this, arguments); Object.defineProperty(r, 'onsuccess', { set() {}, get() { return null; } }); return r; }; },
}, async (page, check) => {
  await page.goto(main.url + '#--name&Web');
  const ready = await page.waitForFunction(() => !document.getElementById('start').disabled, null, { timeout: 9000 }).then(() => true, () => false);
  check(ready, 'the start button becomes usable');
  if (!ready) return;
  const note = await noteText(page);
  check(/nicht/.test(note) && /(Bestenliste|Spiele)/.test(note), 'the page says that results are not kept: ' + JSON.stringify(note));
  await page.click('#start');
  await untilPlaying(page, check);
});

// ---- by touch alone: a phone ----
// Touches through the DevTools protocol (as a touch screen gives them), so no keyboard event
// is ever made; the page's keydown, keyup and keypress listeners count any that would come.
const phones = {
  'Pixel 7': { width: 412, height: 915, deviceScaleFactor: 2.625 },
  'iPhone 13': { width: 390, height: 844, deviceScaleFactor: 3 },
};
function phoneContext(name, landscape) {
  const p = phones[name];
  return { viewport: landscape ? { width: p.height, height: p.width } : { width: p.width, height: p.height },
    deviceScaleFactor: p.deviceScaleFactor, isMobile: true, hasTouch: true, serviceWorkers: 'allow' };
}
const countKeyEvents = () => {
  window.keyEvents = 0;
  for (const type of ['keydown', 'keyup', 'keypress']) window.addEventListener(type, () => ++window.keyEvents, true);
  window.nelaviTouchLog = [];
};
class Finger {
  constructor(page, cdp) { this.page = page; this.cdp = cdp; }
  static async on(page) { return new Finger(page, await page.context().newCDPSession(page)); }
  // A point of the game's 640x480 on the page.
  async at(x, y) {
    const r = await this.page.evaluate(() => { const b = document.getElementById('screen').getBoundingClientRect(); return [b.x, b.y, b.width, b.height]; });
    return [r[0] + (x + 0.5) * r[2] / 640, r[1] + (y + 0.5) * r[3] / 480];
  }
  async touch(type, points) { await this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map(([x, y]) => ({ x, y })) }); }
  async tapPage(x, y) { await this.touch('touchStart', [[x, y]]); await this.touch('touchEnd', []); }
  async tap(x, y) { await this.tapPage(...await this.at(x, y)); }
  async tapElement(selector) {
    const b = await this.page.locator(selector).boundingBox();
    await this.tapPage(b.x + b.width / 2, b.y + b.height / 2);
  }
  // A swipe of 40 CSS pixels in three moves, from a point of the field.
  async swipe(direction, from = [320, 200]) {
    const [x, y] = await this.at(...from);
    const [dx, dy] = { Up: [0, -1], Down: [0, 1], Left: [-1, 0], Right: [1, 0] }[direction];
    await this.touch('touchStart', [[x, y]]);
    for (const k of [1, 2, 3]) await this.touch('touchMove', [[x + dx * 13.4 * k, y + dy * 13.4 * k]]);
    await this.touch('touchEnd', []);
  }
  // The key of the game's key bar named `key`, tapped in the middle of the place the game gives.
  async tapKey(key) {
    const bar = await this.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._nelavi_key_bar())));
    const zone = bar.zones.find(z => z.key === key);
    if (!zone) return false;
    await this.tap((zone.left + zone.right) >> 1, (zone.top + zone.bottom) >> 1);
    return true;
  }
  // A title or an item of the open menu, by the key the game says a tap on it gives now, tapped
  // in the middle of its place (waited for while the menu draws).
  async tapPick(key) {
    for (let i = 0; i < 30; ++i) {
      const bar = await this.page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._nelavi_key_bar())));
      const zone = (bar.picks || []).find(z => z.key === key);
      if (zone) {
        await this.tap((zone.left + zone.right) >> 1, (zone.top + zone.bottom) >> 1);
        return true;
      }
      await this.page.waitForTimeout(100);
    }
    return false;
  }
}
const keyBarNow = page => page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._nelavi_key_bar())));
async function untilKeyBar(page, keys, tenths = 100) {
  for (let i = 0; i < tenths; ++i) {
    if ((await keyBarNow(page)).zones.map(z => z.key).join(' ') === keys) return true;
    await page.waitForTimeout(100);
  }
  return false;
}

// The first step of a shortest way from the head to an apple (or, all eaten, out of the open
// exit), found in the canvas's pixels as the game's collision test reads them; as the suite's
// bot plans. Runs in the page; gives a direction or null.
function planStep() {
  const s = JSON.parse(Module.UTF8ToString(Module._nelavi_state()));
  const at = `${s.headX},${s.headY},${s.heading}`;
  if (at === window.plannedAt) return { state: s };
  window.plannedAt = at;
  if (s.roundOver || s.headIndex < 10) return { state: s, moved: true };
  // The picture the page shows, read where the game handed it over (a canvas read back is slow).
  const d = Module.HEAPU8.subarray(imagePointer, imagePointer + 640 * 480 * 4);
  const cols = 68, rows = 39;
  const kind = (i, j) => {
    if (i < 0 || j < 0 || i >= cols || j >= rows) return 'wall';
    const at = ((30 + 9 * j) * 640 + 12 + 9 * i) * 4, rgb = `${d[at]},${d[at + 1]},${d[at + 2]}`;
    if (rgb === '255,85,85' || rgb === '170,0,0') return 'apple';
    if (['0,0,170', '0,170,0', '255,255,85', '170,85,0', '170,170,170'].includes(rgb)) return 'wall';
    return 'free';
  };
  const dirs = [['Right', 1, 0, 'r', 'l'], ['Left', -1, 0, 'l', 'r'], ['Up', 0, -1, 'o', 'u'], ['Down', 0, 1, 'u', 'o']];
  const hi = Math.floor((s.headX - 12) / 9), hj = Math.floor((s.headY - 30) / 9);
  const exitOpen = s.applesLeft === 0, exitI = Math.floor((615 - 12) / 9), exitJ = Math.floor((174 - 30) / 9);
  const first = new Int8Array(cols * rows).fill(-1), queue = [];
  for (let k = 0; k < 4; ++k) {
    const [name, di, dj, heading, reverse] = dirs[k];
    if (heading === 'r' && exitOpen && hi === exitI && hj === exitJ && s.heading !== 'l') return { state: s, moved: true, name, turn: s.heading !== 'r' };
    if (s.heading === reverse) continue;
    const ni = hi + di, nj = hj + dj;
    if (kind(ni, nj) === 'wall' || first[nj * cols + ni] >= 0) continue;
    first[nj * cols + ni] = k;
    queue.push([ni, nj]);
  }
  for (let q = 0; q < queue.length; ++q) {
    const [i, j] = queue[q], k = first[j * cols + i];
    if (exitOpen ? i === exitI && j === exitJ : kind(i, j) === 'apple') return { state: s, moved: true, name: dirs[k][0], turn: dirs[k][3] !== s.heading };
    for (const [, di, dj] of dirs) {
      const ni = i + di, nj = j + dj;
      if (kind(ni, nj) !== 'wall' && first[nj * cols + ni] < 0) { first[nj * cols + ni] = k; queue.push([ni, nj]); }
    }
  }
  return { state: s, moved: true };
}

async function enterNameByTouch(page, finger, check, name) {
  check(await untilKeyBar(page, 'Enter F2 Esc F1', 400), 'the name entry comes after the title, its key bar named by the game');
  await page.waitForTimeout(300);
  await finger.tap(320, 300);  // a tap on the picture where a name is typed opens the phone's keyboard
  check(await page.evaluate(() => document.activeElement?.id === 'typing'), 'a tap on the name entry opens the phone\'s keyboard (the page\'s input has the focus)');
  for (const c of name) { await finger.cdp.send('Input.insertText', { text: c }); await page.waitForTimeout(200); }
  check(await finger.tapKey('Enter'), 'the name entry\'s RETURN is tapped where the game says it is');
}

async function playByTouch(page, check, { phone, landscape, full }) {
  const finger = await Finger.on(page);
  await page.goto(main.url);
  await started(page);
  await finger.tapElement('#start');
  await enterNameByTouch(page, finger, check, 'Web');
  await untilPlaying(page, check);
  const state = await gameState(page);
  check(state.playerName.trim() === 'Web', 'the name typed on the phone\'s keyboard is "Web": ' + JSON.stringify(state.playerName));
  check(await page.evaluate(() => document.activeElement?.id !== 'typing'), 'the phone\'s keyboard closes once the name is entered');
  const shot = process.env.SHOTS ? join(process.env.SHOTS, `${phone.replace(' ', '-')}-${landscape ? 'landscape' : 'portrait'}.png`) : null;
  if (shot) await page.screenshot({ path: shot });
  // The controls stand beside or below the picture, never over it, and nothing scrolls.
  const boxes = await page.evaluate(() => {
    const r = e => { const b = document.querySelector(e).getBoundingClientRect(); return { l: b.left, t: b.top, r: b.right, b: b.bottom }; };
    return { picture: r('#screen'), dpad: r('#dpad'), keys: r('#keys'), w: innerWidth, h: innerHeight,
      sw: document.documentElement.scrollWidth, sh: document.documentElement.scrollHeight };
  });
  const apart = (a, b) => a.r <= b.l + 0.5 || b.r <= a.l + 0.5 || a.b <= b.t + 0.5 || b.b <= a.t + 0.5;
  check(apart(boxes.picture, boxes.dpad) && apart(boxes.picture, boxes.keys), 'the d-pad and the keys do not cover the picture: ' + JSON.stringify(boxes));
  check(boxes.picture.r - boxes.picture.l >= (landscape ? 0.5 : 0.95) * boxes.w, `the picture is large: ${(boxes.picture.r - boxes.picture.l).toFixed(0)} of ${boxes.w} px wide`);
  for (const b of [boxes.picture, boxes.dpad, boxes.keys]) check(b.l >= 0 && b.t >= 0 && b.r <= boxes.w + 0.5 && b.b <= boxes.h + 0.5, 'all in view: ' + JSON.stringify(b));
  check(boxes.sw <= boxes.w && boxes.sh <= boxes.h, `nothing scrolls (${boxes.sw}x${boxes.sh} in ${boxes.w}x${boxes.h})`);

  if (!full) {
    // Steered by swipes and the d-pad; F1 by a tap on its place in the bar.
    await finger.swipe('Down');
    await page.waitForTimeout(500);
    check((await gameState(page)).heading === 'u', 'a swipe down turns the worm down: ' + (await gameState(page)).heading);
    await finger.tapElement('#dpad .left');
    await page.waitForTimeout(500);
    check((await gameState(page)).heading === 'l', 'the d-pad\'s left turns it left: ' + (await gameState(page)).heading);
    check(await finger.tapKey('F1'), 'the game names F1 in its key bar');
    check(await waitPixel(page, 110, 100, '0,0,170', 20), 'a tap on F1 opens the help');
  } else {
    // Picture 1 cleared by swipes alone, as the planner finds the way.
    let swipes = 0, level = 1, lost = 0, worms = 3;
    const history = [];
    const began = Date.now();
    while (Date.now() - began < 150000) {
      const step = await page.evaluate(planStep), s = step.state;
      if (s.level !== 1) { level = s.level; break; }
      if (s.wormsLeft < worms) { lost += worms - s.wormsLeft; worms = s.wormsLeft; if (process.env.DEBUG) console.log('lost', s.headX, s.headY, s.heading, JSON.stringify(history.slice(-6))); }
      if (s.roundOver && s.wormsLeft === 0) break;
      if (step.moved) {
        if (process.env.DEBUG) history.push([s.headX, s.headY, s.heading, s.headIndex, step.name, step.turn, Date.now() - began]);
        if (step.turn) { await finger.swipe(step.name, [100 + 40 * (swipes % 10), 300]); ++swipes; }
      }
      await page.waitForTimeout(2);
    }
    check(level === 2, `picture 1 is cleared by ${swipes} swipes (picture ${level} reached, ${lost} worms lost, ${((Date.now() - began) / 1000).toFixed(0)} s)`);
    const log = await page.evaluate(() => window.nelaviTouchLog);
    const delays = log.filter(l => /^(Up|Down|Left|Right)$/.test(l[0])).map(l => l[2] - l[1]).filter(Number.isFinite);
    const worst = Math.max(...delays);
    // The time from touch to key is a figure for docs/performance.md, not a check: it depends
    // on the machine's load.
    check(delays.length >= swipes, `every swipe gave its key (${delays.length} keys for ${swipes} swipes)`);
    console.log(`  measured: ${swipes} swipes, touch to key in the game's buffer at most ${worst.toFixed(2)} ms, median ${delays.sort((a, b) => a - b)[delays.length >> 1]?.toFixed(2)} ms`);
    const recording = await page.evaluate(() => {
      const f = FS.readdir('/data/replays').find(n => n.startsWith('.playing-'));
      return f ? FS.readFile('/data/replays/' + f, { encoding: 'utf8' }) : '';
    });
    const turns = recording.split('\n').filter(l => /^key (Up|Down|Left|Right)$/.test(l)).length;
    check(turns === delays.length, `the game's recording holds one cursor key a swipe's change of direction (${turns} and ${delays.length})`);
    // The menu and a manual page by taps: F2, the menu's columns and rows where the game says
    // they stand (DIVERSES, VERRÜCKT, ANLEITUNG and its item: the manual), CURSOR unten, RETURN,
    // then back to the game by SPIELABLAUF and ZURÜCK ZUM SPIEL.
    await untilPlaying(page, check);
    check(await finger.tapKey('F2'), 'F2 is tapped in the game\'s key bar');
    check(await untilKeyBar(page, 'Enter F1', 30), 'the menu opens');
    const lightGray = '170,170,170';  // a highlighted item's bar, at its top left corner
    check(await finger.tapPick('d'), 'the menu names the DIVERSES title as a place to tap');
    check(await waitPixel(page, 348, 46, lightGray, 20), 'a tap on DIVERSES opens its column with TON highlighted');
    check(await finger.tapPick('v'), 'the menu names VERRÜCKT as a place to tap');
    check(await waitPixel(page, 348, 78, lightGray, 20) && await pixel(page, 348, 46) !== lightGray, 'a tap on VERRÜCKT highlights it');
    check(await finger.tapPick('a'), 'the menu names the ANLEITUNG title as a place to tap');
    check(await waitPixel(page, 48, 46, lightGray, 20), 'a tap on ANLEITUNG opens its column');
    check(await finger.tapPick('Enter'), 'the highlighted ANLEITUNG is a place to tap for RETURN');
    check(await untilKeyBar(page, 'Enter Up Down', 30), 'the manual opens');
    const pageBefore = await page.evaluate(() => Array.from(document.getElementById('screen').getContext('2d').getImageData(104, 110, 412, 182).data).join());
    await finger.tapKey('Down');
    await page.waitForTimeout(600);
    const pageAfter = await page.evaluate(() => Array.from(document.getElementById('screen').getContext('2d').getImageData(104, 110, 412, 182).data).join());
    check(pageBefore !== pageAfter, 'a tap on "CURSOR unten" turns the manual\'s page');
    await finger.tapKey('Enter');
    check(await untilKeyBar(page, 'Enter F1', 30), 'RETURN closes the manual, the menu stays');
    check(await finger.tapPick('s'), 'the menu names the SPIELABLAUF title as a place to tap');
    check(await waitPixel(page, 182, 46, lightGray, 20), 'a tap on SPIELABLAUF highlights ZURÜCK ZUM SPIEL');
    check(await finger.tapPick('Enter'), 'the highlighted ZURÜCK ZUM SPIEL is a place to tap for RETURN');
    check(await untilKeyBar(page, 'F1 F2 Esc Space', 30), 'a tap on ZURÜCK ZUM SPIEL leads back to the game');
    // Leaving: ESC, J; the best list shows the result, then the farewell, sped by taps on RETURN.
    const score = (await gameState(page)).score;
    await finger.tapKey('Esc');
    check(await untilKeyBar(page, 'j n', 30), 'ESC asks whether to leave');
    await finger.tapKey('j');
    const bestList = () => page.evaluate(() => { try { return FS.readFile('/data/besten.dat', { encoding: 'utf8' }); } catch { return ''; } });
    let list = '';
    for (let i = 0; i < 100 && !/\sWeb\s/.test(list = await bestList()); ++i) await page.waitForTimeout(200);
    check(score > 0 && new RegExp(`^${score}\\s+Web\\s`, "m").test(list), `the result ${score} enters the best list: ${JSON.stringify(list)}`);
    const offered = () => page.evaluate(() => !document.getElementById('again').hidden);
    for (let i = 0; i < 300 && !await offered(); ++i) { await finger.tapElement('#keys [data-key=Enter]'); await page.waitForTimeout(200); }
    check(await offered(), 'after the farewell the page offers to play again');
  }
  check(await page.evaluate(() => window.keyEvents) === 0, `not one keyboard event was made (${await page.evaluate(() => window.keyEvents)})`);
}

for (const [phone, landscape, full] of [['Pixel 7', false, true], ['iPhone 13', true, true], ['Pixel 7', true, false], ['iPhone 13', false, false]]) {
  test(`by touch alone on a ${phone}-sized phone, ${landscape ? 'landscape' : 'portrait'}: ${full ? 'the name by the phone\'s keyboard, picture 1 by swipes, the menu, a manual page, the best list and leaving by taps' : 'steered by a swipe and the d-pad, F1 by a tap'}`,
    { context: phoneContext(phone, landscape), init: countKeyEvents }, async (page, check) => playByTouch(page, check, { phone, landscape, full }));
}

test('offline: after one visit the page starts and plays without a network, and Chromium finds it installable', { context: phoneContext('Pixel 7', false), init: countKeyEvents, profile: true }, async (page, check) => {
  await page.goto(main.url);
  await started(page);
  const controlled = await page.waitForFunction(() => navigator.serviceWorker?.controller, null, { timeout: 15000 }).then(() => true, () => false);
  check(controlled, 'a service worker takes the page over on the first visit');
  const cdp = await page.context().newCDPSession(page);
  const manifest = await cdp.send('Page.getAppManifest');
  check(manifest.errors.length === 0 && /manifest\.webmanifest$/.test(manifest.url), `the manifest reads without errors: ${JSON.stringify(manifest.errors)}`);
  const parsed = JSON.parse(manifest.data || '{}');
  const sizes = (parsed.icons || []).map(i => `${i.sizes}:${i.purpose}`);
  check(sizes.includes('192x192:any') && sizes.includes('512x512:any') && sizes.includes('512x512:maskable'), 'icons of 192 and 512, one maskable: ' + sizes.join(' '));
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  check(installabilityErrors.length === 0, `Chromium's installability check finds no error: ${JSON.stringify(installabilityErrors)}`);
  await page.context().setOffline(true);
  await page.reload();
  const ready = await started(page).then(() => true, () => false);
  check(ready, 'offline, the reloaded page loads the game');
  if (!ready) return;
  const finger = await Finger.on(page);
  await finger.tapElement('#start');
  await enterNameByTouch(page, finger, check, 'Off');
  await untilPlaying(page, check);
  check((await gameState(page)).playerName.trim() === 'Off', 'offline, the game plays: the name is entered');
  await finger.swipe('Up');
  await page.waitForTimeout(500);
  check((await gameState(page)).heading === 'o', 'offline, a swipe steers the worm up: ' + (await gameState(page)).heading);
  for (const icon of ['/favicon.ico', '/icon-192.png']) {
    await page.context().setOffline(false);
    const r = await page.request.get(main.url.replace(/\/$/, '') + icon);
    check(r.ok() && (r.headers()['content-type'] || '').startsWith('image/'), `${icon} is served as an image (${r.status()})`);
  }
});

test('a phone with a keyboard plays as a desktop: a key hides the touch controls, a touch shows them again; nothing selects or scrolls under a finger', { context: phoneContext('Pixel 7', false) }, async (page, check) => {
  await startGame(page, '#--name&Web');
  await untilPlaying(page, check);
  const shown = () => page.evaluate(() => getComputedStyle(document.getElementById('touch')).display !== 'none');
  check(await shown(), 'the touch controls are shown on a phone');
  const style = await page.evaluate(() => { const s = getComputedStyle(document.body); return [s.touchAction, s.userSelect || s.webkitUserSelect, s.overscrollBehaviorY]; });
  check(style[0] === 'none' && style[1] === 'none' && style[2] === 'none', 'no panning, zooming, selecting or pull-to-refresh on the page: ' + style.join(' '));
  await page.keyboard.press('ArrowDown');
  await page.waitForTimeout(300);
  check(!await shown(), 'a key pressed on a keyboard hides the touch controls');
  check((await gameState(page)).heading === 'u', 'and the key steers');
  const finger = await Finger.on(page);
  await finger.swipe('Left');
  await page.waitForTimeout(300);
  check(await shown(), 'a touch shows them again');
  check((await gameState(page)).heading === 'l', 'and the swipe steers: ' + (await gameState(page)).heading);
});

test('a new build replaces the offline copy whole, once no game runs', { profile: true }, async (page, check) => {
  const copy = await mkdtemp(join(work, 'site-'));
  await cp(dir, copy, { recursive: true });
  const server = await serve(copy);
  try {
    await page.goto(server.url);
    await started(page);
    await page.waitForFunction(() => navigator.serviceWorker?.controller, null, { timeout: 15000 });
    const first = await page.evaluate(() => caches.keys());
    // The next build: another version, and a page that says it is the next one.
    await writeFile(join(copy, 'sw.js'), readFileSync(join(copy, 'sw.js'), 'utf8').replace(/const version = '[^']*'/, "const version = 'next'"));
    await writeFile(join(copy, 'index.html'), readFileSync(join(copy, 'index.html'), 'utf8').replace('<title>', '<meta name="build" content="next"><title>'));
    await page.reload();
    const next = await page.waitForFunction(() => document.querySelector('meta[name=build]')?.content === 'next', null, { timeout: 20000 }).then(() => true, () => false);
    check(next, 'the page comes from the new build without a second reload by hand');
    await started(page);
    const kept = await page.evaluate(() => caches.keys());
    check(first.length === 1 && first[0] !== 'nelavi-next' && kept.length === 1 && kept[0] === 'nelavi-next', `one copy kept, the new one (${first} then ${kept})`);
    const files = await page.evaluate(async () => (await (await caches.open('nelavi-next')).keys()).length);
    check(files === 10, `the new copy holds all ten files (${files})`);
  } finally { await server.close(); }
});

// The page as the server of the shared best list serves it (under /play/): the box is offered,
// off; a game played with it ticked enters the server's list with the result its replay gives,
// the answer shown beside the box; the server's page lists the entry and "ansehen" plays it.
// Served without that server (every other case), the page offers no box.
test('served by the shared list\'s server, the page enters a result there when ticked, and the server\'s page watches it', {}, async (page, check) => {
  const serverBin = process.env.NELAVI_SERVER, gameBin = process.env.NELAVI_GAME;
  if (!serverBin || !gameBin) { check(false, 'NELAVI_SERVER and NELAVI_GAME must name the server and the game (tools/web.sh test does)'); return; }
  await page.goto(main.url);
  await started(page);
  await page.waitForTimeout(500);
  check(await page.locator('#shared-box').count() === 0, 'a page not served by the shared list offers no box');
  const home = await mkdtemp(join(work, 'server-'));
  const server = spawn(serverBin, ['--listen', '127.0.0.1:0', '--port-file', join(home, 'port'), '--database', 'sqlite:' + join(home, 'results.db'),
    '--game', gameBin, '--web', dir, '--work-dir', home, '--rate', '0', '--replay-memory', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let said = '';
  server.stderr.on('data', d => { said += d; });
  try {
    let port = '';
    for (let i = 0; i < 300 && !port; ++i) {
      try { port = readFileSync(join(home, 'port'), 'utf8').trim(); } catch { await new Promise(r => setTimeout(r, 50)); }
    }
    if (!port) { check(false, 'the server did not listen: ' + said); return; }
    const origin = `http://127.0.0.1:${port}`;
    // A best list of worse results than none, so the game of no points enters it.
    await page.goto(origin + '/play/#--name&Anna');
    await started(page);
    await page.evaluate(() => {
      FS.writeFile('/data/besten.dat', '-5 Alt 1 1 1990\n'.repeat(10));
      return new Promise(done => FS.syncfs(false, done));
    });
    await page.reload();
    await started(page);
    const box = page.locator('#shared-box');
    check(await box.waitFor({ timeout: 10000 }).then(() => true, () => false), 'the page served by the shared list offers the box');
    if (await box.count() !== 1) return;
    check(/Ergebnis in die gemeinsame Bestenliste eintragen/.test(await page.locator('#shared').textContent()), 'the box says what it does');
    check(!(await box.isChecked()), 'the box is off until ticked');
    await box.check();
    await page.click('#start');
    await untilPlaying(page, check);
    // The worms run into the border one after another; "NOCH EIN SPIEL?" n ends the game and
    // its result enters the best list.
    const answer = page.locator('#shared-answer');
    let text = '';
    for (let i = 0; i < 240 && !/Bestenliste: Platz|Nicht eingetragen|nicht erreichbar/.test(text); ++i) {
      await page.keyboard.press('n');
      await page.waitForTimeout(500);
      text = (await answer.textContent()) || '';
    }
    check(/^Gemeinsame Bestenliste: Platz 1, 0 Punkte von Anna$/.test(text), `the server's answer beside the box: ${JSON.stringify(text)}`);
    const list = await (await fetch(origin + '/api/v1/results?period=all&limit=10')).json();
    check(list.results && list.results.length === 1 && list.results[0].name === 'Anna' && list.results[0].picture === 1,
      `the server ranked the replay's result: ${JSON.stringify(list)}`);
    // The server's page: the entry, and "ansehen" plays its recording in the page.
    await page.goto(origin + '/');
    check(/Anna/.test(await page.locator('body').textContent()), 'the server\'s page lists Anna');
    await page.locator('a.watch').first().click();
    await page.waitForURL(/\/play\/.*dropped/);
    await started(page);
    await page.click('#start');
    await untilPlaying(page, check);
    const state = await gameState(page);
    check(state.level === 1 && /Anna/.test(state.playerName), `watching plays Anna's game at picture 1: ${state.level} ${state.playerName}`);
  } finally {
    server.kill('SIGTERM');
    await new Promise(r => { server.once('exit', r); setTimeout(r, 5000); });
  }
});

// ---- running them ----
const failed = [];
async function runCase(c) {
  // A case that needs a profile of its own (Chromium finds nothing installable in a context
  // without one) runs in a browser of its own.
  const context = c.options.profile
    ? await chromium.launchPersistentContext(await mkdtemp(join(work, 'profile-')), { executablePath, headless: true, args: browserArgs, ...c.options.context })
    : await browser.newContext(c.options.context || {});
  if (c.options.init) await context.addInitScript(c.options.init);
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', e => { if (!c.name.startsWith('a load')) problems.push('page error: ' + e.message); });
  const began = Date.now();
  try {
    await c.body(page, (ok, what) => { if (!ok) problems.push(what); });
  } catch (e) {
    problems.push('stopped: ' + e.message.split('\n')[0]);
  }
  await context.close();
  if (c.options.profile) await context.browser()?.close();
  console.log(`${problems.length ? 'FAIL' : 'ok  '} ${c.name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  for (const p of problems) console.log('     ' + p);
  if (problems.length) failed.push(c.name);
}
try {
  const chosen = cases.filter(c => !only.length || only.some(o => c.name.includes(o)));
  // Cases that mostly wait (the farewell's long animation) run beside the others.
  const alongside = chosen.filter(c => c.options.alongside).map(runCase);
  for (const c of chosen.filter(c => !c.options.alongside)) await runCase(c);
  await Promise.all(alongside);
} finally {
  await browser.close();
  await main.close();
  await rm(work, { recursive: true, force: true });
}
const passed = cases.filter(c => !only.length || only.some(o => c.name.includes(o))).length - failed.length;
console.log(`browser test: ${passed} passed, ${failed.length} failed`);
if (failed.length) { console.log(`browser test failed: ${failed.join('; ')}`); process.exit(1); }
