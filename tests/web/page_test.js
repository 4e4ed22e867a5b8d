// The web page in Debian's headless chromium, as a player and as the golden runs use it.
//
//   node --test tests/web/page_test.js
//
// VEXALUNE_SITE: the built site (default build-web/site); VEXALUNE_DESKTOP: the desktop
// build folder (default build), whose vexalune and run/ data files the golden run compares
// against.
'use strict';

const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const test = require('node:test');

const { serve, launch } = require('./browser.js');

const root = path.resolve(__dirname, '../..');
const siteDir = path.resolve(process.env.VEXALUNE_SITE || path.join(root, 'build-web/site'));
const desktopDir = path.resolve(process.env.VEXALUNE_DESKTOP || path.join(root, 'build'));
const dataNames = ['vexalune.pal', 'stars.gif', 'ship.gif', 'meteor.gif', 'standard.fnt', 'boom.wav', 'm_exp.wav', 'aurora.mod'];

// The golden runs' autopilot (tests/game/golden_test.cpp): four grey-right codes, four
// grey-left, a shot every twentieth step, until the meteors win; pictures along the way.
function autopilotScript() {
  const lines = [];
  let t = 10;
  for (let i = 0; t < 11000; ++i) {
    lines.push(`${t} key ${i % 8 < 4 ? 'e0 4d' : 'e0 4b'}`);
    if (i % 20 === 0) lines.push(`${t + 5} press Space`);
    if ([20, 100, 1500, 4000, 7000].includes(t)) lines.push(`${t} snap t${t}`);
    t += 10;
  }
  lines.push('11000 snap end', '11010 press Esc');
  return lines.join('\n') + '\n';
}

// A run the desktop made (tests/runs/fixtures): the autopilot's six seconds.
const fixtureRun = fs.readFileSync(path.join(root, 'tests/runs/fixtures/autopilot_1000.vxrun'), 'utf8');
const runFooter = (text) => /\nend [^]*$/.exec(text)[0];
// The same run made not to replay as it says, each in one way: its score claimed higher, its
// last frame's digest changed, its end put a second later, its footer cut off, another
// program's; and without its last key, the run's Esc, so that the replay is held at its end.
const withoutEsc = fixtureRun.replace(/\n[^\n]* 01\nend /, '\nend ');
const scoredHigher = (text) => text.replace(/\nscore (\d+)\n/, (_, n) => `\nscore ${+n + 990}\n`);
const alteredRuns = {
  'scored.vxrun': scoredHigher(fixtureRun),
  'framed.vxrun': fixtureRun.replace(/(\nframe \d+ [0-9a-f]{15})([0-9a-f])\n/, (_, a, c) => `${a}${c === '0' ? '1' : '0'}\n`),
  'later.vxrun': fixtureRun.replace(/\nend (\d+)\n/, (_, us) => `\nend ${+us + 1000000}\n`),
  'unfinished.vxrun': fixtureRun.slice(0, fixtureRun.indexOf('\nend ') + 1),
  'other.vxrun': fixtureRun.replace(/\nprogram \S+\n/, '\nprogram 0.0.1\n'),
  'held.vxrun': withoutEsc,
  'held-scored.vxrun': scoredHigher(withoutEsc),
};

let browser;
let site;

test.before(async () => {
  assert.ok(fs.existsSync(path.join(siteDir, 'vexalune.wasm')), `no site in ${siteDir}: run scripts/web.sh build`);
  const runs = Object.fromEntries(Object.entries(alteredRuns).map(([name, text]) => ['/runs/' + name, text]));
  site = await serve(siteDir, { '/autopilot.txt': autopilotScript(), '/runs/fixture.vxrun': fixtureRun, ...runs });
  browser = await launch();
});

test.after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
});

async function openPage(query, contextOptions = {}) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, ...contextOptions });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url + query);
  await page.waitForFunction(() => window.vexalune !== undefined);
  return { context, page, errors };
}

const finished = (page, timeout = 60000) =>
  page.waitForFunction(() => window.vexalune.status !== null, null, { timeout, polling: 50 }).then(() => page.evaluate(() => window.vexalune.status));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What fn returns in the page once it is neither null nor undefined, polled from here (with the
// page's Content-Security-Policy in force, waitForFunction cannot run).
async function poll(page, fn, timeout = 30000, arg = undefined) {
  for (const end = Date.now() + timeout; ; await sleep(50)) {
    const v = await page.evaluate(fn, arg);
    if (v !== null && v !== undefined) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + fn);
  }
}

// What the analyser hears, once it hears anything or after 3 s: Web Audio renders on a thread
// of its own, which a busy machine may hold back for a moment.
async function heard(page) {
  let level = 0;
  for (const end = Date.now() + 3000; level <= 0.001 && Date.now() < end; await sleep(50))
    level = await page.evaluate(() => window.vexalune.audioLevel());
  return level;
}

// What the overlay says, or null while it is hidden.
const overlayText = (page) => page.evaluate(() => {
  const o = document.getElementById('overlay');
  return o.hidden ? null : o.innerText;
});

// The canvas as the player sees it: 320x200 RGBA words.
async function canvasWords(page) {
  const bytes = await page.evaluate(() => {
    const c = document.getElementById('screen');
    return Array.from(c.getContext('2d').getImageData(0, 0, 320, 200).data);
  });
  return new Uint32Array(Uint8Array.from(bytes).buffer);
}

// The ship as it stands at the start of a game: x 140, y 170, 40 x 20 pixels.
function shipAtStart(frame) {
  const t = [];
  for (let y = 170; y < 190; ++y) t.push(frame.slice(y * 320 + 140, y * 320 + 180));
  return t;
}

// Where the ship is in a frame: the x at which the most of its pixels agree.
function shipX(frame, ship) {
  let best = 0, bestScore = -1;
  for (let x = 0; x <= 320 - 40; ++x) {
    let score = 0;
    for (let j = 0; j < 20; ++j)
      for (let i = 0; i < 40; ++i) if (frame[(170 + j) * 320 + x + i] === ship[j][i]) ++score;
    if (score > bestScore) [best, bestScore] = [x, score];
  }
  return best;
}

// Pixels that differ between two frames inside a box.
function changed(a, b, x0, y0, x1, y1) {
  let n = 0;
  for (let y = y0; y < y1; ++y) for (let x = x0; x < x1; ++x) if (a[y * 320 + x] !== b[y * 320 + x]) ++n;
  return n;
}

// A game in play, with the ship where it starts; `x(frame)` finds the ship in a later frame.
async function playingPage(contextOptions) {
  const p = await openPage('?autostart=1', contextOptions);
  await p.page.waitForFunction(() => window.vexalune.framesShown > 0, null, { timeout: 10000 });
  await p.page.waitForTimeout(300);
  p.start = await canvasWords(p.page);
  const ship = shipAtStart(p.start);
  p.x = (frame) => shipX(frame, ship);
  assert.strictEqual(p.x(p.start), 140);
  return p;
}

// After a shot and a steer to the right held for a while (held: the frame just before the
// steering was let go): the ship moved some pixels, a bullet flies above where it fired, and
// once let go the ship stands still. `what` names what was let go, for the messages.
async function expectSteeredAndFired({ page, start, x }, held, what) {
  assert.ok(x(held) - 140 >= 6, `the ship moved ${x(held) - 140} pixels`);
  assert.ok(changed(start, held, 150, 60, 170, 165) > 0, 'no bullet above where the ship fired');
  await page.waitForTimeout(250);
  const a = x(await canvasWords(page));
  await page.waitForTimeout(400);
  assert.strictEqual(x(await canvasWords(page)), a, `the ship moves on after the ${what} came up`);
}

test('the golden script gives the desktop build\'s snapshots, byte for byte', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vexalune-web-'));
  try {
    for (const f of dataNames) {
      const desktop = fs.readFileSync(path.join(desktopDir, 'run', f));
      assert.ok(desktop.equals(fs.readFileSync(path.join(siteDir, 'data', f))), `${f}: the site's differs from the desktop's`);
      fs.writeFileSync(path.join(work, f), desktop);
    }
    fs.writeFileSync(path.join(work, 'autopilot.txt'), autopilotScript());
    execFileSync(path.join(desktopDir, 'vexalune'), [], {
      cwd: work,
      env: { ...process.env, VEXALUNE_HOST: 'headless', VEXALUNE_CLOCK: 'fast', VEXALUNE_TIME: '1000', VEXALUNE_SCRIPT: 'autopilot.txt', VEXALUNE_SNAPDIR: work, VEXALUNE_DATA: work },
      stdio: 'ignore',
    });
    const { context, page, errors } = await openPage('?script=autopilot.txt&clock=fast&time=1000');
    assert.strictEqual(await finished(page), 0);
    const names = (await page.evaluate(() => window.vexalune.snapshots())).sort();
    assert.deepStrictEqual(names, ['end', 't100', 't1500', 't20', 't4000', 't7000']);
    for (const name of names) {
      const web = Buffer.from(await page.evaluate((n) => Array.from(window.vexalune.snapshot(n)), name));
      const desktop = fs.readFileSync(path.join(work, name + '.png'));
      assert.ok(web.equals(desktop), `${name}.png differs (${web.length} bytes in the browser, ${desktop.length} on the desktop)`);
    }
    assert.deepStrictEqual(errors, []);
    await context.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a bad script is refused with its line, status 2, as on the desktop', async () => {
  const { context, page } = await openPage('?demo=0');
  await page.evaluate(() => window.vexalune.start({ script: '10 press Space\n5 snap early\n', clock: 'fast' }));
  assert.strictEqual(await finished(page), 2);
  assert.match(await page.evaluate(() => window.vexalune.output), /script\.txt:2:/);
  await context.close();
});

test('a script from another site, or longer than 16 MB, is refused with status 2, and nothing is asked of another site', async () => {
  // The other site: another port of localhost, which counts what it is asked.
  const asked = [];
  const other = http.createServer((req, res) => {
    asked.push(req.url);
    res.writeHead(200, { 'Content-Type': 'text/plain', 'Access-Control-Allow-Origin': '*' }).end('10 press Esc\n');
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
  const elsewhere = `127.0.0.1:${other.address().port}`;
  // An endless script on the page's own site: how much of it went out before the page let go.
  let sent = 0;
  const endless = await serve(siteDir, {
    '/endless.txt': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      const line = Buffer.from('10 press Space\n'.repeat(4096));
      const more = () => {
        while (!res.destroyed && sent < (64 << 20)) {
          sent += line.length;
          if (!res.write(line)) return res.once('drain', more);
        }
        res.end();
      };
      more();
    },
  });
  try {
    const cases = [
      ['another site', 'script', `http://${elsewhere}/x.txt`, /not on this page's own site/],
      ['protocol-relative', 'script', `//${elsewhere}/x.txt`, /not on this page's own site/],
      ['data:', 'script', 'data:text/plain,10%20press%20Esc%0A', /not on this page's own site/],
      ['a run on another site', 'watch', `http://${elsewhere}/x.vxrun`, /not on this page's own site/],
      ['endless', 'script', 'endless.txt', /endless\.txt: the script is larger than 16 MB/],
    ];
    for (const [what, parameter, file, message] of cases) {
      const context = await browser.newContext({ bypassCSP: false });
      const page = await context.newPage();
      await page.goto(endless.url + `?clock=fast&${parameter}=` + encodeURIComponent(file));
      assert.strictEqual(await poll(page, () => window.vexalune && window.vexalune.status), 2, what);
      assert.match(await page.evaluate(() => window.vexalune.output), message, what);
      if (what === 'endless') assert.ok(sent < (48 << 20), `the page read ${sent >> 20} MB of an endless script`);
      // The page's own code cannot reach the other site either: the browser refuses it.
      const reached = await page.evaluate((u) => fetch(u).then(() => true, () => false), `http://${elsewhere}/csp.txt`);
      assert.strictEqual(reached, false, what);
      await context.close();
    }
    assert.deepStrictEqual(asked, []);
  } finally {
    await endless.close();
    await new Promise((resolve) => other.close(resolve));
  }
});

test('with its Content-Security-Policy in force the page plays and sounds, and breaks no rule of it', async () => {
  const context = await browser.newContext({ bypassCSP: false });
  await context.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective + ' ' + e.blockedURI));
  });
  const page = await context.newPage();
  await page.goto(site.url + '?autostart=1');
  await poll(page, () => (window.vexalune && window.vexalune.framesShown > 0) || null);
  await page.keyboard.press('Space', { delay: 60 });
  await page.waitForTimeout(400);
  const level = await heard(page);
  assert.strictEqual(await page.evaluate(() => window.vexalune.audioState()), 'running');
  assert.ok(level > 0.001, `the analyser hears ${level}`);
  assert.deepStrictEqual(await page.evaluate(() => window.violations), []);
  await context.close();
});

test('a damaged data file stops the game with the desktop\'s message and status', async () => {
  const damaged = Buffer.from('GIF89a\x10\x00');  // a header cut short
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vexalune-web-'));
  const broken = await serve(siteDir, { '/data/meteor.gif': damaged });
  try {
    for (const f of dataNames) fs.copyFileSync(path.join(desktopDir, 'run', f), path.join(work, f));
    fs.writeFileSync(path.join(work, 'meteor.gif'), damaged);
    fs.writeFileSync(path.join(work, 'quit.txt'), '500 press Esc\n');
    let desktop = { status: 0, stdout: '' };
    try {
      execFileSync(path.join(desktopDir, 'vexalune'), [], {
        cwd: work,
        env: { ...process.env, VEXALUNE_HOST: 'headless', VEXALUNE_CLOCK: 'fast', VEXALUNE_SCRIPT: 'quit.txt', VEXALUNE_DATA: work },
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'ignore'],
      });
    } catch (e) {
      desktop = { status: e.status, stdout: e.stdout };
    }
    assert.strictEqual(desktop.status, 154);
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(broken.url + '?autostart=1&clock=fast');
    assert.strictEqual(await finished(page), 154);
    assert.strictEqual(await page.evaluate(() => window.vexalune.output), desktop.stdout);
    assert.match(await page.locator('#overlay').innerText(), /status 154/);
    await context.close();
  } finally {
    await broken.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('while the game still loads, the window losing the focus, the tab hidden and shown, a key and the page\'s own calls do no harm, and the game then starts', async () => {
  // The module's WebAssembly held back until the page has been through all of that.
  const context = await browser.newContext();
  let release;
  const held = new Promise((r) => (release = r));
  await context.route('**/vexalune.wasm', async (route) => {
    await held;
    await route.continue();
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url + '?autostart=1');
  await page.waitForFunction(() => window.vexalune !== undefined);
  const answers = await page.evaluate(() => {
    window.dispatchEvent(new Event('blur'));
    for (const hidden of [true, false]) {
      Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }
    const v = window.vexalune;
    return [v.gameState(), v.watchState(), v.watchSeek(1000000), v.framesShown];
  });
  assert.deepStrictEqual(answers, [null, null, false, 0]);
  await page.keyboard.press('ArrowRight');
  release();
  await page.waitForFunction(() => window.vexalune.framesShown > 0, null, { timeout: 10000 });
  assert.deepStrictEqual(await page.evaluate(() => window.vexalune.gameState()), { over: false, score: 0 });
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('a real ArrowRight moves the ship, Space fires, and the page is not silent after the shot', async () => {
  const { context, page, errors, x } = await playingPage();
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(700);  // past the typematic delay: the PC keyboard repeats
  await page.keyboard.up('ArrowRight');
  await page.waitForTimeout(250);  // a busy machine may show the last repeats a little late
  const shipX = x(await canvasWords(page));
  const dx = shipX - 140;
  assert.ok(dx >= 6, `the ship moved ${dx} pixels`);
  await page.waitForTimeout(300);
  assert.strictEqual(x(await canvasWords(page)), shipX, 'the ship moves on after the key came up');

  const beforeShot = await canvasWords(page);
  const peakBefore = await page.evaluate(() => window.vexalune.audioPeak);
  await page.keyboard.press('Space', { delay: 60 });  // a finger's tap, not a single instant
  await page.waitForTimeout(150);
  const shot = await canvasWords(page);
  // The bullet leaves from above the ship (x + 18, y 165) and climbs.
  assert.ok(changed(beforeShot, shot, shipX, 100, shipX + 40, 170) > 0, 'no bullet above the ship');
  const level = await heard(page);
  assert.strictEqual(await page.evaluate(() => window.vexalune.audioState()), 'running');
  assert.ok(level > 0.001, `the analyser hears ${level}`);
  assert.ok(await page.evaluate(() => window.vexalune.audioPeak) >= peakBefore);
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('F3 and Pause pause and resume, F7 and F8 step the volume, F6 mutes, as in the window', async () => {
  const { context, page, errors } = await playingPage();
  // Whether machine time stood still for 400 ms: no sound rendered (the mix follows machine
  // time, in silence and at game over too) and the picture unchanged.
  const still = async () => {
    await page.waitForTimeout(100);  // what was rendered before the key went in
    const blocks = () => page.evaluate(() => window.vexalune.audioBlocks);
    const [a, picture] = [await blocks(), await canvasWords(page)];
    await page.waitForTimeout(400);
    return (await blocks()) === a && changed(picture, await canvasWords(page), 0, 0, 320, 200) === 0;
  };
  for (const key of ['F3', 'Pause']) {
    assert.strictEqual(await still(), false, 'the machine stands still before ' + key);
    await page.keyboard.press(key);
    assert.strictEqual(await still(), true, key + ' did not stop the machine');
    assert.match(await page.locator('#overlay').innerText(), /Paused/);
    await page.keyboard.press(key);
    // (Only game over's prompt may be up: a busy machine's game may be over by now.)
    assert.doesNotMatch((await overlayText(page)) || '', /Paused/, key + ' left the pause up');
    assert.strictEqual(await still(), false, 'a second ' + key + ' did not start it again');
  }
  // The gain after each key, once it has got to what is expected of it (the fader glides in
  // the audio's own time, which a busy machine may hold back), or as it stands after 3 s: the
  // window's fader, the volume's cube.
  const settled = async (expected) => {
    for (const end = Date.now() + 3000; ; await sleep(50)) {
      const g = Math.round((await page.evaluate(() => window.vexalune.gain())) * 1000) / 1000;
      if (g === expected || Date.now() > end) return g;
    }
  };
  const gain = async (key, expected) => {
    await page.keyboard.press(key);
    return settled(expected);
  };
  const muteShown = () => page.locator('.b-mute').first().getAttribute('aria-pressed');
  // From the desktop's default of 100.
  for (const [key, expected] of [['F7', 0.729], ['F7', 0.512], ['F8', 0.729]])
    assert.strictEqual(await gain(key, expected), expected, `the gain after ${key}`);
  assert.match(await page.locator('#toast').innerText(), /Volume 90%/);
  assert.strictEqual(await gain('F6', 0), 0);
  assert.strictEqual(await muteShown(), 'true');
  assert.strictEqual(await gain('F6', 0.729), 0.729);
  assert.strictEqual(await muteShown(), 'false');
  assert.strictEqual(await gain('F6', 0), 0);
  assert.strictEqual(await gain('F8', 1), 1, 'a volume key leaves the sound muted');
  assert.strictEqual(await muteShown(), 'false');
  // The menu's slider turns the same fader: 50% is an eighth of the level (-18 dB), as in the
  // window (sound/card.h).
  for (const [percent, expected] of [[50, 0.125], [20, 0.008], [0, 0], [100, 1]]) {
    await page.evaluate((v) => {
      const slider = document.getElementById('volume');
      slider.value = String(v);
      slider.dispatchEvent(new Event('input'));
    }, percent);
    assert.strictEqual(await settled(expected), expected, `the slider at ${percent}%`);
  }
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('losing the focus lets a held key go', async () => {
  const { context, page, x } = await playingPage();
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(700);  // repeating by now
  // What the browser does when the window loses the focus (headless chromium has no other
  // window to give it to): the page hears blur while the key is still down.
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.waitForTimeout(250);
  const a = x(await canvasWords(page));
  assert.ok(a > 140 && a < 230, `the ship is at ${a}`);
  await page.waitForTimeout(500);
  assert.strictEqual(x(await canvasWords(page)), a, 'the ship still moves with the key let go');
  await page.keyboard.up('ArrowRight');
  await context.close();
});

test('touch controls steer and fire at once', async () => {
  const { context, page, errors, start, x } = await playingPage({ hasTouch: true, isMobile: true, viewport: { width: 412, height: 860 } });
  assert.ok(await page.evaluate(() => document.body.classList.contains('touch')), 'no touch controls on a touch screen');
  const centre = async (id) => {
    const box = await page.locator('#' + id).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const right = await centre('t-right');
  const fire = await centre('t-fire');
  for (const b of [right, fire]) {
    const inPicture = await page.evaluate(({ x, y }) => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
    }, b);
    assert.ok(!inPicture, 'a touch control covers the picture');
  }
  const cdp = await context.newCDPSession(page);
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  // Fire with one finger and steer with another while it is still down. (As on a PC keyboard,
  // the typematic repeats the key pressed last: here the steering.)
  await touch('touchStart', [{ ...fire, id: 1 }]);
  await page.waitForTimeout(100);
  await touch('touchStart', [{ ...fire, id: 1 }, { ...right, id: 2 }]);
  await page.waitForTimeout(700);
  const held = await canvasWords(page);
  await touch('touchEnd', []);
  await expectSteeredAndFired({ page, start, x }, held, 'finger');
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('a gamepad steers with its d-pad and fires with its south button, as the desktop maps it', async () => {
  // Headless chromium has no pads: the page's Gamepad API answers with one the test holds.
  const { context, page, errors, start, x } = await playingPage();
  await page.evaluate(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
    window.testPad = { index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0], buttons };
    navigator.getGamepads = () => [window.testPad];
  });
  const hold = (button, down) => page.evaluate(([b, d]) => { window.testPad.buttons[b].pressed = d; }, [button, down]);
  await hold(0, true);  // south: Space
  await page.waitForTimeout(80);
  await hold(0, false);
  await hold(15, true);  // d-pad right
  await page.waitForTimeout(700);
  const held = await canvasWords(page);
  await hold(15, false);
  await expectSteeredAndFired({ page, start, x }, held, 'button');
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('off a secure origin (no AudioWorklet) the page still sounds, through a ScriptProcessor', async () => {
  const context = await browser.newContext();
  await context.addInitScript(() => {
    delete window.AudioWorkletNode;
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(site.url + '?autostart=1');
  await page.waitForFunction(() => window.vexalune.framesShown > 0, null, { timeout: 10000 });
  await page.keyboard.press('Space', { delay: 60 });
  await page.waitForTimeout(400);
  const level = await heard(page);
  assert.ok(level > 0.001, `the analyser hears ${level}`);
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('one run format: a desktop run replays on the page to its footer, and the page\'s run of a script is the desktop\'s, byte for byte, and verifies', async () => {
  // Desktop to page: played from ?watch=, the page's own run of it is the same file.
  {
    const { context, page, errors } = await openPage('?clock=fast&watch=runs/fixture.vxrun');
    assert.strictEqual(await finished(page), 0, await page.evaluate(() => window.vexalune.output));
    const run = await page.evaluate(() => window.vexalune.run());
    assert.strictEqual(runFooter(run), runFooter(fixtureRun));
    assert.strictEqual(run, fixtureRun);
    assert.deepStrictEqual(await page.evaluate(() => window.vexalune.keptRuns()), [], 'a watched run is not kept');
    assert.deepStrictEqual(errors, []);
    await context.close();
  }
  // Page to desktop: the golden autopilot's game played on the page, as a run, verifies on the
  // desktop and is the desktop's own run of the same script.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vexalune-web-run-'));
  try {
    const { context, page } = await openPage('?clock=fast&script=/autopilot.txt');
    assert.strictEqual(await finished(page), 0);
    const run = await page.evaluate(() => window.vexalune.run());
    fs.writeFileSync(path.join(work, 'page.vxrun'), run);
    fs.writeFileSync(path.join(work, 'autopilot.txt'), autopilotScript());
    const desktop = path.join(desktopDir, 'vexalune');
    const env = { ...process.env, VEXALUNE_HOST: 'headless', VEXALUNE_CLOCK: 'fast', XDG_DATA_HOME: work };
    const verdict = execFileSync(desktop, ['--verify', path.join(work, 'page.vxrun')], { env }).toString();
    assert.match(verdict, /page\.vxrun: verified: score \d+, level \d, /);
    execFileSync(desktop, ['--script', path.join(work, 'autopilot.txt'), '--save-run', path.join(work, 'desktop.vxrun'),
                           '--snapshots', work], { env, cwd: work });
    assert.strictEqual(run, fs.readFileSync(path.join(work, 'desktop.vxrun'), 'utf8'));
    await context.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

// A run watched at the page's pace, paused, at a moment asked for: its viewer once there.
async function watchingAt(page, us) {
  if (us !== undefined) await page.evaluate((t) => window.vexalune.watchSeek(t), us);
  return poll(page, () => {
    const w = window.vexalune.watchState();
    return w && !w.skipping && document.getElementById('watchbar').hidden === false ? w : null;
  });
}

test('watching a run: 5 s on and back (the arrow keys) from a moment reached straight from power-on is that very frame, with the bar over the picture', async () => {
  // ?at= opens the run at a moment, paused: the first machine runs there from power-on.
  const { context, page, errors } = await openPage('?watch=runs/fixture.vxrun&at=1');
  let w = await watchingAt(page);
  assert.match(w.bar, /^\u275A\u275A 1x {2}0:01\.0 \/ 0:06\.0$/);
  const straight = await canvasWords(page);
  for (const [key, at] of [['ArrowRight', '0:06.0'], ['ArrowLeft', '0:01.0']]) {
    await page.keyboard.press(key);
    await poll(page, () => (window.vexalune.watchState().skipping ? null : true));
    w = await watchingAt(page);
    assert.match(w.bar, new RegExp(` ${at.replace('.', '\\.')} \\/`), key);
    const n = changed(straight, await canvasWords(page), 0, 0, 320, 200);
    if (key === 'ArrowRight') assert.ok(n > 0, 'the picture 5 s on is the same');
    else assert.strictEqual(n, 0, 'forth and back is not the frame played straight from power-on');
  }
  // Faster and slower step through the window's speeds; the game heard none of these keys.
  for (const [key, rate] of [['ArrowUp', '2x'], ['ArrowUp', '4x'], ['ArrowDown', '2x'], ['ArrowDown', '1x'], ['ArrowDown', '1/2x']]) {
    await page.keyboard.press(key);
    assert.match((await watchingAt(page)).bar, new RegExp('^\\S+ ' + rate.replace('/', '\\/') + ' '), key);
  }
  assert.ok(await page.locator('#watchbar').isVisible());
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('a watched run that may not replay, or did not, says so in the window\'s words, and a true one says nothing', async () => {
  const didNot = (name, why) => new RegExp(`^runs\\/${name}\\.vxrun did not replay as it was played: at its end \\(${why}$`);
  const other = /^runs\/other\.vxrun was played by version 0\.0\.1, this is \S+: it may not replay as it was played$/;
  // The run's name, what the bar says before its end, and at its end: over the bar while the
  // replay is held there, or under "Thanks for playing" once its own Esc has ended it.
  for (const [name, before, atEnd, held] of [
    ['fixture', null, null, false],
    ['scored', null, didNot('scored', '0:06\\.0\\) the replay scores 30 at level 0, the run says 1020 at level 0'), false],
    ['framed', null, didNot('framed', "0:06\\.0\\) its last frame is not the run's"), false],
    ['later', null, didNot('later', '0:07\\.0\\) the replay stopped at 0:06\\.0'), false],
    ['unfinished', null, /^runs\/unfinished\.vxrun is unfinished: its keys end at 0:0[56]\.\d$/, null],
    ['other', other, other, false],  // it replays to its footer: the warning stays
    ['held', null, null, true],
    ['held-scored', null, didNot('held-scored', '0:06\\.0\\) the replay scores 30 at level 0, the run says 1020 at level 0'), true],
  ]) {
    const { context, page, errors } = await openPage(`?watch=runs/${name}.vxrun&at=1`);
    await watchingAt(page);
    const onBar = () => page.evaluate(() => {
      const w = document.getElementById('w-warn');
      return w.hidden ? null : w.textContent;
    });
    const first = await onBar();
    if (before) assert.match(first || '', before, name);
    else assert.strictEqual(first, null, `${name}: warned before its end`);
    await page.keyboard.press('End');
    const ending = await poll(page, () => {
      const w = window.vexalune.watchState();
      if (w && w.atEnd && !w.skipping) return 'held';
      return window.vexalune.status !== null ? 'over' : null;
    });
    if (held !== null) assert.strictEqual(ending, held ? 'held' : 'over', name);
    let last;
    if (ending === 'held') {
      last = await onBar();
    } else {
      assert.strictEqual(await finished(page), 0, name);
      const note = (await page.locator('#overlay-note').innerText()).split('\n');
      assert.strictEqual(note[note.length - 1], 'Press any key or tap to play again', name);
      last = note.length > 1 ? note[0] : null;
    }
    if (atEnd) assert.match(last || '', atEnd, name);
    else assert.strictEqual(last, null, `${name}: warned at its end`);
    // And each on standard error, as the window says it.
    const output = await page.evaluate(() => window.vexalune.output);
    for (const line of [first, last].filter(Boolean)) assert.ok(output.includes('vexalune: ' + line + '\n'), `${name}: ${output}`);
    assert.deepStrictEqual(errors, []);
    await context.close();
  }
});

test('take over: the game goes on from the moment shown, and its kept run begins with the watched run\'s keys (none after) and verifies on the desktop', async () => {
  const keyLines = (text) => {
    const lines = text.split('\n');
    return lines.slice(lines.indexOf('time 1000') + 1, lines.findIndex((l) => l.startsWith('end ')));
  };
  const watched = keyLines(fixtureRun);
  // Taken over at 3 s, then Esc a moment later or well later: the run's own keys stop at 3 s
  // either way.
  const kept = [];
  for (const playMs of [200, 1500]) {
    const { context, page, errors } = await openPage('?watch=runs/fixture.vxrun');
    await watchingAt(page);
    await page.keyboard.press('Space');
    await watchingAt(page, 3000000);
    await page.locator('#watchbar button[data-key="takeOver"]').click();
    assert.strictEqual((await page.evaluate(() => window.vexalune.watchState())).taken, true);
    assert.ok(await page.locator('#watchbar').isHidden());
    await page.waitForTimeout(playMs);
    await page.keyboard.down('Escape');  // the game's now
    await page.waitForTimeout(80);
    await page.keyboard.up('Escape');
    assert.strictEqual(await finished(page), 0, await page.evaluate(() => window.vexalune.output));
    const runs = await page.evaluate(() => window.vexalune.keptRuns());
    assert.strictEqual(runs.length, 1, 'the game taken over is not kept');
    assert.ok(runs[0].text.includes('\ntime 1000\n'), 'not the watched run\'s power-on');
    kept.push(runs[0].text);
    assert.deepStrictEqual(errors, []);
    await context.close();
  }
  // Its keys: the watched run's up to the moment shown (a repeat cut there), then Esc.
  const ours = kept.map((text) => keyLines(text).filter((l) => !/ (01|81)$/.test(l)));
  assert.deepStrictEqual(ours[1], ours[0], 'the run\'s keys went on after the take-over');
  assert.ok(ours[0].length >= 3 && ours[0].length < watched.length, `${ours[0].length} of the watched run's ${watched.length} key lines`);
  for (let i = 0; i < ours[0].length; ++i) {
    if (i === ours[0].length - 1 && ours[0][i].startsWith('*')) assert.ok(+ours[0][i].slice(1) <= +watched[i].slice(1));
    else assert.strictEqual(ours[0][i], watched[i], `key line ${i}`);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vexalune-web-take-'));
  try {
    fs.writeFileSync(path.join(work, 'taken.vxrun'), kept[1]);
    const env = { ...process.env, VEXALUNE_HOST: 'headless', VEXALUNE_CLOCK: 'fast', XDG_DATA_HOME: work };
    const verdict = execFileSync(path.join(desktopDir, 'vexalune'), ['--verify', path.join(work, 'taken.vxrun')], { env }).toString();
    assert.match(verdict, /taken\.vxrun: verified/);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});

test('a game played on the page is kept, listed with the best scores, downloaded, watched and deleted', async () => {
  const { context, page, errors } = await openPage('?autostart=1', { acceptDownloads: true });
  await page.waitForFunction(() => window.vexalune.framesShown > 20, null, { timeout: 10000 });
  await page.keyboard.down('Space');
  await page.waitForTimeout(80);
  await page.keyboard.up('Space');
  await page.waitForTimeout(300);
  await page.keyboard.down('Escape');
  await page.waitForTimeout(80);
  await page.keyboard.up('Escape');
  assert.strictEqual(await finished(page), 0);
  const kept = await page.evaluate(() => window.vexalune.keptRuns());
  assert.strictEqual(kept.length, 1);
  assert.strictEqual(await page.locator('#games li').count(), 1);
  assert.strictEqual(await page.locator('#best li').count(), 1);
  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#games li .r-download').click()]);
  assert.strictEqual(download.suggestedFilename(), kept[0].name);
  const text = fs.readFileSync(await download.path(), 'utf8');
  assert.strictEqual(text, kept[0].text);
  // Watched from the list: the page plays it again, to the same end.
  await Promise.all([page.waitForNavigation(), page.locator('#games li .r-watch').click()]);
  await page.waitForFunction(() => window.vexalune !== undefined);
  assert.strictEqual(await finished(page), 0);
  assert.strictEqual(runFooter(await page.evaluate(() => window.vexalune.run())), runFooter(text));
  assert.strictEqual((await page.evaluate(() => window.vexalune.keptRuns())).length, 1, 'watching keeps nothing more');
  await page.locator('#games li .r-delete').click();
  assert.strictEqual(await page.locator('#games li').count(), 0);
  assert.strictEqual(await page.locator('#best li').count(), 0);
  assert.deepStrictEqual(errors, []);
  await context.close();
});


test('the demo plays before the first key, under its prompt, and the first key starts a game at score 0', async () => {
  // The ship where a game starts it, from a game started at once, a second in (as the new
  // game below is looked at).
  const fresh = await openPage('?autostart=1');
  await fresh.page.waitForFunction(() => window.vexalune.framesShown > 0, null, { timeout: 10000 });
  await fresh.page.waitForTimeout(1000);
  const ship = shipAtStart(await canvasWords(fresh.page));
  await fresh.context.close();

  const { context, page, errors } = await openPage('');
  await page.waitForFunction(() => window.vexalune.framesShown > 0, null, { timeout: 10000 });
  assert.strictEqual(await page.evaluate(() => window.vexalune.mode), 'demo');
  assert.match(await overlayText(page), /Press any key or tap to play/);
  // The demo plays: its ship leaves its start and its score rises, with nobody at the keys.
  await poll(page, () => { const s = window.vexalune.gameState(); return s && s.score > 0 ? s.score : null; }, 20000);
  const steered = shipX(await canvasWords(page), ship);
  assert.strictEqual(await page.evaluate(() => window.vexalune.games), 0);

  // ArrowRight: a fresh game, which the arrow does not reach (the ship stays at its start).
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(700);
  await page.keyboard.up('ArrowRight');
  assert.strictEqual(await page.evaluate(() => window.vexalune.mode), 'game');
  assert.strictEqual(await overlayText(page), null, 'the prompt stayed over the game');
  await page.waitForTimeout(300);  // a second after the key
  assert.deepStrictEqual(await page.evaluate(() => window.vexalune.gameState()), { over: false, score: 0 });
  assert.strictEqual(shipX(await canvasWords(page), ship), 140, `the ship is not at its start (the demo's was at ${steered})`);
  assert.strictEqual(await page.evaluate(() => window.vexalune.audioState()), 'running');
  assert.deepStrictEqual(errors, []);
  await context.close();

  // On a phone the prompt's hint names the buttons under the picture.
  const phone = await openPage('', { hasTouch: true, isMobile: true, viewport: { width: 390, height: 844 } });
  await phone.page.waitForFunction(() => window.vexalune.framesShown > 0, null, { timeout: 10000 });
  const note = await phone.page.locator('#overlay-note').innerText();
  assert.match(note, /FIRE/);
  assert.doesNotMatch(note, /Space|F3/);
  await phone.context.close();
});

test('game over, F2 and Esc each lead to the next game with one key or tap, on the same page', async () => {
  // Fast: each untouched game is over in a moment of real time.
  const { context, page, errors } = await openPage('?autostart=1&clock=fast', { hasTouch: true });
  await page.evaluate(() => (window.samePage = true));
  const overs = (n) => poll(page, (k) => (window.vexalune.gameOvers >= k && window.vexalune.mode === 'over' ? true : null), 30000, n);
  await overs(1);
  const text = await overlayText(page);
  assert.match(text, /Game over · Score 0/);
  assert.match(text, /Space \/ Enter \/ A \/ tap: play again · Esc: quit/);
  // Space: the next game. It too is over soon, and says so.
  await page.keyboard.press('Space');
  await overs(2);
  assert.strictEqual(await page.evaluate(() => window.vexalune.games), 2);
  // A tap on the picture.
  await page.tap('#overlay');
  await overs(3);
  // F2, the reset button, at any time.
  await page.keyboard.press('F2');
  await overs(4);
  // Esc leaves the game as the game does (held as a finger holds it: the game reads the last
  // code of each frame); then any key is a new game.
  await page.keyboard.press('Escape', { delay: 100 });
  assert.strictEqual(await finished(page), 0);
  assert.match(await overlayText(page), /Thanks for playing[\s\S]*Press any key or tap to play again/);
  await page.keyboard.press('KeyX');
  await overs(5);
  assert.strictEqual(await page.evaluate(() => window.vexalune.games), 5);
  assert.strictEqual(await page.evaluate(() => window.vexalune.status), null);
  assert.strictEqual(await page.evaluate(() => window.samePage), true, 'the page was loaded again');
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('on a phone, upright and on its side, the picture is large, ◀ and ▶ sit side by side, and the menu has help and volume', async () => {
  const shots = process.env.VEXALUNE_SCREENSHOTS;
  for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
    const what = `${viewport.width}x${viewport.height}`;
    const { context, page, errors } = await openPage('?autostart=1', { hasTouch: true, isMobile: true, viewport });
    await page.waitForFunction(() => window.vexalune.framesShown > 0, null, { timeout: 10000 });
    await page.waitForTimeout(300);
    const box = async (sel) => page.locator(sel).boundingBox();
    const [left, right, fire, screen] = [await box('#t-left'), await box('#t-right'), await box('#t-fire'), await box('#screen')];
    assert.ok(Math.abs(left.y - right.y) < 2 && left.x + left.width <= right.x, `${what}: ◀ and ▶ are not side by side`);
    for (const b of [left, right, fire]) {
      assert.ok(b.width >= 60 && b.height >= 60, `${what}: a control of ${b.width}x${b.height} is too small for a thumb`);
      const overlaps = b.x < screen.x + screen.width && b.x + b.width > screen.x && b.y < screen.y + screen.height && b.y + b.height > screen.y;
      assert.ok(!overlaps, `${what}: a control covers the picture`);
      assert.ok(b.x >= 0 && b.y >= 0 && b.x + b.width <= viewport.width && b.y + b.height <= viewport.height, `${what}: a control is off the screen`);
    }
    if (viewport.width < viewport.height) {
      assert.ok(screen.width >= viewport.width - 1, `${what}: the picture is ${screen.width} wide`);
      assert.ok(left.y >= screen.y + screen.height, `${what}: the controls are not below the picture`);
    } else {
      assert.ok(screen.height >= viewport.height * 0.75, `${what}: the picture is ${screen.height} tall`);
      assert.ok(right.x + right.width <= screen.x && fire.x >= screen.x + screen.width, `${what}: the controls are not beside the picture`);
    }
    if (shots) await page.screenshot({ path: path.join(shots, `phone-${what}.png`) });
    // The menu: the keys and the volume, closed again by the same button.
    assert.strictEqual(await page.locator('#volume').isVisible(), false);
    await page.tap('#menu-button');
    assert.strictEqual(await page.locator('#volume').isVisible(), true, `${what}: no volume in the menu`);
    // The buttons and the volume come first, in view as the menu opens; the keys below them.
    const [menu, volume, full] = [await box('#help'), await box('#volume'), await box('#help .b-full')];
    for (const [name, b] of [['volume', volume], ['full screen button', full]])
      assert.ok(b.y + b.height <= menu.y + menu.height, `${what}: the ${name} is below the menu's fold`);
    assert.match(await page.locator('#help').innerText(), /steer the ship/);
    if (shots) await page.screenshot({ path: path.join(shots, `phone-${what}-menu.png`) });
    await page.tap('#menu-button');
    assert.strictEqual(await page.locator('#volume').isVisible(), false);
    // The runs: the Runs button opens the menu at them.
    await page.tap('#runs-button');
    assert.ok(await page.locator('#runs').isVisible(), `${what}: no runs in the menu`);
    assert.ok(await page.locator('#open-run').isVisible(), `${what}: no way to open a run`);
    await page.tap('#menu-button');
    assert.deepStrictEqual(errors, []);
    await context.close();
  }
});

test('on a desktop the side panel takes none of the picture\'s room, and on a wide screen each key\'s words fit on one line', async () => {
  for (const viewport of [{ width: 1920, height: 1080 }, { width: 1366, height: 768 }, { width: 1280, height: 800 }, { width: 1024, height: 700 }]) {
    const what = `${viewport.width}x${viewport.height}`;
    const { context, page, errors } = await openPage('?autostart=1', { viewport });
    await page.waitForFunction(() => window.vexalune.framesShown > 0, null, { timeout: 10000 });
    const layout = await page.evaluate(() => {
      const rem = parseFloat(getComputedStyle(document.documentElement).fontSize);
      const words = [...document.querySelectorAll('#help td:last-child')].map((td) => ({
        text: td.innerText, lines: td.getBoundingClientRect().height / parseFloat(getComputedStyle(td).lineHeight) }));
      return { rem, width: document.querySelector('#screen').getBoundingClientRect().width, words };
    });
    // The 4:3 picture as large as the page allows beside the narrowest panel (15rem), inside
    // the page's padding (1rem) and the gap (1rem).
    const room = Math.min(viewport.width - 18 * layout.rem, (viewport.height - 2 * layout.rem) * 4 / 3);
    assert.ok(layout.width >= Math.floor(room) - 1, `${what}: the picture is ${layout.width} wide where ${room} fits`);
    assert.ok(layout.words.length >= 7, `${what}: the keys are missing from the panel`);
    if (viewport.width >= 1366) {
      for (const w of layout.words) assert.ok(w.lines < 1.5, `${what}: "${w.text}" takes ${w.lines.toFixed(1)} lines`);
    }
    assert.deepStrictEqual(errors, []);
    await context.close();
  }
});

test('the page names itself: a favicon from the build\'s ship, a description, and a preview picture for a shared link', async () => {
  const { context, page, errors } = await openPage('?demo=0');
  const head = await page.evaluate(() => ({
    icon: document.querySelector('link[rel="icon"]').href,
    description: document.querySelector('meta[name="description"]').content,
    image: new URL(document.querySelector('meta[property="og:image"]').content, location.href).href,
    title: document.querySelector('meta[property="og:title"]').content,
  }));
  assert.match(head.description, /arcade game/);
  assert.strictEqual(head.title, 'Vexalune');
  const png = async (url) => {
    const r = await context.request.get(url);
    assert.strictEqual(r.status(), 200, url);
    const b = await r.body();
    assert.strictEqual(b.subarray(1, 4).toString(), 'PNG', url);
    return { w: b.readUInt32BE(16), h: b.readUInt32BE(20), bytes: b };
  };
  const icon = await png(head.icon);
  assert.deepStrictEqual([icon.w, icon.h], [32, 32]);
  assert.ok(icon.bytes.equals(fs.readFileSync(path.join(desktopDir, 'icons/32x32/apps/vexalune.png'))), 'not the desktop\'s ship');
  const preview = await png(head.image);
  assert.deepStrictEqual([preview.w, preview.h], [1280, 960]);
  assert.deepStrictEqual(errors, []);
  await context.close();
});

test('a GIF clip: a script\'s is the desktop\'s export byte for byte, and the button saves the game\'s last moments', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vexalune-web-'));
  try {
    for (const f of dataNames) fs.writeFileSync(path.join(work, f), fs.readFileSync(path.join(desktopDir, 'run', f)));
    const script = 'time 1000\n@100000 press Space\n@102000 release Space\n@240000 press Left\n@400000 release Left\n' +
      '@600000 press Space\n@602000 release Space\n@800000 press Right\n@1120000 release Right\n@2500000 close\n';
    fs.writeFileSync(path.join(work, 'play.txt'), script);
    execFileSync(path.join(desktopDir, 'vexalune'), ['--script', 'play.txt', '--export', 'clip.gif', '--from', '0', '--to', '2.5', '--data', work], {
      cwd: work,
      stdio: 'ignore',
    });
    const desktop = fs.readFileSync(path.join(work, 'clip.gif'));
    const { context, page, errors } = await openPage('?autostart=1', { acceptDownloads: true });
    const web = Buffer.from(await page.evaluate(async (s) => Array.from(await window.vexalune.gifClip(s)), script));
    assert.ok(web.equals(desktop), `the clips differ (${web.length} bytes in the browser, ${desktop.length} on the desktop)`);

    // The button, in a game being played: a GIF of it so far, which a decoder reads whole.
    await page.waitForFunction(() => window.vexalune.framesShown > 20, null, { timeout: 10000 });
    await page.keyboard.down('ArrowRight');
    await page.waitForTimeout(300);
    await page.keyboard.up('ArrowRight');
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 30000 }), page.locator('#b-gif').click()]);
    assert.match(download.suggestedFilename(), /^vexalune\d{4}\.gif$/);
    const saved = path.join(work, 'saved.gif');
    fs.copyFileSync(await download.path(), saved);
    assert.strictEqual(fs.readFileSync(saved).subarray(0, 6).toString(), 'GIF89a');
    const frames = Number(execFileSync('ffprobe', ['-v', 'error', '-count_frames', '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', saved]).toString());
    assert.ok(frames > 5, `${frames} frames`);
    assert.deepStrictEqual(errors, []);
    await context.close();
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
});
