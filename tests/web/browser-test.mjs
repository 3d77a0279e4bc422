// The web build in a real headless Chromium, driven through the DevTools protocol
// (playwright-core with the system's chromium): the page loads from tumbleton-site, the
// title shows the uid a fresh local tumbleton-server gave, a run is played with scripted
// taps to the game-over screen, the best score survives a reload (IndexedDB), the title and
// game-over frames are compared with the native headless ones, and a committed native
// replay ends in its recorded state. Prints the figures and "N passed, N failed".
//
//   node browser-test.mjs --site DIR --build DIR [--out DIR] [--fixture] [--skip-figures]
//
// --build is a native build (tumbleton, tumbleton-server, tumbleton-site); --fixture serves
// tests/web/fixture with the native frames instead of a real site (to test this harness).
import { chromium } from 'playwright-core';
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import http from 'node:http';
import { fileURLToPath } from 'node:url';
import { readPng, comparePng, encodePng } from './png.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const args = process.argv.slice(2);
const flag = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const build = path.resolve(flag('--build', path.join(root, 'build-release')));
const fixture = args.includes('--fixture');
const skipFigures = args.includes('--skip-figures');
const out = path.resolve(flag('--out', path.join(root, 'build-web', 'browser-test')));
const siteArg = path.resolve(flag('--site', path.join(root, 'build-web', 'site')));
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'tt-web-'));
fs.mkdirSync(out, { recursive: true });

// Picture thresholds, from measurement (docs/ARCHITECTURE.md, "The browser test"): the
// mean absolute difference per channel, and the share of pixels off by more than OFF in
// some channel. Held frames of the web build measured 0.69 and 0.59 % (title, frame 54)
// and 1.58 and 1.36 % (game over, frame 810, after taps that land within a frame of the
// native ones); two different screens differ by 76 and 94 %.
const OFF = 48;
const LIMITS = { title: { mean: 2, offShare: 0.015 }, dead: { mean: 3, offShare: 0.03 } };

const results = [];
const figures = {};
function check(name, ok, detail = '') {
  results.push({ name, ok: !!ok });
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  return !!ok;
}

const children = [];
function start(exe, flags, name) {
  const portFile = path.join(tmp, name + '.port');
  const log = fs.openSync(path.join(tmp, name + '.log'), 'w');
  const child = spawn(exe, [...flags, '--port', '0', '--port-file', portFile], {
    stdio: ['ignore', log, log],
  });
  children.push(child);
  return new Promise((resolve, reject) => {
    const t0 = Date.now();
    const poll = () => {
      if (child.exitCode !== null) return reject(new Error(`${name} exited: ` + readLog(name)));
      if (fs.existsSync(portFile) && fs.readFileSync(portFile, 'utf8').trim())
        return resolve(Number(fs.readFileSync(portFile, 'utf8')));
      if (Date.now() - t0 > 20000) return reject(new Error(`${name} did not start`));
      setTimeout(poll, 20);
    };
    poll();
  });
}
const readLog = (name) => fs.readFileSync(path.join(tmp, name + '.log'), 'utf8');
function stopAll() {
  for (const c of children) if (c.exitCode === null) c.kill('SIGTERM');
}
process.on('exit', stopAll);

function findChromium() {
  if (process.env.TT_CHROMIUM) return process.env.TT_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (install Debian\'s chromium or set TT_CHROMIUM)');
}

// Native frames: the same moments from a fresh server, so that the uid shown is the same.
const TITLE_S = 0.9, TITLE_FRAME = Math.round(TITLE_S * 60);
// The run: PLAY, the ready card, three jumps, then a fall to the game-over card.
const NATIVE_STEPS = [[60, [240, 520]], [258, [240, 300]], [270, 'tap'], [294, 'tap'], [318, 'tap']];
const NATIVE_INPUT = NATIVE_STEPS.map(([f, a]) =>
  `${(f / 60).toFixed(4)} ${a === 'tap' ? 'tap' : `click ${a[0]} ${a[1]}`}`).join('\n') + '\n';
const DEAD_FRAME = 810;
// Replays played in the browser: the title run, a section, and the first boss beaten.
const REPLAYS = ['title.jsonl', 'Tilemap1_1.jsonl', 'Tilemap1_B.jsonl'];
async function nativeFrames() {
  const port = await start(path.join(build, 'server/tumbleton-server'),
    ['--db', path.join(tmp, 'native.db'), '--sqlite-sync', 'normal'], 'native-server');
  fs.writeFileSync(path.join(tmp, 'native.input'), NATIVE_INPUT);
  const r = spawnSync(path.join(build, 'src/app/tumbleton'), [
    '--headless', '--frames', '840', '--data-dir', path.join(tmp, 'native-data'),
    '--server', `http://127.0.0.1:${port}/`, '--log-server', `http://127.0.0.1:${port}/`,
    '--input', path.join(tmp, 'native.input'),
    '--screenshot', `${path.join(out, 'native-title.png')}@${TITLE_S}`,
    '--screenshot', `${path.join(out, 'native-dead.png')}@${DEAD_FRAME / 60}`,
  ], { env: { ...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy' }, encoding: 'utf8' });
  if (r.status !== 0) throw new Error('native run failed: ' + r.stderr);
}

// The site as built, in a folder of the test's own with the replays it plays beside it
// (the page fetches replays/NAME).
function siteDir() {
  const dir = path.join(tmp, 'site');
  fs.mkdirSync(path.join(dir, 'replays'), { recursive: true });
  if (fixture) {
    fs.copyFileSync(path.join(here, 'fixture/index.html'), path.join(dir, 'index.html'));
    fs.copyFileSync(path.join(out, 'native-title.png'), path.join(dir, 'title.png'));
    fs.copyFileSync(path.join(out, 'native-dead.png'), path.join(dir, 'dead.png'));
  } else {
    if (!fs.existsSync(path.join(siteArg, 'index.html'))) return siteArg;
    fs.cpSync(siteArg, dir, { recursive: true, dereference: true });
  }
  for (const name of REPLAYS)
    fs.copyFileSync(path.join(root, 'tests/fixtures/replays', name), path.join(dir, 'replays', name));
  return dir;
}

// What the site server sends to a browser that accepts gzip, file by file.
function gzippedBytes(port, file) {
  return new Promise((resolve, reject) => {
    http.get({ host: '127.0.0.1', port, path: '/' + file, headers: { 'Accept-Encoding': 'gzip' } },
      (res) => {
        let n = 0;
        res.on('data', (d) => (n += d.length));
        res.on('end', () => resolve({ n, encoding: res.headers['content-encoding'] || '' }));
      }).on('error', reject);
  });
}

const hooks = (page) => page.evaluate(() => window.__tt.state());
async function waitFor(page, what, fn, arg, timeoutMs = 30000) {
  try {
    await page.waitForFunction(fn, arg, { timeout: timeoutMs, polling: 'raf' });
    return true;
  } catch (e) {
    console.log(`  waiting for ${what} gave up: ${JSON.stringify(await hooks(page).catch(() => null))}`);
    return false;
  }
}
const onScreen = (name) => (n) => window.__tt.state()?.screen === n;

function comparePictures(name, webFile, held) {
  const a = readPng(path.join(out, `native-${name}.png`));
  const b = readPng(webFile);
  const r = comparePng(a, b, OFF);
  if (r.diff) fs.writeFileSync(path.join(out, `diff-${name}.png`), encodePng(r.diff));
  figures[`${name}_picture`] = { mean: +r.mean.toFixed(3), offShare: +r.offShare.toFixed(5) };
  const limit = LIMITS[name];
  check(`${name} frame matches the native one`, r.sameSize && r.mean <= limit.mean && r.offShare <= limit.offShare,
    `mean ${r.mean.toFixed(2)} (<= ${limit.mean}), off by > ${OFF}: ${(100 * r.offShare).toFixed(2)}% (<= ${100 * limit.offShare}%)` +
    (held ? '' : ', taken at a running frame'));
}

async function main() {
  const t0 = Date.now();
  await nativeFrames();
  // The thresholds must tell two different screens apart, or they prove nothing.
  const apart = comparePng(readPng(path.join(out, 'native-title.png')), readPng(path.join(out, 'native-dead.png')), OFF);
  check('the picture comparison tells the title from the game over', apart.mean > LIMITS.dead.mean && apart.offShare > LIMITS.dead.offShare,
    `mean ${apart.mean.toFixed(2)}, off ${(100 * apart.offShare).toFixed(1)}%`);
  const site = siteDir();
  check('the site folder has a page', fs.existsSync(path.join(site, 'index.html')), site);
  const sitePort = await start(path.join(build, 'server/tumbleton-site'), ['--root', site], 'site');
  const origin = `http://127.0.0.1:${sitePort}`;
  const db = path.join(tmp, 'browser.db');
  const gamePort = await start(path.join(build, 'server/tumbleton-server'),
    ['--db', db, '--sqlite-sync', 'normal', '--allow-origin', origin], 'game-server');
  const server = `http://127.0.0.1:${gamePort}/`;
  const query = `?server=${encodeURIComponent(server)}`;

  const asRoot = typeof process.getuid === 'function' && process.getuid() === 0;
  const context = await chromium.launchPersistentContext(path.join(tmp, 'profile'), {
    executablePath: findChromium(),
    headless: true,
    // The sandbox cannot run as root; elsewhere it stays on.
    chromiumSandbox: !asRoot,
    args: ['--headless=new', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-quic', '--autoplay-policy=no-user-gesture-required'],
    viewport: { width: 480, height: 800 },
    deviceScaleFactor: 1,
  });
  await context.addInitScript({ path: path.join(here, 'page-hooks.js') });
  const page = context.pages()[0] || (await context.newPage());
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(`[${m.type()}] ${m.text()}`));
  page.on('pageerror', (e) => consoleLines.push(`[pageerror] ${e.message}`));
  page.on('response', (r) => r.status() >= 400 && consoleLines.push(`[http ${r.status()}] ${r.url()}`));
  page.on('requestfailed', (r) => consoleLines.push(`[failed] ${r.url()} ${r.failure()?.errorText}`));
  try {
    // 1. The page loads; the first title frame; the uid from the server.
    const loadStart = Date.now();
    await page.goto(origin + '/index.html' + query + '&fixedstep=1');
    // The title frame is held where the native one is taken: asked for before it comes.
    await waitFor(page, 'the page script', () => window.__tt.kind() !== 'none', null, 30000);
    await page.evaluate((n) => window.__tt.hold(n), TITLE_FRAME);
    const titled = await waitFor(page, 'the title', () => window.__tt.state()?.screen === 'title' && window.__tt.state().frames > 0, null, 60000);
    const firstTitle = Date.now() - loadStart;
    const inPage = await page.evaluate(() => window.__tt.firstTitleMs());
    figures.first_title_ms = inPage ? Math.round(inPage) : firstTitle;
    check('the title appears', titled, `after ${figures.first_title_ms} ms`);
    // Where the time to the title goes: when each of the build's files had arrived.
    figures.loaded_ms = await page.evaluate(() => Object.fromEntries(performance
      .getEntriesByType('resource').filter((e) => /\.(js|wasm|data)$/.test(e.name))
      .map((e) => [e.name.split('/').pop(), Math.round(e.responseEnd)])));
    // The held frame must show the uid, as the native one does; if the answer is that late,
    // the game goes on until it has it and the title picture is taken at a running frame.
    let titleHeld = await page.evaluate(() => window.__tt.canHold());
    const hasUid = () => window.__tt.state()?.uid > 0;
    if (!(await waitFor(page, 'a uid by the held frame', hasUid, null, 5000)) && titleHeld) {
      await page.evaluate(() => window.__tt.hold(undefined));
      titleHeld = false;
      await waitFor(page, 'a uid', hasUid, null, 20000);
    }
    const state = await hooks(page);
    const rows = execFileSync('sqlite3', [db, 'SELECT uid FROM players'], { encoding: 'utf8' }).trim().split('\n');
    check('the title has the uid the local server gave', state && state.uid > 0 && rows.length === 1 && Number(rows[0]) === state.uid,
      `page ${state && state.uid}, server ${rows.join(',')}`);

    if (fixture) {
      // The stand-in page asks for rank.txt conditionally: preflight, allow and exposed ETag.
      const etag = await page.evaluate(() => window.__tt.extra('rankEtag'));
      check('a preflighted cross-origin request is answered and its ETag readable', !!etag, String(etag));
    }

    // 2. The title frame against the native one at the same moment.
    await waitFor(page, `title frame ${TITLE_FRAME}`, (n) => window.__tt.state()?.frames >= n, TITLE_FRAME);
    await page.waitForTimeout(100);
    await page.locator('canvas').first().screenshot({ path: path.join(out, 'web-title.png') });
    comparePictures('title', path.join(out, 'web-title.png'), titleHeld);
    const canHold = await page.evaluate(() => window.__tt.canHold());
    await page.evaluate(() => window.__tt.hold(undefined));

    // 3. A run with scripted taps to the game-over screen, at the native script's frames
    // (the page counts frames of 1/60 s, so frame N is the native run's time N / 60).
    const atFrame = (n) => waitFor(page, `frame ${n}`, (m) => window.__tt.state()?.frames >= m, n, 20000);
    for (const [frame, act] of NATIVE_STEPS) {
      await atFrame(frame);
      if (act === 'tap') await page.keyboard.press('Space');
      else await page.mouse.click(act[0], act[1]);
    }
    await page.evaluate((n) => window.__tt.hold(n), DEAD_FRAME);
    const dead = await waitFor(page, 'game over', onScreen('dead'), 'dead', 40000);
    check('scripted taps play a run to the game-over screen', dead);
    await atFrame(DEAD_FRAME);
    await page.waitForTimeout(100);
    await page.locator('canvas').first().screenshot({ path: path.join(out, 'web-dead.png') });
    comparePictures('dead', path.join(out, 'web-dead.png'), canHold);
    await page.evaluate(() => window.__tt.hold(undefined));
    const after = await hooks(page);
    check('the run scored and set the best', after && after.score > 0 && after.best === after.score,
      `score ${after && after.score}, best ${after && after.best}`);

    // 4. The best score after a reload (IndexedDB).
    await page.reload();
    await waitFor(page, 'the title again', onScreen('title'), 'title', 60000);
    await page.waitForTimeout(500);
    const reloaded = await hooks(page);
    check('the best score is still there after a reload', reloaded && reloaded.best === after.best,
      `before ${after && after.best}, after ${reloaded && reloaded.best}`);
    await page.locator('canvas').first().screenshot({ path: path.join(out, 'web-title-again.png') });

    // 5. A committed native replay ends in its recorded state in the browser.
    const inPlace = await page.evaluate(() => window.__tt.replayInPlace());
    for (const name of REPLAYS) {
      const text = fs.readFileSync(path.join(root, 'tests/fixtures/replays', name), 'utf8');
      const lines = text.trim().split('\n');
      const end = JSON.parse(lines[lines.length - 1]).end;
      if (inPlace) await page.evaluate((t) => window.__tt.replay(t), text);
      else await page.goto(origin + '/index.html?replay=' + encodeURIComponent(name));
      await waitFor(page, 'the replay', () => window.__tt.replayResult(), null, 90000);
      const r = await page.evaluate(() => window.__tt.replayResult());
      check(`replay ${name} ends in the recorded state`, r && r.ok && r.hash === end.hash,
        `browser ${r && r.hash} (${r && r.frames} frames${r && r.error ? ', ' + r.error : ''}), native ${end.hash}`);
    }

    // 6. Figures: frame times in a boss fight, the download size gzipped.
    if (!skipFigures) {
      await page.goto(origin + '/index.html' + query + '&direct=Tilemap1_B&args=' +
        encodeURIComponent('--direct Tilemap1_B'));
      await waitFor(page, 'the boss section', () => window.__tt.state()?.frames > 30, null, 60000);
      const tapper = setInterval(() => page.keyboard.press('Space').catch(() => {}), 350);
      const timing = await page.evaluate(() => new Promise((resolve) => {
        const gaps = [];
        let last;
        const end = performance.now() + 10000;
        const step = (t) => {
          if (last !== undefined) gaps.push(t - last);
          last = t;
          if (t < end) requestAnimationFrame(step);
          else resolve({ gaps, work: window.__tt.frameMs().slice(-600) });
        };
        requestAnimationFrame(step);
      }));
      clearInterval(tapper);
      figures.boss_state = await hooks(page);
      await page.locator('canvas').first().screenshot({ path: path.join(out, 'web-boss.png') });
      const stats = (v) => {
        const s = [...v].sort((a, b) => a - b);
        const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
        return s.length ? { n: s.length, p50: +q(0.5).toFixed(2), p95: +q(0.95).toFixed(2), max: +s[s.length - 1].toFixed(2) } : null;
      };
      figures.boss_frame_interval_ms = stats(timing.gaps);
      figures.boss_frame_work_ms = stats(timing.work);
      let total = 0, raw = 0;
      for (const f of fs.readdirSync(site)) {
        if (!fs.statSync(path.join(site, f)).isFile()) continue;
        raw += fs.statSync(path.join(site, f)).size;
        total += (await gzippedBytes(sitePort, f)).n;
      }
      figures.download_bytes = raw;
      figures.download_gzipped_bytes = total;
    }
  } finally {
    fs.writeFileSync(path.join(out, 'console.log'), consoleLines.join('\n') + '\n');
    await context.close();
    stopAll();
  }
  figures.test_seconds = +((Date.now() - t0) / 1000).toFixed(1);
  fs.writeFileSync(path.join(out, 'figures.json'), JSON.stringify(figures, null, 2) + '\n');
  console.log('figures: ' + JSON.stringify(figures));
}

main()
  .catch((e) => check('the browser test ran to its end', false, e.stack || String(e)))
  .finally(() => {
    stopAll();
    const failed = results.filter((r) => !r.ok).length;
    console.log(`web: ${results.length - failed} passed, ${failed} failed`);
    console.log(`pictures, console and figures in ${out}`);
    fs.rmSync(tmp, { recursive: true, force: true });
    process.exitCode = failed ? 1 : 0;
  });
