// The browser build in a real headless Chromium (found on PATH, never downloaded), driven by
// playwright-core, as a player meets it: the page loads and plays, keys reach the game wherever
// the focus is, a save survives a reload at once, a load failure says what happened, the
// picture is sharp at every pixel ratio and fits a small window, the worm keeps its pace, a
// hidden tab pauses, the sound comes back after the audio is interrupted.
//   node browser_test.mjs BUILD-DIR [HELP.png] [CASE-NAME-PART ...]
// HELP.png is the headless backend's picture of the help window (tools/web.sh test makes it);
// the canvas must show the same window pixel for pixel. Each case runs in a fresh browser
// context (its own storage). Exit code 0 when all holds; 1 with one line per failed case.
import { chromium } from 'playwright-core';
import { access, cp, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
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
const browser = await chromium.launch({
  executablePath, headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
});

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

// Load failures: each says in one German sentence what happened and what to do.
const failures = [
  { what: 'without nelavi.wasm', prepare: async d => rm(join(d, 'nelavi.wasm')), words: /nelavi\.wasm/ },
  { what: 'with a broken nelavi.wasm', prepare: async d => writeFile(join(d, 'nelavi.wasm'), 'not a module'), words: /nelavi\.wasm/ },
  { what: 'without nelavi.js', prepare: async d => rm(join(d, 'nelavi.js')), words: /nelavi\.js/ },
  { what: 'without WebAssembly', init: () => { delete window.WebAssembly; }, words: /WebAssembly/ },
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
      for (let i = 0; i < 100 && !(note = await noteText(page)); ++i) await page.waitForTimeout(100);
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
// only) is told the game needs a keyboard.
for (const small of [
  { what: 'a window 500 px wide', context: { viewport: { width: 500, height: 700 } }, touch: false },
  { what: 'a phone', context: { viewport: { width: 390, height: 700 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, touch: true },
]) {
  test(`${small.what} shows the whole picture${small.touch ? ' and is told a keyboard is needed' : ''}`, { context: small.context }, async (page, check) => {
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
    check(/Tastatur/.test(note) === small.touch, `${small.touch ? '' : 'no '}word that a keyboard is needed: ${JSON.stringify(note)}`);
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

// ---- running them ----
const failed = [];
async function runCase(c) {
  const context = await browser.newContext(c.options.context || {});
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
