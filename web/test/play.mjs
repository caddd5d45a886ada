// Plays the browser build in Debian's headless Chromium (WebGL 2 on SwiftShader) from web/serve.sh and
// checks what a viewer would see: the loading screen's lines and a scene's first frame in the console, and
// a canvas that is not black. Outside CI: the build and a software-rendered page take minutes, not seconds.
// node play.mjs [QUERY] [SECONDS] [SCREENSHOT.png] [SETTLE]
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const query = process.argv[2] ?? 'mode=400x300&start=2&until=4&fixed-fps=10';
const seconds = Number(process.argv[3] ?? 120);
const shot = process.argv[4] ?? join(tmpdir(), 'lumaris-web.png');
const settle = Number(process.argv[5] ?? 3);   // seconds of play after the first frame, before the screenshot
const port = 18000 + (process.pid % 1000);

const expected = [
  /-- Loading tick: \d/,              // the loading screen's lines
  /Start: CLumarisScene\d/,           // a scene was made
];

const server = spawn(join(here, '..', 'serve.sh'), [String(port)], { stdio: 'ignore' });
const profile = mkdtempSync(join(tmpdir(), 'lumaris-chromium-'));
const args = ['--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--no-first-run', `--user-data-dir=${profile}`,
  '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
let browser;
const lines = [];
let failed = false;
const fail = (why) => { console.error('FAIL: ' + why); failed = true; };
try {
  await new Promise((r) => setTimeout(r, 700));
  browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args, headless: true });
  const page = await browser.newPage();
  page.on('console', (m) => { lines.push(m.text()); console.log('console: ' + m.text()); });
  page.on('pageerror', (e) => { const t = 'pageerror: ' + (e && (e.stack || e.message)) + ' ' + String(e); lines.push(t); console.log(t); });
  page.on('requestfailed', (r) => console.log('request failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) console.log('http ' + r.status() + ' ' + r.url()); });
  const t0 = Date.now();
  await page.goto(`http://127.0.0.1:${port}/index.html?${query}`);
  let firstFrame = null;
  while (Date.now() - t0 < seconds * 1000) {
    await new Promise((r) => setTimeout(r, 500));
    // The page's title is the render window's: "Time ..., Fps: ..." once a frame of the demo is drawn.
    if (firstFrame === null && /^Time \d/.test(await page.title())) firstFrame = Date.now() - t0;
    if (firstFrame !== null && Date.now() - t0 > firstFrame + settle * 1000) break;
    if (lines.some((l) => /lumaris: (exit|abort)|pageerror/.test(l))) break;
  }
  const title = await page.title();
  console.log(`title: ${title}; first frame line after ${firstFrame} ms; ran ${Date.now() - t0} ms`);
  const canvas = await page.$('canvas');
  const png = await canvas.screenshot({ type: 'png', timeout: 60000 });
  writeFileSync(shot, png);
  // Mean brightness of the canvas, measured in the page from the screenshot.
  const mean = await page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width; c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    let sum = 0;
    for (let i = 0; i < d.length; i += 4) sum += d[i] + d[i + 1] + d[i + 2];
    return sum / (d.length / 4) / 3;
  }, png.toString('base64'));
  console.log(`canvas screenshot ${shot}: mean brightness ${mean.toFixed(2)}`);
  if (firstFrame === null) fail('no frame of the demo was drawn (the title never showed its time)');
  for (const re of expected) if (!lines.some((l) => re.test(l))) fail(`no console line matches ${re}`);
  if (!(mean > 2)) fail('the canvas is black');
  if (lines.some((l) => /pageerror|lumaris: abort|CRITICAL ERROR/.test(l))) fail('the page reported an error');
} catch (e) {
  fail(String(e));
} finally {
  if (browser) await browser.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
