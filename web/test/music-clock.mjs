// The music against the demo clock in a real browser: plays build/web/ (web/build.sh) in Debian's headless
// Chromium on the real clock, waits for the music to sound, then for 20 s samples, in one call into the
// page each time, the music's position as heard (Module.lumarisMusic, from the AudioContext's output
// timestamp) and the demo clock as it reads at that moment (Module._lumaris_demo_clock). Fails when they
// are ever more than 50 ms apart, or when the music never sounds. Launches as play.mjs does. With `gesture`
// the browser keeps its autoplay policy: the music must stay silent (its context suspended) for 3 s of
// play, and join the clock at the first click on the canvas.
// node music-clock.mjs [QUERY] [SECONDS_OF_PLAY] [gesture]; LUMARIS_MUSIC_TRACE=1 prints the difference
// every second, LUMARIS_MUSIC_LIMIT_MS sets the limit (50).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const query = process.argv[2] || 'mode=160x120&start=20';
const playSeconds = Number(process.argv[3] || 20);
const gesture = process.argv[4] === 'gesture';
const limit = Number(process.env.LUMARIS_MUSIC_LIMIT_MS ?? 50) / 1000;
const port = 18200 + (process.pid % 100);

const server = spawn(join(here, '..', 'serve.sh'), [String(port)], { stdio: 'ignore' });
const profile = mkdtempSync(join(tmpdir(), 'lumaris-chromium-'));
// Headless Chromium has no sound card here: its audio service falls back to a fake output that still
// consumes samples on the real clock, which is what the AudioContext's clock runs on.
const args = ['--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--no-first-run', `--user-data-dir=${profile}`,
  gesture ? '--autoplay-policy=document-user-activation-required' : '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
let browser;
let failed = false;
const fail = (why) => { console.error('FAIL: ' + why); failed = true; };
try {
  await new Promise((r) => setTimeout(r, 700));
  browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args, headless: true });
  const page = await browser.newPage();
  page.on('console', (m) => { if (/^lumaris:|Error|error/.test(m.text())) console.log('console: ' + m.text()); });
  page.on('pageerror', (e) => fail('pageerror: ' + (e && (e.stack || e.message))));
  await page.goto(`http://127.0.0.1:${port}/index.html?${query}`);
  // Read through the protocol with no user gesture: puppeteer's page.evaluate runs as one, which would
  // count as the click the page waits for.
  const cdp = await page.createCDPSession();
  const probe = async () => (await cdp.send('Runtime.evaluate', {
    returnByValue: true, userGesture: false, expression: `(() => {
      const m = window.Module;
      if (!m || !m.calledRun || !m.lumarisMusic || !m._lumaris_demo_clock) return null;
      return { music: m.lumarisMusic.position(), demo: m._lumaris_demo_clock(), state: m.lumarisMusic.state() };
    })()` })).result.value;
  let s = null;
  if (gesture) {
    for (const end = Date.now() + 120000; Date.now() < end && !(s && s.demo >= 0); await new Promise((r) => setTimeout(r, 250)))
      s = await probe();
    await new Promise((r) => setTimeout(r, 3000));
    s = await probe();
    console.log(`before a click: context ${s.state}, music ${s.music}, demo time ${s.demo.toFixed(2)} s`);
    if (s.state === 'running' || s.music >= 0) fail('the music sounded before a gesture');
    await page.mouse.click(20, 20);
  }
  // Loading, then the first frame and the decoded music: the music sounds.
  for (const end = Date.now() + 120000; Date.now() < end; await new Promise((r) => setTimeout(r, 250))) {
    s = await probe();
    if (s && s.music >= 0 && s.demo >= 0) break;
  }
  if (!s || s.music < 0) throw new Error(`the music never sounded (context ${s ? s.state : 'not made'})`);
  const diffs = [];
  let silent = 0;
  for (const end = Date.now() + playSeconds * 1000; Date.now() < end; await new Promise((r) => setTimeout(r, 100))) {
    s = await probe();
    if (s.music < 0) { ++silent; continue; }
    diffs.push(s.music - s.demo);
    if (process.env.LUMARIS_MUSIC_TRACE && diffs.length % 10 === 1) console.log(`  at ${s.demo.toFixed(2)} s: ${((s.music - s.demo) * 1000).toFixed(1)} ms`);
  }
  const worst = diffs.reduce((a, d) => (Math.abs(d) > Math.abs(a) ? d : a), 0);
  const mean = diffs.reduce((a, d) => a + d, 0) / Math.max(1, diffs.length);
  console.log(`music - demo clock over ${playSeconds} s: ${diffs.length} samples, mean ${(mean * 1000).toFixed(1)} ms, ` +
              `worst ${(worst * 1000).toFixed(1)} ms, first ${(diffs[0] * 1000).toFixed(1)} ms, ` +
              `last ${(diffs[diffs.length - 1] * 1000).toFixed(1)} ms; silent samples ${silent}; demo time ${s.demo.toFixed(2)} s`);
  if (diffs.length < playSeconds * 5) fail(`only ${diffs.length} samples while the music sounded`);
  if (silent > 0) fail(`the music stopped sounding ${silent} times`);
  if (Math.abs(worst) > limit) fail(`the music was ${(worst * 1000).toFixed(1)} ms off the demo clock`);
} catch (e) {
  fail(String(e));
} finally {
  if (browser) await browser.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
