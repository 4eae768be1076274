// Where the page's main thread spends its time while the worm runs: a sampling profile of the
// JavaScript and WebAssembly (Chrome's own profiler through playwright-core), summed by
// function, busiest first. The compositor and raster threads and the GPU and audio processes
// are not in it (web/test/measure.mjs counts them).
//   node web/test/profile.mjs BUILD-DIR
import { chromium } from 'playwright-core';
import { readFileSync } from 'node:fs';
import { delimiter, join } from 'node:path';
import { serve } from '../serve.mjs';
const executablePath = (process.env.PATH || '').split(delimiter).map(d => join(d, 'chromium'))
  .find(f => { try { readFileSync(f, { flag: 'r' }); return true; } catch { return false; } });
if (!executablePath) { console.error('profile: no chromium on PATH'); process.exit(2); }
if (!process.argv[2]) { console.error('usage: node profile.mjs BUILD-DIR'); process.exit(2); }
const s = await serve(process.argv[2]);
const browser = await chromium.launch({ executablePath, args: ['--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'] });
const page = await browser.newPage();
await page.goto(s.url + '#--name&Web');
await page.waitForFunction(() => !document.getElementById('start').disabled);
await page.click('#start');
await page.waitForTimeout(3500);
await page.keyboard.press('ArrowDown'); await page.waitForTimeout(600); await page.keyboard.press('ArrowLeft');
const cdp = await page.context().newCDPSession(page);
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
await cdp.send('Profiler.start');
await page.waitForTimeout(6000);
const { profile } = await cdp.send('Profiler.stop');
const dt = (profile.endTime - profile.startTime) / profile.samples.length;
const self = new Map();
for (const n of profile.nodes) { const k = n.callFrame.functionName || '(anon ' + n.callFrame.url.split('/').pop() + ')'; self.set(k, (self.get(k) || 0) + n.hitCount * dt / 1000); }
const total = [...self.entries()].filter(([k]) => k !== '(idle)' && k !== '(program)').reduce((a, [, v]) => a + v, 0);
console.log('busy ms in 6 s (JavaScript and WebAssembly):', total.toFixed(1), ' program:', (self.get('(program)')||0).toFixed(1), 'idle', (self.get('(idle)')||0).toFixed(0), 'gc', (self.get('(garbage collector)')||0).toFixed(1));
console.log([...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `${v.toFixed(1)} ms ${k}`).join('\n'));
await browser.close(); await s.close();
