// What the browser tests and the web benchmark share: a static server for the built site (as
// any web server would serve it) and Debian's chromium, headless, driven by playwright-core.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves dir on a free port of localhost; extra maps a path ("/x.txt") to bytes served in
// place of a file, or to a function (req, res) that answers it. Resolves to { url, close }.
function serve(dir, extra = {}) {
  const server = http.createServer((req, res) => {
    let url = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    if (url === '/') url = '/index.html';
    let body = extra[url];
    if (typeof body === 'function') {
      body(req, res);
      return;
    }
    if (body === undefined) {
      const file = path.join(dir, path.normalize(url));
      if (!file.startsWith(path.resolve(dir)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        res.writeHead(404).end();
        return;
      }
      body = fs.readFileSync(file);
    }
    res.writeHead(200, { 'Content-Type': kTypes[path.extname(url)] || 'application/octet-stream', 'Cache-Control': 'no-store' });
    res.end(body);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close: () => new Promise((r) => server.close(r)) });
    });
  });
}

function findChromium() {
  if (process.env.VEXALUNE_CHROMIUM) return process.env.VEXALUNE_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (set VEXALUNE_CHROMIUM)');
}

// A fresh headless chromium with a profile of its own. Playwright adds --no-sandbox itself
// when it runs as root.
//
// Its contexts bypass the page's Content-Security-Policy unless asked not to ({ bypassCSP:
// false }): playwright's waitForFunction runs its predicate through eval, which the policy
// forbids. A test about the policy itself opens its context with the policy in force.
async function launch(extraArgs = []) {
  const browser = await chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required',
      ...extraArgs,
    ],
  });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = (options = {}) => newContext({ bypassCSP: true, ...options });
  return browser;
}

module.exports = { serve, launch, findChromium };
