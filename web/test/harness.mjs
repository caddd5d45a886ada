// The browser tests' harness: a local server for build/web/, an Xvfb of its own where the page should run on
// the machine's GL (llvmpipe here) through ANGLE, and Debian's Chromium driven by puppeteer-core. Each
// session starts its own and stops everything it started, temporary profile included.
//   const s = await startSession({ gl: 'angle-gl' | 'swiftshader', port });
//   const page = await s.open('mode=400x300&start=30&hold=1&fixed-fps=10');
//   await page.waitTitle(/^Time 30\.00/); const png = await page.shotCanvas(); page.lines, page.errors
//   await s.stop();
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

export const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// What a session started, stopped however the test process ends (a signal, a closed pipe, an uncaught error).
const live = new Set();
process.on('exit', () => {
  for (const s of live) {
    // Each runs in a process group of its own (puppeteer starts Chromium so): the group goes, helpers too.
    for (const p of [s.browser && s.browser.process(), s.server, s.xvfb && s.xvfb.xvfb])
      if (p && p.exitCode === null) try { process.kill(-p.pid, 'SIGKILL'); } catch { try { p.kill('SIGKILL'); } catch {} }
    rmSync(s.profile, { recursive: true, force: true, maxRetries: 20, retryDelay: 50 });   // Chromium may still write
  }
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(128 + 2));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(what, test, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const v = await test();
    if (v) return v;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// web/serve.sh on `port`, answered once it serves the page.
async function startServer(port) {
  const server = spawn(join(root, 'web', 'serve.sh'), [String(port)], { stdio: 'ignore', detached: true });
  await waitFor(`the server on port ${port}`, async () => {
    try { return (await fetch(`http://127.0.0.1:${port}/index.html`, { method: 'HEAD' })).ok; } catch { return false; }
  }, 10000);
  return server;
}

// An Xvfb on a display it picks itself (-displayfd), ready once it names it.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'], detached: true });
  let text = '';
  xvfb.stdio[3].on('data', (d) => { text += d; });
  const display = await waitFor('Xvfb to name its display', () => (/^\d+\n/.test(text) ? text.trim() : null), 10000);
  return { xvfb, display: ':' + display };
}

function stopProcess(p) {
  if (!p || p.exitCode !== null) return Promise.resolve();
  return new Promise((r) => {
    p.once('exit', r);
    try { process.kill(-p.pid, 'SIGTERM'); } catch { r(); }
  });
}

const chromiumArgs = {
  // WebGL 2 on SwiftShader, Chromium's CPU renderer: no display needed.
  swiftshader: ['--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  // WebGL 2 through ANGLE on the X server's GL: Mesa's llvmpipe under Xvfb.
  'angle-gl': ['--use-gl=angle', '--use-angle=gl', '--ozone-platform=x11', '--ignore-gpu-blocklist'],
};

// Starts the server, (for angle-gl) Xvfb, and Chromium with `deviceScaleFactor` device pixels a CSS pixel.
// `port` must be free.
export async function startSession({ gl = 'swiftshader', port, deviceScaleFactor = 1 }) {
  const s = { gl, port, deviceScaleFactor, server: null, xvfb: null, browser: null, profile: mkdtempSync(join(tmpdir(), 'lumaris-chromium-')) };
  live.add(s);
  s.stop = async () => {
    if (s.browser) await s.browser.close().catch(() => {});
    await stopProcess(s.server);
    if (s.xvfb) await stopProcess(s.xvfb.xvfb);
    rmSync(s.profile, { recursive: true, force: true });
    live.delete(s);
  };
  try {
    if (!existsSync(join(root, 'build', 'web', 'index.html'))) throw new Error('no build/web/: run web/build.sh');
    s.server = await startServer(port);
    const env = { ...process.env };
    if (gl === 'angle-gl') {
      s.xvfb = await startXvfb();
      env.DISPLAY = s.xvfb.display;
    }
    const args = [...chromiumArgs[gl], '--disable-background-networking', '--disable-component-update', '--no-first-run',
      '--autoplay-policy=no-user-gesture-required', `--force-device-scale-factor=${deviceScaleFactor}`, '--window-size=1024,768',
      `--user-data-dir=${s.profile}`];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    s.browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args, headless: gl === 'swiftshader',
      env, defaultViewport: null, protocolTimeout: 120000 });
    s.open = (query) => openPage(s, query);
  } catch (e) {
    await s.stop();
    throw e;
  }
  return s;
}

// Opens the page with `query`; the page's console lines and uncaught errors are collected from the start.
async function openPage(s, query) {
  const page = await s.browser.newPage();
  const p = { page, lines: [], errors: [] };
  page.on('console', (m) => p.lines.push(m.text()));
  page.on('pageerror', (e) => p.errors.push(String((e && e.stack) || e)));
  page.on('requestfailed', (r) => p.errors.push('request failed: ' + r.url()));
  await page.setViewport({ width: 1024, height: 768, deviceScaleFactor: s.deviceScaleFactor });
  p.opened = Date.now();
  await page.goto(`http://127.0.0.1:${s.port}/index.html?${query}`);
  p.title = () => page.title();
  // Waits until the title matches; an exit, abort or uncaught error first fails at once.
  p.waitTitle = (re, ms = 120000) => waitFor(`a title matching ${re}`, async () => {
    const bad = p.errors[0] || p.lines.find((l) => /lumaris: (exit|abort)|CRITICAL ERROR/.test(l));
    if (bad) throw new Error(`the page stopped before a title matching ${re}: ${bad}`);
    const t = await page.title();
    return re.test(t) ? t : null;
  }, ms);
  p.shotCanvas = async () => Buffer.from(await (await page.$('canvas')).screenshot({ type: 'png' }));
  // The renderer WebGL 2 runs on here (a context of its own, unmasked).
  p.renderer = () => page.evaluate(() => {
    const g = document.createElement('canvas').getContext('webgl2');
    const ext = g && g.getExtension('WEBGL_debug_renderer_info');
    return g ? (ext ? g.getParameter(ext.UNMASKED_RENDERER_WEBGL) : g.getParameter(g.RENDERER)) : 'no WebGL 2';
  });
  p.canvasBox = () => page.evaluate(() => {
    const c = document.querySelector('canvas'), r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, pixels: [c.width, c.height], dpr: devicePixelRatio };
  });
  p.close = () => page.close();
  return p;
}
