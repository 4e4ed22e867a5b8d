// Key to picture in the page, in Debian's headless chromium: KEYS keys sent through the
// DevTools protocol (playwright-core's CDP session, Input.dispatchKeyEvent) at random moments,
// Left and Right in turn, and for each the animation frames from the page's keydown to the
// first one whose canvas shows the ship moved (the ship's rows of the 320x200 canvas read
// after that frame's callbacks have drawn it). A key the picture does not answer within 400 ms
// (Game over) is left out; after two in a row F2 starts a new game. The same keys on
// bench/web/bare.html's canvas, which moves a block on the next animation frame, are the floor.
//
//   node bench/web/latency.js [SITE_DIR [KEYS]]   (defaults build-web/site, 200)
'use strict';

const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '../..');
const { serve, launch } = require(path.join(root, 'tests/web/browser.js'));
const siteDir = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const keys = Number(process.argv[3] || 200);

// Watches the canvas in the page: counts animation frames, and after each (a task queued from
// the frame's callback runs once every callback of that frame has drawn) compares the ship's
// rows with what they were at the key.
function watch() {
  const canvas = document.querySelector('canvas');
  const ctx = canvas.getContext('2d');
  const read = () => ctx.getImageData(100, 170, 100, 10).data;
  const same = (a, b) => a.every((v, i) => v === b[i]);
  const w = (window.latency = { frames: 0, pending: null, results: [] });
  const tick = () => {
    const frame = ++w.frames;
    setTimeout(() => {
      const p = w.pending;
      if (!p || same(read(), p.before)) return;
      w.results.push({ frames: frame - p.frame, ms: performance.now() - p.at });
      w.pending = null;
    }, 0);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  window.addEventListener('keydown', (e) => {
    if (e.code !== 'ArrowLeft' && e.code !== 'ArrowRight') return;
    w.pending = { at: performance.now(), frame: w.frames, before: read() };
  }, true);
}

const keyInfo = {
  ArrowLeft: { key: 'ArrowLeft', code: 'ArrowLeft', windowsVirtualKeyCode: 37 },
  ArrowRight: { key: 'ArrowRight', code: 'ArrowRight', windowsVirtualKeyCode: 39 },
  F2: { key: 'F2', code: 'F2', windowsVirtualKeyCode: 113 },
};

async function tap(cdp, name, down) {
  await cdp.send('Input.dispatchKeyEvent', { type: down ? 'rawKeyDown' : 'keyUp', ...keyInfo[name] });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function measure(browser, url, what) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await sleep(3000);
  const cdp = await page.context().newCDPSession(page);
  await page.evaluate(watch);
  let left = true, misses = 0, lost = 0, got = 0;
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  while (got < keys && lost < keys) {
    await sleep(60 + 100 * random());
    const before = await page.evaluate(() => window.latency.results.length);
    const name = left ? 'ArrowLeft' : 'ArrowRight';
    await tap(cdp, name, true);
    let answered = false;
    for (const t0 = Date.now(); Date.now() - t0 < 400;) {
      if ((await page.evaluate(() => window.latency.results.length)) > before) {
        answered = true;
        break;
      }
      await sleep(5);
    }
    await tap(cdp, name, false);
    if (!answered) {
      await page.evaluate(() => (window.latency.pending = null));
      ++lost;
      if (++misses >= 2) {
        await tap(cdp, 'F2', true);
        await tap(cdp, 'F2', false);
        await sleep(3000);
        misses = 0;
      }
      continue;
    }
    misses = 0;
    left = !left;
    ++got;
  }
  const results = await page.evaluate(() => window.latency.results);
  await page.close();
  const pick = (k) => results.map((r) => r[k]).sort((a, b) => a - b);
  const at = (v, p) => v[Math.min(v.length - 1, Math.round(p * (v.length - 1)))];
  const f = pick('frames'), ms = pick('ms');
  console.log(`${what}: key to changed canvas: median ${at(f, 0.5)} animation frames (p99 ${at(f, 0.99)}, max ${at(f, 1)}); ` +
              `median ${at(ms, 0.5).toFixed(1)} ms, p99 ${at(ms, 0.99).toFixed(1)} ms (${results.length} keys${lost ? `, ${lost} unanswered left out` : ''})`);
}

(async () => {
  const bare = fs.readFileSync(path.join(__dirname, 'bare_keys.html'));
  const site = await serve(siteDir, { '/bare_keys.html': bare });
  const browser = await launch();
  try {
    await measure(browser, site.url + 'bare_keys.html', 'bare page');
    await measure(browser, site.url + '?autostart=1&time=1000', 'game page');
  } finally {
    await browser.close();
    await site.close();
  }
})();
