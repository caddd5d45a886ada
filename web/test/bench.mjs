// The browser's figures against the native program's, outside CI (web/bench.sh runs it with its own Xvfb
// and server). Modes:
//   frames  each scene's mean frame: the page's own benchmark (?benchmark=1, the program's report in the
//           console) in Chromium on llvmpipe (ANGLE on GL under Xvfb) and on SwiftShader, alternated with
//           the native program's `--benchmark --gl es3` with Mesa offering OpenGL ES 3.0 without the extras;
//           also the page's first frame and the native start-up
//   pacing  the frame loop in play: when the page presents (its blit to the canvas), the browser's
//           frames, and the zero-delay timeouts it is asked for
//   first   the first frame of play after opening the page with an empty cache, from web/serve.sh (PORT,
//           gzip copies) and from a plain static server (PORT + 1)
// node bench.mjs MODE PORT LUMARIS_BIN [ROUNDS]
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const [mode = 'frames', portText = '18400', bin = '', roundsText = '3'] = process.argv.slice(2);
const port = Number(portText);
const rounds = Number(roundsText);
const size = '800x600';
const scenes = [{ name: 'LumarisScene1', start: 30 }, { name: 'LumarisScene2', start: 100 }, { name: 'LumarisScene4', start: 150 }];
const withoutExtras = '-GL_EXT_clip_control -GL_ARB_clip_control -GL_ARB_direct_state_access ' +
  '-GL_EXT_texture_format_BGRA8888 -GL_EXT_read_format_bgra -GL_EXT_draw_elements_base_vertex ' +
  '-GL_OES_draw_elements_base_vertex -GL_NV_polygon_mode -GL_EXT_texture_mirror_clamp_to_edge ' +
  '-GL_ARB_texture_mirror_clamp_to_edge -GL_EXT_provoking_vertex -GL_ARB_provoking_vertex';

// The two ways of running Chromium: on llvmpipe through ANGLE's GL backend in the X server, or headless
// on SwiftShader.
const kinds = {
  llvmpipe: { headless: false, args: ['--use-gl=angle', '--use-angle=gl', '--ozone-platform=x11', '--ignore-gpu-blocklist'] },
  swiftshader: { headless: true, args: ['--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'] },
};

async function withBrowser(kind, body) {
  const profile = mkdtempSync(join(tmpdir(), 'lumaris-bench-'));
  const args = [...kinds[kind].args, '--disable-background-networking', '--disable-component-update', '--no-first-run',
    `--user-data-dir=${profile}`, '--autoplay-policy=no-user-gesture-required', '--window-size=900,700',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args, headless: kinds[kind].headless,
    defaultViewport: null, protocolTimeout: 600000 });
  try {
    return await body(browser);
  } finally {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

// The renderer behind the page's WebGL 2, as the driver names it.
async function renderer(page) {
  return page.evaluate(() => {
    const gl = document.createElement('canvas').getContext('webgl2');
    const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
    return gl ? gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) : 'no WebGL 2';
  });
}

// Opens the page with `query`; resolves with the console's lines once `done` matches one, or fails after
// `seconds`. The page records when its title first shows a frame's time.
async function play(browser, query, done, seconds) {
  const page = await browser.newPage();
  const lines = [];
  let finish;
  const finished = new Promise((resolve) => { finish = resolve; });
  page.on('console', (m) => { const t = m.text(); lines.push(t); if (done.test(t)) finish(); });
  page.on('pageerror', (e) => { lines.push('pageerror: ' + String(e)); finish(); });
  await page.evaluateOnNewDocument(() => {
    window.lumarisBench = { firstFrame: null };
    new MutationObserver(() => {
      if (window.lumarisBench.firstFrame === null && /^Time \d/.test(document.title))
        window.lumarisBench.firstFrame = performance.now();
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.goto(`http://127.0.0.1:${port}/index.html?${query}`);
  const timer = setTimeout(finish, seconds * 1000);
  await finished;
  clearTimeout(timer);
  return { page, lines };
}

function reportOf(lines, where) {
  const json = lines.filter((l) => l.startsWith('{"width"')).pop();
  if (!json) throw new Error(`${where}: no benchmark report; last lines:\n${lines.slice(-8).join('\n')}`);
  return JSON.parse(json);
}

function native(scene) {
  const env = { ...process.env, MESA_GLES_VERSION_OVERRIDE: '3.0', MESA_EXTENSION_OVERRIDE: withoutExtras };
  delete env.DISPLAY;
  const r = spawnSync(bin, ['--benchmark', '--gl', 'es3', '--mode', size, '--start', String(scene.start), '--until',
    String(scene.start + 2)], { env, encoding: 'utf8' });
  const json = (r.stdout || '').split('\n').filter((l) => l.startsWith('{"width"')).pop();
  if (r.status !== 0 || !json) throw new Error(`native ${scene.name}: exit ${r.status}\n${r.stderr}`);
  return JSON.parse(json);
}

async function browserFrames(browser, scene) {
  const query = `benchmark=1&mode=${size}&start=${scene.start}&until=${scene.start + 2}`;
  const { page, lines } = await play(browser, query, /^\{"width"|lumaris: (exit|abort)/, 300);
  const firstFrame = await page.evaluate(() => window.lumarisBench.firstFrame);
  await page.close();
  return { report: reportOf(lines, `page ${scene.name}`), firstFrame };
}

const sceneMean = (report, name) => (report.scenes.find((s) => s.scene === name) || {}).mean_ms;
const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
const fmt = (x, d = 2) => (x === undefined || Number.isNaN(x) ? '-' : x.toFixed(d));

async function frames() {
  const figures = { native: {}, llvmpipe: {}, swiftshader: {} };
  const startup = { native: [], llvmpipe: [], swiftshader: [] };
  const firstFrame = { llvmpipe: [], swiftshader: [] };
  for (const s of scenes) for (const k of Object.keys(figures)) figures[k][s.name] = [];
  const names = {};
  for (const kind of ['llvmpipe', 'swiftshader']) {
    await withBrowser(kind, async (browser) => {
      const probe = await browser.newPage();
      await probe.goto(`http://127.0.0.1:${port}/index.html?mode=16x16&until=0.01`);
      names[kind] = await renderer(probe);
      await probe.close();
      // SwiftShader is about three times slower: one round is enough for its figure.
      const n = kind === 'llvmpipe' ? rounds : 1;
      for (let r = 0; r < n; ++r) {
        for (const s of scenes) {
          if (kind === 'llvmpipe') {
            const rep = native(s);
            figures.native[s.name].push(sceneMean(rep, s.name));
            startup.native.push(rep.startup_s);
          }
          const { report, firstFrame: ff } = await browserFrames(browser, s);
          figures[kind][s.name].push(sceneMean(report, s.name));
          startup[kind].push(report.startup_s);
          if (ff !== null) firstFrame[kind].push(ff / 1000);
          const frameCount = (report.scenes.find((x) => x.scene === s.name) || {}).frames;
          console.error(`round ${r + 1} ${kind} ${s.name}: page ${fmt(sceneMean(report, s.name))} ms (${frameCount} frames)` +
            (kind === 'llvmpipe' ? `, native ${fmt(figures.native[s.name].at(-1))} ms` : ''));
        }
      }
    });
  }
  console.log(`renderers: llvmpipe run: ${names.llvmpipe}; swiftshader run: ${names.swiftshader}`);
  console.log(`mean frame at ${size}, ms (${rounds} alternated rounds; SwiftShader one)`);
  console.log('scene            native-es3   llvmpipe  ratio   swiftshader  ratio');
  for (const s of scenes) {
    const n = mean(figures.native[s.name]), l = mean(figures.llvmpipe[s.name]), w = mean(figures.swiftshader[s.name]);
    console.log(`${s.name.padEnd(16)} ${fmt(n).padStart(10)} ${fmt(l).padStart(10)} ${fmt(l / n).padStart(6)} ` +
      `${fmt(w).padStart(12)} ${fmt(w / n).padStart(6)}`);
  }
  console.log(`start-up (first frame done), s: native ${fmt(mean(startup.native), 3)}; page on llvmpipe ` +
    `${fmt(mean(startup.llvmpipe), 3)}, on SwiftShader ${fmt(mean(startup.swiftshader), 3)} (from the page's opening)`);
}

// Play at the mode's size from 30 s and watch the loop from the page: each blit to the canvas is a
// presented frame; each requestAnimationFrame callback the browser runs is one of its frames.
async function pacing(kind) {
  return withBrowser(kind, async (browser) => {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(() => {
      const b = (window.lumarisPacing = { presents: [], frames: [], timeouts: 0 });
      const blit = WebGL2RenderingContext.prototype.blitFramebuffer;
      WebGL2RenderingContext.prototype.blitFramebuffer = function (...a) {
        if (this.getParameter(this.DRAW_FRAMEBUFFER_BINDING) === null) b.presents.push(performance.now());
        return blit.apply(this, a);
      };
      const timeout = window.setTimeout;
      window.setTimeout = function (f, ms, ...rest) {
        if (!ms) b.timeouts++;
        return timeout.call(this, f, ms, ...rest);
      };
      const tick = (t) => { b.frames.push(t); requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    await page.goto(`http://127.0.0.1:${port}/index.html?mode=${size}&start=30&until=60`);
    await page.waitForFunction(() => /^Time \d/.test(document.title), { timeout: 120000, polling: 200 });
    await new Promise((r) => setTimeout(r, 2000));
    const t0 = await page.evaluate(() => { const b = window.lumarisPacing; b.presents = []; b.frames = []; b.timeouts = 0; return performance.now(); });
    await new Promise((r) => setTimeout(r, 6000));
    const b = await page.evaluate(() => ({ ...window.lumarisPacing, now: performance.now() }));
    const seconds = (b.now - t0) / 1000;
    const gaps = b.presents.slice(1).map((t, i) => t - b.presents[i]).sort((x, y) => x - y);
    const pick = (q) => gaps[Math.min(gaps.length - 1, Math.floor(q * gaps.length))];
    const m = mean(gaps);
    const sd = Math.sqrt(mean(gaps.map((g) => (g - m) ** 2)));
    // A browser frame shows at most one of the frames presented since the one before.
    let shown = 0;
    for (let i = 1; i < b.frames.length; ++i)
      if (b.presents.some((p) => p >= b.frames[i - 1] && p < b.frames[i])) ++shown;
    console.log(`${kind}: ${fmt(b.presents.length / seconds, 1)} presents/s, ${fmt(b.frames.length / seconds, 1)} browser ` +
      `frames/s, ${fmt(shown / seconds, 1)} with a new picture; gap between presents mean ${fmt(m)} ms, sd ${fmt(sd)}, ` +
      `median ${fmt(pick(0.5))}, p95 ${fmt(pick(0.95))}, max ${fmt(gaps.at(-1))}; zero timeouts ${fmt(b.timeouts / seconds, 1)}/s`);
  });
}

// From the page's opening (its time origin) to the first present and to the title's first frame time,
// and the bytes that came over the wire.
async function first(kind, server, n) {
  const presents = [], titles = [], bytes = [];
  for (let r = 0; r < n; ++r) {
    await withBrowser(kind, async (browser) => {
      const page = await browser.newPage();
      let wire = 0;
      const cdp = await page.createCDPSession();
      await cdp.send('Network.enable');
      cdp.on('Network.loadingFinished', (e) => { wire += e.encodedDataLength; });
      await page.evaluateOnNewDocument(() => {
        const b = (window.lumarisFirst = { present: null, title: null });
        const blit = WebGL2RenderingContext.prototype.blitFramebuffer;
        WebGL2RenderingContext.prototype.blitFramebuffer = function (...a) {
          if (b.present === null && this.getParameter(this.DRAW_FRAMEBUFFER_BINDING) === null) b.present = performance.now();
          return blit.apply(this, a);
        };
        new MutationObserver(() => {
          if (b.title === null && /^Time \d/.test(document.title)) b.title = performance.now();
        }).observe(document, { subtree: true, childList: true, characterData: true });
      });
      await page.goto(`http://127.0.0.1:${server}/index.html?mode=${size}`);
      await page.waitForFunction(() => window.lumarisFirst.title !== null, { timeout: 120000, polling: 100 });
      const b = await page.evaluate(() => window.lumarisFirst);
      presents.push(b.present / 1000);
      titles.push(b.title / 1000);
      bytes.push(wire);
    });
  }
  const which = server === port ? 'web/serve.sh' : 'plain server';
  console.log(`${kind}, ${which}: first present ${presents.map((x) => fmt(x)).join(' ')} s, first frame of the demo ` +
    `(title) ${titles.map((x) => fmt(x)).join(' ')} s; ${fmt(mean(bytes) / 1e6, 1)} MB over the wire`);
}

try {
  if (mode === 'frames') await frames();
  else if (mode === 'first') {
    for (const kind of ['llvmpipe', 'swiftshader']) for (const server of [port, port + 1]) await first(kind, server, rounds);
  }
  else if (mode === 'pacing') for (const kind of ['llvmpipe', 'swiftshader']) await pacing(kind);
  else throw new Error(`unknown mode ${mode}`);
} catch (e) {
  console.error('bench: ' + (e.stack || e));
  process.exit(1);
}
