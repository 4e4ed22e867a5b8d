// The page's GIF clips (vexalune-page.js asks, from the page that holds this frame): a second
// instance of the module replays the game so far, a script of its keys (vx_so_far), headless
// in fast machine time, and makes the frames from `fromUs` up to `toUs` into a GIF with
// giflib, as the desktop's `--export CLIP.gif --from --to` does: the same bytes. The page
// posts {script, fromUs, toUs}; this frame answers {status, gif} (the GIF's bytes, or null).
'use strict';
(() => {
  const dataFiles = ['vexalune.pal', 'stars.gif', 'ship.gif', 'meteor.gif', 'standard.fnt', 'boom.wav', 'm_exp.wav', 'aurora.mod'];
  const fetchBytes = (url) => fetch(url).then((r) => (r.ok ? r.arrayBuffer() : null)).catch(() => null);
  const dataLoaded = Promise.all(dataFiles.map((f) => fetchBytes('data/' + f)));
  let output = '';
  // The machine hands the thread back now and then; nothing to show, so it goes on at once.
  const channel = new MessageChannel();
  const waiting = [];
  channel.port1.onmessage = () => waiting.shift()();
  const handBack = () => new Promise((resolve) => {
    waiting.push(resolve);
    channel.port2.postMessage(0);
  });
  let reply = null;
  const Module = (window.Module = {
    noInitialRun: true,
    print: (t) => (output += t + '\n'),
    printErr: (t) => (output += t + '\n'),
    onAbort: (what) => reply && reply({ status: 255, gif: null, output: output + what }),
    vxWaitFrame: () => handBack().then(() => 0),
    vxYield: handBack,
    vxWake: () => {},
    vxAudioRateHz: () => 0,
    vxAudioBlock: () => {},
    vxGameEnded: () => {},
    vxNextLife: () => Promise.resolve(-1),
    vxFinished: (status) => {
      let gif = null;
      try {
        gif = status === 0 ? Module.FS.readFile('/clip.gif') : null;
      } catch (e) {
        gif = null;
      }
      if (reply) reply({ status, gif, output });
    },
  });
  const ready = new Promise((resolve) => (Module.onRuntimeInitialized = resolve));
  window.addEventListener('message', async (e) => {
    if (e.origin !== location.origin || !e.data || typeof e.data.script !== 'string') return;
    const source = e.source;
    reply = (answer) => source.postMessage(answer, location.origin);
    const [, data] = await Promise.all([ready, dataLoaded]);
    const FS = Module.FS;
    FS.mkdir('/game');
    data.forEach((bytes, i) => bytes && FS.writeFile('/game/' + dataFiles[i], new Uint8Array(bytes)));
    FS.chdir('/game');
    FS.writeFile('/script.txt', new TextEncoder().encode(e.data.script));
    Module.callMain(['clock=fast', 'script=/script.txt', 'gif=/clip.gif', 'from=' + e.data.fromUs, 'to=' + e.data.toUs]);
  });
  window.parent.postMessage({ clipReady: true }, location.origin);
})();
