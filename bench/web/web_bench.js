// The web page's costs, measured whole in Debian's headless chromium:
//  - transfer size: every file of the site (page, script, wasm, data) gzipped at level 9;
//  - page load to the first game frame on localhost (median of five loads), and to the first
//    frame of the demo a page without parameters opens on;
//  - a paced minute of the autopilot's play: CPU time of all of chromium's processes, against the
//    same minute of bench/web/bare.html, a page that only draws a 320x200 canvas every frame;
//    and the same minute of the demo (silent until a key, as browsers allow);
//  - fast mode: a whole autopilot game to game over, in the page and in the desktop binary.
//
//   node bench/web/web_bench.js [SITE_DIR [DESKTOP_BUILD_DIR]]   (defaults build-web/site, build)
//   PACED_SECONDS=60 by default.
'use strict';

const { execFileSync, spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const root = path.resolve(__dirname, '../..');
const { serve, launch } = require(path.join(root, 'tests/web/browser.js'));
const siteDir = path.resolve(process.argv[2] || path.join(root, 'build-web/site'));
const desktopDir = path.resolve(process.argv[3] || path.join(root, 'build'));
const pacedSeconds = Number(process.env.PACED_SECONDS || 60);

// The shared autopilot (bench/autopilot.sh, on the desktop build's bench/game/autopilot)
// records real play: steering under the meteors and shooting them. Ten minutes of it is a whole
// game to game over (the pilot loses at last; the script then ends with Esc); the paced minute
// is the same pilot alive.
function autopilotScript(seconds) {
  const out = path.join(os.tmpdir(), `vexalune-autopilot-${process.pid}-${seconds}.txt`);
  const r = spawnSync(path.join(root, 'bench/autopilot.sh'), [desktopDir, String(seconds), out, '1000'], { stdio: ['ignore', 'ignore', 'inherit'] });
  if (r.status !== 0 && r.status !== 1) throw new Error(`bench/autopilot.sh failed (status ${r.status}); build the desktop's benchmarks first`);
  const text = fs.readFileSync(out, 'utf8');
  fs.rmSync(out, { force: true });
  return text;
}
const fastScript = autopilotScript(600);
const pacedScript = autopilotScript(pacedSeconds);

function siteFiles(dir) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...siteFiles(p));
    else out.push(p);
  }
  return out;
}

// CPU seconds (user + system) of every process descended from ours: chromium's browser,
// renderer, GPU and audio processes.
function descendantsCpuSeconds() {
  const parent = new Map();
  const ticks = new Map();
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(pid), Number(f[1]));
      ticks.set(Number(pid), Number(f[11]) + Number(f[12]));
    } catch (e) {
      // gone meanwhile
    }
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = parent.get(pid); p; p = parent.get(p)) {
      if (p === process.pid) {
        sum += t;
        break;
      }
    }
  }
  return sum / 100;  // USER_HZ
}

async function pacedCpu(browser, url, seconds) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await page.waitForTimeout(1000);
  const before = descendantsCpuSeconds();
  await page.waitForTimeout(seconds * 1000);
  const cpu = descendantsCpuSeconds() - before;
  await page.close();
  return cpu;
}

(async () => {
  let total = 0, raw = 0;
  for (const f of siteFiles(siteDir)) {
    const bytes = fs.readFileSync(f);
    raw += bytes.length;
    total += zlib.gzipSync(bytes, { level: 9 }).length;
  }
  console.log(`transfer size: ${(total / 1e6).toFixed(3)} MB gzipped (${(raw / 1e6).toFixed(3)} MB as files)`);

  const bare = fs.readFileSync(path.join(__dirname, 'bare.html'));
  const site = await serve(siteDir, { '/fast.txt': fastScript, '/paced.txt': pacedScript, '/bare.html': bare });
  const browser = await launch();
  try {
    const loads = [];
    for (let i = 0; i < 5; ++i) {
      const page = await browser.newPage();
      await page.goto(site.url + '?autostart=1');
      await page.waitForFunction(() => window.vexalune.firstFrameMs !== null, null, { timeout: 10000, polling: 5 });
      loads.push(await page.evaluate(() => window.vexalune.firstFrameMs));
      await page.close();
    }
    loads.sort((a, b) => a - b);
    console.log(`load to first frame: median ${loads[2].toFixed(0)} ms (of ${loads.map((v) => v.toFixed(0)).join(', ')})`);
    const demoLoads = [];
    for (let i = 0; i < 5; ++i) {
      const page = await browser.newPage();
      await page.goto(site.url);
      await page.waitForFunction(() => window.vexalune.firstFrameMs !== null, null, { timeout: 10000, polling: 5 });
      demoLoads.push(await page.evaluate(() => window.vexalune.firstFrameMs));
      await page.close();
    }
    demoLoads.sort((a, b) => a - b);
    console.log(`load to the demo's first frame: median ${demoLoads[2].toFixed(0)} ms (of ${demoLoads.map((v) => v.toFixed(0)).join(', ')})`);

    // Fast mode: five games each, interleaved, medians (a busy machine's noise).
    const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vexalune-bench-'));
    for (const f of fs.readdirSync(path.join(siteDir, 'data'))) fs.copyFileSync(path.join(siteDir, 'data', f), path.join(work, f));
    fs.writeFileSync(path.join(work, 'fast.txt'), fastScript);
    const webRuns = [], desktopRuns = [];
    for (let i = 0; i < 5; ++i) {
      const page = await browser.newPage();
      await page.goto(site.url + '?script=fast.txt&clock=fast&time=1000');
      await page.waitForFunction(() => window.vexalune.status !== null, null, { timeout: 120000 });
      webRuns.push(await page.evaluate(() => window.vexalune.runEndMs - window.vexalune.runStartMs));
      await page.close();
      const t0 = process.hrtime.bigint();
      execFileSync(path.join(desktopDir, 'vexalune'), [], {
        cwd: work,
        stdio: 'ignore',
        env: { ...process.env, VEXALUNE_HOST: 'headless', VEXALUNE_CLOCK: 'fast', VEXALUNE_TIME: '1000', VEXALUNE_SCRIPT: 'fast.txt', VEXALUNE_SNAPDIR: work, VEXALUNE_DATA: work },
      });
      desktopRuns.push(Number(process.hrtime.bigint() - t0) / 1e6);
    }
    fs.rmSync(work, { recursive: true, force: true });
    const median = (v) => v.slice().sort((a, b) => a - b)[Math.floor(v.length / 2)];
    const webMs = median(webRuns), desktopMs = median(desktopRuns);
    console.log(`fast autopilot game: browser ${webMs.toFixed(0)} ms, desktop ${desktopMs.toFixed(0)} ms (${(webMs / desktopMs).toFixed(2)}x; medians of ${webRuns.map((v) => v.toFixed(0)).join(', ')} and ${desktopRuns.map((v) => v.toFixed(0)).join(', ')})`);

    const game = await pacedCpu(browser, site.url + '?script=paced.txt', pacedSeconds);
    const bareCpu = await pacedCpu(browser, site.url + 'bare.html', pacedSeconds);
    console.log(`paced ${pacedSeconds} s: game page ${game.toFixed(2)} s CPU, bare page ${bareCpu.toFixed(2)} s CPU (${(game / bareCpu).toFixed(2)}x)`);
    const demo = await pacedCpu(browser, site.url, pacedSeconds);
    console.log(`paced ${pacedSeconds} s of the demo: ${demo.toFixed(2)} s CPU (${(demo / bareCpu).toFixed(2)}x the bare page)`);
  } finally {
    await browser.close();
    await site.close();
  }
})();
