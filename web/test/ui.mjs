// The page as a viewer uses it, in Debian's headless Chromium (WebGL 2 on SwiftShader), from web/serve.sh:
// the setup dialog inside the canvas and its OK, the tools inside the canvas, the end page and its button,
// a script fetched from the page's address, and the help text. Each case opens the page afresh; screenshots
// are left in $LUMARIS_WEB_SHOTS (default /tmp) to look at.
// node ui.mjs [CASE...]   (cases: setup modes tools end keys script help; all by default)
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const shots = process.env.LUMARIS_WEB_SHOTS ?? tmpdir();
const port = Number(process.env.LUMARIS_WEB_PORT ?? 18300 + (process.pid % 100));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Dialog units to pixels, as the dialogs are laid out (platform/win/DialogUnits.h), and ImGui's title bar.
const px = (u) => Math.floor((u * 12 + 4) / 8);
const py = (u) => Math.floor((u * 26 + 8) / 16);
const kTitle = 13;

// One page: its console lines, and waits on them or on the title.
async function open(browser, query, intercept, viewport = { width: 800, height: 600 }) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  const lines = [];
  page.on('console', (m) => lines.push(m.text()));
  page.on('pageerror', (e) => lines.push('pageerror: ' + (e && (e.stack || e.message))));
  if (intercept) {
    await page.setRequestInterception(true);
    page.on('request', (r) => intercept(r) || r.continue());
  }
  await page.goto(`http://127.0.0.1:${port}/index.html?${query}`);
  const until = async (what, test, seconds = 90) => {
    const t0 = Date.now();
    while (Date.now() - t0 < seconds * 1000) {
      if (await test()) return true;
      if (lines.some((l) => /lumaris: abort|pageerror/.test(l))) break;
      await sleep(250);
    }
    throw new Error(`${query}: ${what} did not come (last lines: ${lines.slice(-5).join(' | ')})`);
  };
  const line = (re, seconds) => until(`a console line ${re}`, async () => lines.some((l) => re.test(l)), seconds);
  const drawn = (seconds) => until('a drawn frame (the title with its time)', async () => /^Time \d/.test(await page.title()), seconds);
  // The canvas's pixel at (x, y) as RGB, from a screenshot of it.
  const pixel = async (x, y, file) => {
    const png = await (await page.$('canvas')).screenshot({ type: 'png' });
    if (file) writeFileSync(join(shots, file), png);
    return page.evaluate(async (b64, x, y) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
    }, png.toString('base64'), x, y);
  };
  return { page, lines, until, line, drawn, pixel };
}

const face = (rgb) => rgb.every((c) => Math.abs(c - 240) <= 2);   // the dialogs' face, 0.94 grey

const cases = {
  // No mode: the setup dialog is drawn alone in the middle of a canvas as large as the viewport, nothing of
  // the demo runs until its OK is clicked; then the chosen size is logged, frames are drawn at that size and
  // the checked full-screen box has the browser show the canvas on the whole screen.
  async setup(browser) {
    const p = await open(browser, 'fixed-fps=10&start=30');
    await p.line(/dialogs: in the canvas, GL OpenGL ES 3\.0 \(WebGL 2/);
    await sleep(1500);
    const w = px(234), h = py(87) + kTitle, x0 = Math.floor((800 - w) / 2), y0 = Math.floor((600 - h) / 2);
    const size = await p.page.$eval('canvas', (c) => [c.width, c.height]);
    if (size[0] !== 800 || size[1] !== 600) throw new Error(`setup: canvas ${size} before the demo, not the viewport`);
    if (!face(await p.pixel(x0 + px(100), y0 + kTitle + py(80), 'lumaris-web-setup.png')))
      throw new Error('setup: no dialog face under the full-screen box');
    if (/^Time \d/.test(await p.page.title())) throw new Error('setup: the demo ran before OK');
    const list = p.lines.filter((l) => /Selected display mode/.test(l));
    if (list.length) throw new Error('setup: a mode was selected before OK');
    // OK: the template's default button, under the title bar.
    await p.page.mouse.click(x0 + px(182) + px(50) / 2, y0 + kTitle + py(70) + py(14) / 2);
    await p.line(/Selected display mode: width:  800 height: 600 hz: 60/, 20);
    await p.drawn(120);
    const after = await p.page.$eval('canvas', (c) => [c.width, c.height]);
    if (after[0] !== 800 || after[1] !== 600) throw new Error(`setup: canvas ${after} after OK, not the mode`);
    // The full-screen box was left checked: the browser shows the canvas on the whole screen.
    await p.until('full screen after OK', () => p.page.evaluate(() => document.fullscreenElement?.id === 'canvas'), 10);
    await p.pixel(0, 0, 'lumaris-web-setup-ok.png');
    await p.page.close();
  },
  // The setup dialog's list holds the sizes of its list that fit the viewport and the viewport itself: the
  // last entry, with the full-screen box unchecked, plays in a canvas of the viewport's size, in the page.
  async modes(browser) {
    const p = await open(browser, 'fixed-fps=10&start=30', null, { width: 1100, height: 800 });
    await p.line(/dialogs: in the canvas/);
    await sleep(1500);
    const w = px(234), h = py(87) + kTitle, x0 = Math.floor((1100 - w) / 2), y0 = Math.floor((800 - h) / 2);
    const comboBottom = y0 + kTitle + py(70) + 20;   // the closed box is one line high: 11 + 2 x 4.5
    await p.page.mouse.click(x0 + px(39), y0 + kTitle + py(70) + 10);
    await sleep(800);
    await p.pixel(0, 0, 'lumaris-web-modes.png');
    await p.page.mouse.click(x0 + px(39), comboBottom + 4 + 15 * 3);   // 640x480, 800x600, 1024x768, 1100x800
    await sleep(800);
    await p.page.mouse.click(x0 + px(81) + 6, y0 + kTitle + py(72) + py(8) / 2);   // the full-screen box
    await sleep(800);
    await p.page.mouse.click(x0 + px(182) + px(50) / 2, y0 + kTitle + py(70) + py(14) / 2);
    await p.line(/Selected display mode: width:  1100 height: 800 hz: 60/, 20);
    await p.drawn(120);
    const size = await p.page.$eval('canvas', (c) => [c.width, c.height, c.clientWidth, c.clientHeight]);
    if (size.join() !== '1100,800,1100,800') throw new Error(`modes: canvas ${size} for 1100x800`);
    if (await p.page.evaluate(() => !!document.fullscreenElement)) throw new Error('modes: full screen though unchecked');
    await p.page.close();
  },
  // tools=1: the control panel (top right, 600 pixels wide with its timeline) and the log (bottom left) over
  // the demo's frames, taking clicks, with the render window's keys still its own.
  async tools(browser) {
    const p = await open(browser, 'tools=1&mode=800x600&start=30&fixed-fps=10');
    await p.drawn(120);
    await sleep(2000);
    const rgbPanel = await p.pixel(800 - 10, kTitle + py(88), 'lumaris-web-tools.png');
    const rgbLog = await p.pixel(5, 600 - 5);
    if (!face(rgbPanel)) throw new Error(`tools: no panel face at its bottom row of buttons (${rgbPanel})`);
    if (rgbLog.every((c) => c < 30)) throw new Error(`tools: no log window at the bottom left (${rgbLog})`);
    // The panel's buttons take clicks; keys go past the dialogs to the render window, each once (P toggles).
    const title = (re, what) => p.until(what, async () => re.test(await p.page.title()), 20);
    const button = (x, y) => p.page.mouse.click(800 - 600 + px(x) + px(50) / 2, kTitle + py(y) + py(14) / 2);
    await button(132, 72);
    await title(/^PAUSE - Time /, 'the paused title after Pause');
    await button(72, 72);
    await title(/^Time /, 'the playing title after Play');
    // Typed into the start-time box, each character once; GO! goes there.
    await p.page.mouse.click(800 - 600 + px(54) + 20, kTitle + py(6) + py(14) / 2);
    await sleep(500);
    await p.page.keyboard.type('12', { delay: 100 });
    await sleep(500);
    await button(129, 7);
    await p.line(/Setting start time to: 12$/, 20);
    // A click on the picture takes the keys from the box again.
    await p.page.mouse.click(800 - 600 + px(54) + 20, kTitle + py(6) + py(14) / 2);
    await sleep(500);
    await p.page.mouse.click(100, 100);
    await p.page.keyboard.press('p');
    await title(/^HOLD - Time /, 'the held title after P');
    await sleep(1500);   // a second toggle from a doubled key would have let go by now
    if (!/^HOLD - Time /.test(await p.page.title())) throw new Error(`tools: P held and let go (${await p.page.title()})`);
    await p.page.close();
  },
  // From 183 s the production ends at 185 s: the page says so and its button plays it again.
  async end(browser) {
    const p = await open(browser, 'mode=400x300&start=183');
    await p.drawn(120);
    await p.line(/lumaris: exit 0/, 120);
    const text = await p.page.$eval('#end', (e) => getComputedStyle(e).display !== 'none' && e.innerText);
    if (!text || !/The production ended\./.test(text) || !/Play again/.test(text)) throw new Error(`end: no end page (${text})`);
    writeFileSync(join(shots, 'lumaris-web-end.png'), await p.page.screenshot({ type: 'png' }));
    p.lines.length = 0;
    await Promise.all([p.page.waitForNavigation(), p.page.click('#again')]);
    await p.drawn(120);
    await p.page.close();
  },
  // A mode in the address asks for full screen before any click: the page waits for F1, which puts the
  // canvas on the whole screen through the browser and takes it back, without the program making its
  // window anew; Escape ends as natively, with the end page.
  async keys(browser) {
    const p = await open(browser, 'mode=400x300&start=30&fixed-fps=10');
    await p.line(/lumaris: full screen needs a click or a key first: press F1/, 60);
    await p.drawn(120);
    const full = () => p.page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
    await p.page.keyboard.press('F1');
    await p.until('full screen after F1', async () => (await full()) === 'canvas', 10);
    await p.page.keyboard.press('F1');
    await p.until('full screen left after a second F1', async () => !(await full()), 10);
    if (p.lines.some((l) => /Going to fullscreen/.test(l))) throw new Error('keys: F1 reached the program');
    await p.page.keyboard.press('Escape');
    await p.line(/lumaris: exit 0/, 30);
    if (!p.lines.some((l) => /WinMain end\.\.\. Good bye!/.test(l))) throw new Error('keys: Escape did not end the frame loop');
    const text = await p.page.$eval('#end', (e) => getComputedStyle(e).display !== 'none' && e.innerText);
    if (!/The production ended\./.test(text || '')) throw new Error(`keys: no end page after Escape (${text})`);
    await p.page.close();
  },
  // script=URL: fetched and read as --script reads a file; a missing or broken one ends with the program's
  // own messages.
  async script(browser) {
    const good = readFileSync(join(here, '../../resources/script/demo.xml'), 'utf8')
      .replace('<DEMO>', '<DEMO>\n\t<FLOAT id="PageScriptMarker" value="4242.5"/>');
    const files = { '/fixtures/mine.xml': good, '/fixtures/broken.xml': '<DEMO><FLOAT id="x"' };
    const intercept = (r) => {
      const path = new URL(r.url()).pathname;
      if (!(path in files)) return false;
      r.respond({ status: 200, contentType: 'text/xml', body: files[path] });
      return true;
    };
    const table = [
      { file: 'mine.xml', expect: [/Id: PageScriptMarker value: 4242\.5/], frame: true },
      { file: 'broken.xml', expect: [/CRITICAL ERROR: Could not load the xmlscript-file: \/scripts\/broken\.xml/, /lumaris: exit 1/],
        page: /CRITICAL ERROR: Could not load the xmlscript-file: \/scripts\/broken\.xml\nError parsing .*\nThe program ended with exit code 1\./ },
      { file: 'gone.xml', expect: [/Could not load the xmlscript-file: \/scripts\/gone\.xml/, /No such file or directory/, /lumaris: exit 1/],
        page: /Could not load the xmlscript-file: \/scripts\/gone\.xml\nNo such file or directory/ },
    ];
    for (const c of table) {
      const p = await open(browser, `mode=400x300&start=2&fixed-fps=10&script=fixtures/${c.file}`, intercept);
      for (const re of c.expect) await p.line(re, 120);
      if (c.frame) await p.drawn(120);
      if (c.page) {
        const text = await p.page.$eval('#end-text', (e) => e.innerText);
        if (!c.page.test(text)) throw new Error(`script ${c.file}: the end page says ${JSON.stringify(text)}`);
      }
      await p.page.close();
    }
  },
  // help=1: what the page offers and what stays native, on the page and in the console; the demo does not load.
  async help(browser) {
    const p = await open(browser, 'help=1');
    await p.line(/Native only/, 10);
    const text = await p.page.$eval('#help', (e) => e.innerText);
    for (const word of ['mode=', 'start=', 'until=', 'fixed-fps=', 'tools=1', 'script=URL', '--capture', '--benchmark', 'Debian package', 'join-captures'])
      if (!text.includes(word)) throw new Error(`help: no "${word}"`);
    await sleep(1000);
    if (p.lines.some((l) => /Loading tick/.test(l))) throw new Error('help: the demo loaded');
    await p.page.close();
  },
};

const chosen = process.argv.slice(2).length ? process.argv.slice(2) : Object.keys(cases);
const server = spawn(join(here, '..', 'serve.sh'), [String(port)], { stdio: 'ignore' });
const profile = mkdtempSync(join(tmpdir(), 'lumaris-chromium-'));
const args = ['--headless=new', '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  '--disable-background-networking', '--disable-component-update', '--no-first-run', `--user-data-dir=${profile}`,
  '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
let browser;
let failed = 0;
try {
  await sleep(700);
  browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args, headless: true });
  for (const name of chosen) {
    const t0 = Date.now();
    try {
      await cases[name](browser);
      console.log(`ok ${name} (${Date.now() - t0} ms)`);
    } catch (e) {
      console.log(`FAIL ${name}: ${e.message}`);
      ++failed;
    }
  }
} finally {
  if (browser) await browser.close();
  server.kill();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
