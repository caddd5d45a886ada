// The browser build's checks in Chromium: the page loads and draws at the mode's size at the page's top
// left; held frames at 2, 30, 100 and 150 s match the native program's frames of the same run
// (--start T --hold, drawn by build/test's program) within the reference frames' allowance on llvmpipe
// through ANGLE under Xvfb, and within 3/255 mean on SwiftShader (whose figure is reported); and no WebGL
// error or uncaught exception comes over 10 s of each scene. WebGL errors are what Chromium reports in the
// console for every GL error a call makes ("WebGL: ..."), and what gl.getError still holds at the end.
// node browser-test.mjs [PORT]   (ports PORT and PORT+1; the native build in LUMARIS_NATIVE_BUILD or build/test)
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startSession, root } from './harness.mjs';
import { decodePng, compareFrames, withinTolerance } from './png.mjs';

const port = Number(process.argv[2] ?? 18150);
const native = process.env.LUMARIS_NATIVE_BUILD ?? join(root, 'build', 'test');
const kept = process.env.LUMARIS_WEB_KEEP ?? tmpdir();   // where frames that fail are left to look at
const work = mkdtempSync(join(tmpdir(), 'lumaris-web-test-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));
process.stdout.on('error', () => {});   // a reader that went away does not cut the run short of its cleanup
const times = [2, 30, 100, 150];
// At 30 s the television fills much of the picture, and its video frames come from another JPEG decoder
// (stb_image in the page, GStreamer's natively: up to 65/255 apart on single values, 2/255 on the mean):
// there up to 1 % of the values may be off by more than 4. The mean's allowance stays.
const offAllowance = { 30: 0.01 };
const scenes = [{ name: 'scene one', start: 2 }, { name: 'scene two', start: 100 }, { name: 'scene three', start: 150 }];
let failures = 0;
const check = (ok, what) => { console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); if (!ok) ++failures; };
const fmt = (d) => `mean ${d.mean.map((m) => m.toFixed(3)).join('/')}, ${(100 * d.offShare).toFixed(3)} % off by more than 4`;
const webglErrors = (p) => p.lines.filter((l) => /^WebGL: |GL_INVALID|GL ERROR/.test(l));

// The native program's held frame at T, the same options as the page's address.
function nativeFrame(t) {
  const file = join(work, `native-${t}.png`);
  const r = spawnSync(join(native, 'bin', 'lumaris'), ['--headless', '--mode', '400x300', '--fixed-fps', '10',
    '--start', String(t), '--hold', '--shot', `${t}:${file}`, '--log', join(work, `native-${t}.log`)],
  { cwd: join(native, 'bin'), encoding: 'utf8', timeout: 60000 });
  if (r.status !== 0 || !existsSync(file)) throw new Error(`the native program made no frame at ${t} s: ${r.stderr}`);
  return decodePng(file);
}

// The held frame at T in the page: once the title shows the held time, after two more passes.
async function heldFrame(s, t) {
  const p = await s.open(`mode=400x300&start=${t}&hold=1&fixed-fps=10`);
  const held = new RegExp(`^Time ${t.toFixed(2).replace('.', '\\.')}, Fps: `);
  await p.waitTitle(held);
  await new Promise((r) => setTimeout(r, 600));
  const png = await p.shotCanvas();
  const title = await p.title();
  const errors = [...p.errors, ...webglErrors(p)];
  await p.close();
  return { frame: decodePng(png), png, title, errors };
}

async function framesOn(gl, port, strict) {
  const s = await startSession({ gl, port });
  try {
    const renderer = await (async () => { const p = await s.open('mode=160x120'); const r = await p.renderer(); await p.close(); return r; })();
    console.log(`${gl}: WebGL 2 on ${renderer}`);
    if (gl === 'angle-gl') check(/llvmpipe/.test(renderer), `${gl}: the page runs on llvmpipe (${renderer})`);
    let worst = 0;
    for (const t of times) {
      const h = await heldFrame(s, t);
      const d = compareFrames(h.frame, nativeFrame(t));
      worst = Math.max(worst, ...d.mean);
      const ok = strict ? withinTolerance(d, offAllowance[t]) : Math.max(...d.mean) <= 3;
      if (!ok) writeFileSync(join(kept, `lumaris-web-${gl}-${t}.png`), h.png);
      check(ok, `${gl}: the held frame at ${t} s against the native one: ${fmt(d)}` +
        (ok ? '' : ` (kept in ${join(kept, `lumaris-web-${gl}-${t}.png`)})`));
      check(/^Time \d+\.\d\d, Fps: /.test(h.title), `${gl}: the title while held is "${h.title}"`);
      check(h.errors.length === 0, `${gl}: no WebGL error or uncaught exception at ${t} s` + (h.errors.length ? `: ${h.errors.slice(0, 3).join(' | ')}` : ''));
    }
    console.log(`${gl}: worst mean difference of the held frames ${worst.toFixed(3)}/255`);
  } finally {
    await s.stop();
  }
}

try {
  // Loads and draws, at the mode's size in CSS pixels at the top left, on a screen of two pixels a CSS pixel.
  {
    const s = await startSession({ gl: 'swiftshader', port, deviceScaleFactor: 2 });
    try {
      const p = await s.open('mode=400x300&start=30&fixed-fps=10');
      await p.waitTitle(/^Time \d/);
      const box = await p.canvasBox();
      check(box.left === 0 && box.top === 0 && box.width === 400 && box.height === 300,
        `the canvas sits at the top left at 400x300 CSS pixels: ${JSON.stringify(box)}`);
      check(p.lines.some((l) => /^-- Loading tick: \d/.test(l)) && p.lines.some((l) => /^Start: CLumarisScene\d/.test(l)),
        'the loading screen\'s lines and a scene\'s start are in the console');
      // Every mesh the scenes load is read: its materials are listed after it.
      const meshes = p.lines.filter((l) => l === 'Start: CMesh::LoadMeshFromResource').length;
      const read = p.lines.filter((l) => /^- Nr of materials: \d+$/.test(l)).length;
      check(meshes > 0 && read === meshes, `every mesh loaded is read (${read} of ${meshes})`);
      const f = decodePng(await p.shotCanvas());
      let sum = 0;
      for (const v of f.rgb) sum += v;
      check(sum / f.rgb.length > 2, `the canvas is drawn (mean brightness ${(sum / f.rgb.length).toFixed(1)})`);
    } finally {
      await s.stop();
    }
  }
  // 10 s of each scene at 10 frames a second, to the run's end: no WebGL error, no uncaught exception.
  {
    const s = await startSession({ gl: 'angle-gl', port: port + 1 });
    try {
      for (const sc of scenes) {
        const p = await s.open(`mode=400x300&start=${sc.start}&until=${sc.start + 10}&fixed-fps=10`);
        try {
          await p.waitTitle(/^Time \d/);
          for (const until = Date.now() + 120000; Date.now() < until && !p.lines.some((l) => /^lumaris: (exit|abort)/.test(l)) && !p.errors.length;)
            await new Promise((r) => setTimeout(r, 100));
        } catch (e) { p.errors.push(String(e)); }
        const pending = await p.page.evaluate(() => { const g = document.querySelector('canvas').getContext('webgl2'); return g ? g.getError() : -1; });
        const bad = [...p.errors, ...webglErrors(p), ...p.lines.filter((l) => /^lumaris: abort|CRITICAL ERROR/.test(l))];
        if (pending) bad.push(`gl.getError() = ${pending}`);
        check(p.lines.includes('lumaris: exit 0') && bad.length === 0,
          `10 s of ${sc.name} from ${sc.start} s end with exit 0 and no WebGL error or uncaught exception` + (bad.length ? `: ${bad.slice(0, 3).join(' | ')}` : ''));
        await p.close();
      }
    } finally {
      await s.stop();
    }
  }
  await framesOn('angle-gl', port + 1, true);
  await framesOn('swiftshader', port, false);
} catch (e) {
  check(false, String((e && e.stack) || e));
} finally {
  rmSync(work, { recursive: true, force: true });
}
console.log(failures ? `web/test: ${failures} check(s) failed` : 'web/test: all checks passed');
process.exit(failures ? 1 : 0);
