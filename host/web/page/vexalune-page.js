// The page's side of the browser front end (host/web/web_front_end.h is the machine's side).
//
// The game runs in vexalune.wasm on the page's one thread. Whenever it waits, the machine's
// pacer (host/web/browser_pacer.h) hands the thread back here through Module.vxWaitFrame and
// takes it again at the next animation frame, or sooner when a key arrives; in between, this
// script shows the latest picture, reads the gamepads, takes the keys and touches, and feeds
// the game's mix to Web Audio. Machine time follows the page's clock (performance.now), and
// stops while the game is paused or the tab is hidden.
//
// Settings come from the page's address (or from vexalune.start(options) in a test):
//   script=URL       an automation script (the same text as the desktop's VEXALUNE_SCRIPT),
//                    on this page's own site, at most 16 MB
//   clock=fast       machine time jumps to the next event (default paced)
//   time=SECONDS     the machine's clock at power-on
//   typematic=D,R    the keyboard's repeat: delay in ms, rate in Hz (default 500,30)
//   aspect=square    pixels shown square (default 4:3, as on the PC's monitor)
//   autostart=1      a game at once instead of the demo
//   demo=0           no demo: the page waits for the first key or click
//   watch=NAME       a run to watch (runs/NAME on this site, local:NAME kept here, or opened):
//                    with the window's keys for watching and small buttons on its bar
//   at=SECONDS       with watch=, open the run at this moment, paused
// A script's snapshots are the same indexed PNGs as the desktop's: vexalune.snapshot(NAME).
//
// Without a script the page is a player's: the demo (the build's demo.txt, silent, as browsers
// allow sound only after a key or a tap) plays under "Press any key or tap to play"; that key
// powers on a new machine with a game (the module's vx_new_game, the PC's reset button, as F2
// is). At game over the score and the way on are shown over the picture: Space, Enter, a tap
// or the pad's A is the next game, and 30 s left alone brings the demo back. A game that ends
// by itself (Esc) leaves its last picture under "Thanks for playing": any key is a new game.
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const stage = $('stage');
  const overlay = $('overlay');
  const picture = canvas.getContext('2d', { alpha: false });

  // The automation interface, and what a test reads back.
  const api = {
    status: null,          // the program's exit status once it has ended
    output: '',            // what it wrote on standard output and standard error
    started: false,
    mode: null,            // 'demo', 'game' or 'over' while a machine runs; null before and after
    score: null,           // the score shown at the last game over
    games: 0,              // the player's games powered on so far (the demo's not counted)
    gameOvers: 0,          // the game overs seen so far
    gameState: () => {     // the game's own view: { over, score }, or null with no game running
      const s = ready ? Module._vx_game_state() : -1;
      return s < 0 ? null : { over: (s & 1) === 1, score: s >> 1 };
    },
    firstFrameMs: null,    // page clock (ms since navigation) when the first picture was shown
    runStartMs: null,      // page clock when the program was started, and when it ended
    runEndMs: null,
    framesShown: 0,
    audioPeak: 0,          // the loudest sample handed to Web Audio so far
    audioBlocks: 0,
    start,
    snapshot: (name) => readFile('/snapshots/' + name + '.png'),
    run: () => { const b = readFile('/run.vxrun'); return b ? new TextDecoder().decode(b) : null; },
    keptRuns: () => keptRuns(),
    snapshots: () => listDir('/snapshots'),
    setPaused: (on) => setPaused('player', on),
    audioState: () => (audio ? audio.ctx.state : 'none'),
    gain: () => (audio ? audio.gain.gain.value : null),  // what the volume and mute make of the sound
    audioLevel,
    // The game so far's last 10 s as a GIF (clip.js): its bytes, or null; the button saves it.
    gifClip: (script) => gifClip(script),
    // While a run is watched: { skipping, taken, atEnd, bar, progress } or null; a skip to any
    // moment (machine microseconds); a watching key by name (watchKeys below).
    watchState,
    watchSeek: (us) => ready && Module._vx_watch_seek(us),
    watchKey: (name) => watchKey(name),
  };
  window.vexalune = api;

  function note(text) {
    api.output += text + '\n';
  }

  // ---- Pausing -------------------------------------------------------------------------------
  // The player's pause and a hidden tab each stop machine time (the machine's own pause), and
  // it goes on when neither holds.
  const pauses = new Set();

  function setPaused(reason, on) {
    const was = pauses.size > 0;
    if (on) pauses.add(reason);
    else pauses.delete(reason);
    const now = pauses.size > 0;
    if (now !== was) {
      if (now) releaseAllKeys();
      // A watched run's pause is the viewer's: it holds over skips.
      if (ready) (api.mode === 'watch' ? Module._vx_watch_pause : Module._vx_pause)(now ? 1 : 0);
    }
    const player = pauses.has('player');
    $('b-pause').setAttribute('aria-pressed', String(player));
    for (const b of document.querySelectorAll('.w-pause')) b.setAttribute('aria-pressed', String(player));
    // A watched run paused shows it on its bar, the picture in full sight.
    if (api.mode === 'watch' && !watchTaken()) showWatchBar();
    else if (player && api.status === null) showOverlay('Paused', 'Press Pause, F3 or click to go on');
    else if (api.status === null && api.started) showModePrompt();
  }

  // ---- Handing the thread back and forth ----------------------------------------------------
  let frameWaiter = null;
  let frameRequest = 0;
  const yielders = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const resolve = yielders.shift();
    if (resolve) resolve();
  };

  function endFrameWait(woken) {
    if (!frameWaiter) return;
    const resolve = frameWaiter;
    frameWaiter = null;
    cancelAnimationFrame(frameRequest);
    resolve(woken);
  }

  function wake() {
    // Called from inside the game (a key, a pause) or from the page: the wait ends after this
    // task, so the game never re-enters itself.
    if (frameWaiter) Promise.resolve().then(() => endFrameWait(1));
  }

  // Whether the module's functions can be called. Emscripten defines every Module._vx_* as its
  // script loads, long before the WebAssembly behind them is there: a call before then throws.
  let ready = false;
  const Module = (window.Module = {
    noInitialRun: true,
    print: (t) => note(t),
    printErr: (t) => note(t),
    onAbort: (what) => {
      note('vexalune: the page stopped: ' + what);
      finished(255);
    },
    vxWaitFrame() {
      handBack();
      return new Promise((resolve) => {
        frameWaiter = resolve;
        frameRequest = requestAnimationFrame(() => {
          pollGamepads();
          endFrameWait(0);
        });
      });
    },
    vxYield() {
      handBack();
      return new Promise((resolve) => {
        yielders.push(resolve);
        channel.port2.postMessage(0);
      });
    },
    vxWake: wake,
    vxAudioRateHz: () => (audio ? audio.ctx.sampleRate : 0),
    vxAudioBlock: (ptr, frames) => {
      // A watched run is heard at its own speed only, and never while it catches up.
      if (api.mode === 'watch' && !watchAudible) return;
      const block = Module.HEAPF32.slice(ptr >> 2, (ptr >> 2) + 2 * frames);
      let peak = api.audioPeak;
      for (let i = 0; i < block.length; ++i) peak = Math.max(peak, Math.abs(block[i]));
      api.audioPeak = peak;
      ++api.audioBlocks;
      if (audio) audio.play(block);
    },
    vxFinished: finished,
    // A player's game is over and written, however it ended (Esc, F2, play again): kept.
    vxGameEnded: () => {
      if (api.keepsRun) keepRun(api.run());
    },
    vxNextLife: (status) => new Promise((resolve) => {
      nextLife = resolve;
      finished(status);
    }),
  });
  // Set while a player's game has ended by itself: resolving it with 0 starts the next game.
  let nextLife = null;
  // The game hands the thread back: its mix so far to Web Audio (one block for each time), and
  // its latest picture to the canvas.
  function handBack() {
    if (api.mode === 'watch') showWatchBar();
    if (ready && api.status === null) Module._vx_audio_flush();
    // The frames of a skip's catching up are not worth showing: it takes a few milliseconds.
    if (!(api.mode === 'watch' && watchState() && watchState().skipping)) present();
    followGame();
  }

  // ---- Watching a run -----------------------------------------------------------------------
  // The window's keys for watching (README, Watching a run), as the viewer numbers them
  // (host/watch_controls.h): the machine's side, seek and speed, is the module's.
  const watchKeys = { slower: 0, faster: 1, back: 2, forward: 3, start: 4, end: 5, takeOver: 6, leave: 7 };
  const watchKeyCodes = {
    ArrowDown: 'slower', ArrowUp: 'faster', ArrowLeft: 'back', ArrowRight: 'forward', Home: 'start', End: 'end',
    Enter: 'takeOver', NumpadEnter: 'takeOver', Escape: 'leave',
  };
  let watchAudible = false;
  function watchState() {
    const s = ready ? Module._vx_watch_state() : -1;
    if (s < 0) return null;
    return {
      skipping: (s & 1) !== 0, taken: (s & 2) !== 0, atEnd: (s & 4) !== 0,
      bar: Module.UTF8ToString(Module._vx_watch_bar()), progress: Module._vx_watch_progress() / 1000,
    };
  }
  function watchTaken() {
    const w = watchState();
    return w !== null && w.taken;
  }
  function watchKey(name) {
    if (name === 'pause') {
      setPaused('player', !pauses.has('player'));
      return;
    }
    if (!(name in watchKeys) || !ready) return;
    Module._vx_watch_key(watchKeys[name]);
    if (name === 'takeOver' && watchTaken()) {
      // The game is the player's: its run, the watched run's keys and then the player's, is
      // kept when the game ends, as any game played here.
      api.keepsRun = true;
      if (pauses.has('player')) setPaused('player', false);
      document.body.classList.remove('watching');
      ensureAudio();
      say('The game is yours');
    }
    showWatchBar();
  }
  function showWatchBar() {
    const w = watchState();
    if (!w || w.taken) {
      watchAudible = true;
      $('watchbar').hidden = true;
      return;
    }
    watchAudible = !w.skipping && !pauses.has('player') && /^\u25B6 1x /.test(w.bar);
    $('watchbar').hidden = false;
    $('w-text').textContent = w.bar + (w.atEnd ? '  \u00B7 the end' : '');
    // A run that may not replay, or did not, says so over the bar, as the window's --watch does.
    const warning = Module.UTF8ToString(Module._vx_watch_warning());
    if ($('w-warn').textContent !== warning) $('w-warn').textContent = warning;
    $('w-warn').hidden = warning === '';
    $('w-fill').style.width = (Math.max(0, Math.min(1, w.progress)) * 100).toFixed(1) + '%';
  }
  for (const b of document.querySelectorAll('#watchbar button')) {
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      e.currentTarget.blur();
      watchKey(b.dataset.key);
    });
  }

  const runtimeReady = new Promise((resolve) => (Module.onRuntimeInitialized = () => {
    ready = true;
    resolve();
  }));

  // ---- The picture --------------------------------------------------------------------------
  let shownSerial = 0;
  // The picture as an ImageData over the module's own memory, so that drawing it copies it
  // once, into the canvas; made again should the memory grow (its old buffer is then gone).
  let image = null;

  function present() {
    if (!ready || api.status !== null) return;
    const ptr = Module._vx_picture();
    const serial = Module._vx_picture_serial();
    if (!ptr || serial === shownSerial) return;
    shownSerial = serial;
    const heap = Module.HEAPU8.buffer;
    if (!image || image.data.buffer !== heap || image.data.byteOffset !== ptr) {
      image = new ImageData(new Uint8ClampedArray(heap, ptr, 320 * 200 * 4), 320, 200);
    }
    picture.putImageData(image, 0, 0);
    ++api.framesShown;
    if (api.firstFrameMs === null) api.firstFrameMs = performance.now();
  }

  // The picture's shape, width over height; the page's style sizes the side panel by it too.
  const shape = params.get('aspect') === 'square' ? 320 / 200 : 4 / 3;
  document.body.style.setProperty('--shape', String(shape));

  function fitPicture() {
    // The largest box of the picture's shape inside the stage: black bars fill the rest.
    const w = stage.clientWidth, h = stage.clientHeight;
    const width = Math.min(w, h * shape);
    canvas.style.width = Math.floor(width) + 'px';
    canvas.style.height = Math.floor(width / shape) + 'px';
  }
  new ResizeObserver(fitPicture).observe(stage);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
  }

  // ---- Keys ---------------------------------------------------------------------------------
  // KeyboardEvent.code names the physical key; the game hears it by position as the PC did.
  // Each becomes its USB HID usage, the number the desktop's set-1 table is keyed on
  // (host/window/scancodes.cpp), so the browser and the window send the very same bytes.
  const usage = {
    Escape: 41, F1: 58, F4: 61, F5: 62, F9: 66, F10: 67, F11: 68, F12: 69,
    Backquote: 53, Minus: 45, Equal: 46, Backspace: 42, Tab: 43, BracketLeft: 47, BracketRight: 48,
    Backslash: 49, IntlHash: 50, CapsLock: 57, Semicolon: 51, Quote: 52, Enter: 40, ShiftLeft: 225,
    IntlBackslash: 100, Comma: 54, Period: 55, Slash: 56, ShiftRight: 229, ControlLeft: 224, MetaLeft: 227,
    AltLeft: 226, Space: 44, AltRight: 230, MetaRight: 231, ContextMenu: 101, ControlRight: 228,
    PrintScreen: 70, ScrollLock: 71, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
    PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
    NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
    NumpadDecimal: 99, Numpad0: 98,
  };
  for (let i = 0; i < 26; ++i) usage['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (let i = 1; i <= 9; ++i) usage['Digit' + i] = 29 + i;
  usage.Digit0 = 39;
  for (let i = 1; i <= 9; ++i) usage['Numpad' + i] = 88 + i;
  const kLeft = usage.ArrowLeft, kRight = usage.ArrowRight, kSpace = usage.Space, kEsc = usage.Escape;

  // Which sources hold each key down (a keyboard key, a touch button, a gamepad), so that a key
  // held two ways comes up only when the last lets go.
  const holders = new Map();

  function keyDown(code, holder) {
    if (api.mode === 'watch' && !watchTaken()) return;  // a watched run's keys are its own
    let set = holders.get(code);
    if (!set) holders.set(code, (set = new Set()));
    const first = set.size === 0;
    set.add(holder);
    if (first && ready) Module._vx_key(code, 1);
  }

  function keyUp(code, holder) {
    const set = holders.get(code);
    if (!set || !set.delete(holder)) return;
    if (set.size === 0 && ready) Module._vx_key(code, 0);
  }

  function releaseAllKeys() {
    holders.clear();
    for (const b of touchButtons) b.el.classList.remove('held');
    if (ready) Module._vx_release_all();
  }

  // The page's own keys, the desktop window's (README, Keys), taken before the PC's keyboard
  // hears them. F11 and F12 stay the browser's (its full screen, its tools).
  function pageKey(e) {
    if (e.code === 'Pause' || e.code === 'F3') return () => setPaused('player', !pauses.has('player'));
    if (e.code === 'Enter' && e.altKey) return toggleFullscreen;
    if (e.code === 'F2') return newGame;
    if (e.code === 'F6') return toggleMute;
    if (e.code === 'F7') return () => stepVolume(-10);
    if (e.code === 'F8') return () => stepVolume(10);
    return null;
  }

  // The keys that act on the page whatever is on it: the sound and the screen.
  const kSoundAndScreen = new Set(['F6', 'F7', 'F8']);
  // At game over: the next game, as a tap or the pad's A.
  const kPlayAgain = new Set(['Space', 'Enter', 'NumpadEnter']);

  window.addEventListener('keydown', (e) => {
    if (e.metaKey) return;  // the system's own shortcuts
    // In the demo any other key starts a game, and none reaches it; so does Space or Enter
    // at game over.
    const soundOrScreen = kSoundAndScreen.has(e.code) || (e.code === 'Enter' && e.altKey);
    const browsers = e.code === 'F5' || e.code === 'F11' || e.code === 'F12';
    // Watching a run: the window's keys for it; none reaches the game until it is taken over.
    if (api.mode === 'watch' && !soundOrScreen && !browsers && !watchTaken()) {
      e.preventDefault();
      if (e.repeat) return;
      if (e.code === 'Space' || e.code === 'F3' || e.code === 'Pause') watchKey('pause');
      else if (watchKeyCodes[e.code]) watchKey(watchKeyCodes[e.code]);
      return;
    }
    const playAgain = api.mode === 'over' && kPlayAgain.has(e.code);
    if (!soundOrScreen && !browsers && (api.mode === 'demo' || nextLife || playAgain)) {
      e.preventDefault();
      if (!e.repeat) gesture(e.code);
      return;
    }
    const action = pageKey(e);
    if (action) {
      e.preventDefault();
      if (!e.repeat) action();
      return;
    }
    const code = usage[e.code];
    if (code === undefined) return;
    if (e.code !== 'F5' && e.code !== 'F11' && e.code !== 'F12') e.preventDefault();
    if (gesture(e.code)) return;
    // The browser's own repeat is ignored: the PC keyboard's typematic repeats in machine time.
    if (!e.repeat) keyDown(code, 'kbd');
  });
  window.addEventListener('keyup', (e) => {
    const code = usage[e.code];
    if (code === undefined) return;
    e.preventDefault();
    keyUp(code, 'kbd');
  });
  // A key let go while the page had no focus would stay down for ever: let every key go.
  window.addEventListener('blur', releaseAllKeys);
  document.addEventListener('visibilitychange', () => {
    setPaused('hidden', document.hidden);
    if (document.hidden) releaseAllKeys();
  });

  // ---- Gamepad: as the desktop maps it by default --------------------------------------------
  // The standard mapping's buttons: the d-pad as the grey arrows (the left stick too), the
  // south button (A, cross) as Space, Back as Esc, Start as pause, the shoulders as volume.
  const padKeys = [[12, usage.ArrowUp], [13, usage.ArrowDown], [14, kLeft], [15, kRight], [0, kSpace], [8, kEsc]];
  const padActions = [[9, () => setPaused('player', !pauses.has('player'))], [4, () => stepVolume(-10)], [5, () => stepVolume(10)]];
  const padHeld = new Set();     // PC keys the pads held last time
  const padPressed = new Set();  // action buttons down last time, as "pad:button"

  const padDown = new Set();  // every button down last time, as "pad:button"

  function pollGamepads() {
    if (!navigator.getGamepads) return;
    const keys = new Set();
    const pressedNow = new Set();
    const downNow = new Set();
    let startGame = false;
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected) continue;
      const pressed = (i) => pad.buttons[i] && pad.buttons[i].pressed;
      // In the demo any button starts a game; at game over A does.
      pad.buttons.forEach((b, i) => {
        const id = pad.index + ':' + i;
        if (!b.pressed) return;
        downNow.add(id);
        if (!padDown.has(id) && (api.mode === 'demo' || nextLife || (api.mode === 'over' && i === 0))) startGame = true;
      });
      for (const [button, code] of padKeys) if (pressed(button)) keys.add(code);
      const [x = 0, y = 0] = pad.axes;
      if (x < -0.5) keys.add(kLeft);
      if (x > 0.5) keys.add(kRight);
      if (y < -0.5) keys.add(usage.ArrowUp);
      if (y > 0.5) keys.add(usage.ArrowDown);
      for (const [button, action] of padActions) {
        const id = pad.index + ':' + button;
        if (!pressed(button)) continue;
        pressedNow.add(id);
        if (!padPressed.has(id)) action();
      }
    }
    padDown.clear();
    for (const id of downNow) padDown.add(id);
    if (startGame) {
      gesture('pad');
      return;
    }
    if (api.mode === 'demo') keys.clear();  // the demo's keys are its own
    for (const code of padHeld) if (!keys.has(code)) keyUp(code, 'pad');
    for (const code of keys) if (!padHeld.has(code)) keyDown(code, 'pad');
    padHeld.clear();
    for (const code of keys) padHeld.add(code);
    padPressed.clear();
    for (const id of pressedNow) padPressed.add(id);
  }

  // ---- Touch controls -----------------------------------------------------------------------
  const touchButtons = [
    { el: $('t-left'), code: kLeft },
    { el: $('t-right'), code: kRight },
    { el: $('t-fire'), code: kSpace },
  ];
  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches) document.body.classList.add('touch');
  for (const b of touchButtons) {
    const touches = new Set();
    const down = (e) => {
      e.preventDefault();
      if (gesture()) return;
      for (const t of e.changedTouches) touches.add(t.identifier);
      b.el.classList.add('held');
      keyDown(b.code, 'touch');
    };
    const up = (e) => {
      e.preventDefault();
      for (const t of e.changedTouches) touches.delete(t.identifier);
      if (touches.size > 0) return;
      b.el.classList.remove('held');
      keyUp(b.code, 'touch');
    };
    b.el.addEventListener('touchstart', down, { passive: false });
    b.el.addEventListener('touchend', up, { passive: false });
    b.el.addEventListener('touchcancel', up, { passive: false });
    // A mouse on the same buttons, for a desktop with a narrow window.
    b.el.addEventListener('mousedown', (e) => { if (!gesture()) keyDown(b.code, 'mouse'); e.preventDefault(); });
    b.el.addEventListener('mouseup', () => keyUp(b.code, 'mouse'));
    b.el.addEventListener('mouseleave', () => keyUp(b.code, 'mouse'));
  }
  $('t-pause').addEventListener('click', () => { if (!gesture()) setPaused('player', !pauses.has('player')); });

  // ---- Buttons ------------------------------------------------------------------------------
  for (const b of document.querySelectorAll('.b-full')) b.addEventListener('click', toggleFullscreen);
  let muted = false;
  function setMuted(on) {
    muted = on;
    for (const m of document.querySelectorAll('.b-mute')) m.setAttribute('aria-pressed', String(muted));
    setVolume();
  }
  function toggleMute() {
    setMuted(!muted);
    say(muted ? 'Sound muted' : 'Sound on, volume ' + $('volume').value + '%');
  }
  // As in the window, a step of the volume turns the sound back on.
  function stepVolume(step) {
    const v = $('volume');
    v.value = String(Math.max(0, Math.min(100, Number(v.value) + step)));
    setMuted(false);
    say('Volume ' + v.value + '%');
  }
  // A short message over the picture, as the window's: gone after a second and a half.
  let toastTimer = 0;
  function say(text) {
    const t = $('toast');
    t.textContent = text;
    t.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => (t.hidden = true), 1500);
  }
  document.addEventListener('fullscreenchange', () => say(document.fullscreenElement ? 'Full screen' : 'Full screen off'));
  // The PC's reset button: a fresh machine from power-on, a game (or the demo).
  function newGame(demo = false) {
    if (!api.started) {
      start(demo ? { demo: true } : {});
      return;
    }
    if (!demo) ensureAudio();
    releaseAllKeys();
    setPaused('player', false);
    api.mode = demo ? 'demo' : 'game';
    if (!demo) ++api.games;
    overSince = 0;
    if (nextLife) {
      const resolve = nextLife;
      nextLife = null;
      api.status = null;
      resolve(demo ? 1 : 0);
    } else if (ready) {
      Module._vx_new_game(demo ? 1 : 0);
    }
    showModePrompt();
  }
  function setMenu(open) {
    document.body.classList.toggle('menu-open', open);
    $('menu-button').setAttribute('aria-expanded', String(open));
  }
  $('menu-button').addEventListener('click', () => setMenu(!document.body.classList.contains('menu-open')));
  // On a phone the runs are in the menu: this opens it at them.
  $('runs-button').addEventListener('click', () => {
    setMenu(true);
    $('runs').scrollIntoView({ block: 'start' });
  });
  for (const b of document.querySelectorAll('.b-mute')) b.addEventListener('click', toggleMute);
  $('b-pause').addEventListener('click', (e) => {
    e.currentTarget.blur();
    setPaused('player', !pauses.has('player'));
  });
  $('volume').addEventListener('input', setVolume);
  // Buttons keep no focus, so Space and Enter always go to the game.
  for (const b of document.querySelectorAll('button')) b.addEventListener('focus', () => b.blur());

  // ---- Sound --------------------------------------------------------------------------------
  let audio = null;

  function makeAudio() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return null;
    let ctx;
    try {
      ctx = new AudioContextClass({ latencyHint: 'interactive' });
    } catch (e) {
      return null;
    }
    const gain = ctx.createGain();
    const analyser = ctx.createAnalyser();
    analyser.fftSize = 2048;
    gain.connect(analyser);
    analyser.connect(ctx.destination);
    const a = { ctx, gain, analyser, pending: [], port: null, queue: null };
    a.play = (block) => {
      if (a.port) a.port.postMessage(block, [block.buffer]);
      else if (a.queue) a.queue.push(block);
      else if (a.pending.length < 64) a.pending.push(block);
    };
    const useQueue = () => {
      // No AudioWorklet (a page not served from a secure origin): the same queue, pulled by a
      // ScriptProcessor on this thread.
      const node = ctx.createScriptProcessor(1024, 0, 2);
      a.queue = new VexalunePlayQueue(ctx.sampleRate);
      node.onaudioprocess = (e) => a.queue.pull(e.outputBuffer.getChannelData(0), e.outputBuffer.getChannelData(1));
      node.connect(gain);
      for (const b of a.pending.splice(0)) a.queue.push(b);
    };
    if (ctx.audioWorklet && window.AudioWorkletNode) {
      ctx.audioWorklet.addModule('audio.js').then(() => {
        const node = new AudioWorkletNode(ctx, 'vexalune-output', { numberOfInputs: 0, outputChannelCount: [2] });
        node.connect(gain);
        a.port = node.port;
        for (const b of a.pending.splice(0)) a.port.postMessage(b, [b.buffer]);
      }).catch(useQueue);
    } else {
      useQueue();
    }
    return a;
  }

  // The sound comes with the first game, from a key or a tap, as browsers allow.
  function ensureAudio() {
    if (!audio && params.get('clock') !== 'fast') {
      audio = makeAudio();
      setVolume();
    }
    if (audio && audio.ctx.state === 'suspended') audio.ctx.resume().catch(() => {});
  }

  // The window's fader curve (sound/card.h), from the game's module, which makes no sound
  // before it is ready.
  function setVolume() {
    if (!audio) return;
    if (!ready) {
      runtimeReady.then(setVolume);
      return;
    }
    const g = muted ? 0 : Module._vx_gain_for(Number($('volume').value));
    audio.gain.gain.setTargetAtTime(g, audio.ctx.currentTime, 0.01);
  }

  // RMS of what the analyser hears now, after the volume: 0 when silent.
  function audioLevel() {
    if (!audio) return 0;
    const data = new Float32Array(audio.analyser.fftSize);
    audio.analyser.getFloatTimeDomainData(data);
    let sum = 0;
    for (const v of data) sum += v * v;
    return Math.sqrt(sum / data.length);
  }

  // ---- Files --------------------------------------------------------------------------------
  const dataFiles = ['vexalune.pal', 'stars.gif', 'ship.gif', 'meteor.gif', 'standard.fnt', 'boom.wav', 'm_exp.wav', 'aurora.mod', 'demo.txt'];
  const fetchBytes = (url) => fetch(url).then((r) => (r.ok ? r.arrayBuffer() : null)).catch(() => null);
  const dataLoaded = Promise.all(dataFiles.map((f) => fetchBytes('data/' + f)));

  // A parameter that names a file names one on this page's own site: the page never plays
  // what another site hands it. (The Content-Security-Policy in index.html says the same to
  // the browser.) The URL, or null for one elsewhere.
  function ownSiteUrl(name) {
    let url;
    try {
      url = new URL(name, location.href);
    } catch (e) {
      return null;
    }
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.origin === location.origin ? url : null;
  }

  // A script, read as it arrives and given up as soon as it is longer than the desktop's limit.
  // Resolves to { bytes } or { error }, the error in the desktop's words.
  const kMaxScriptBytes = 16 << 20;
  async function readScript(name) {
    const offSite = { error: 'cannot read the script: not on this page\'s own site' };
    const url = ownSiteUrl(name);
    if (!url) return offSite;
    const tooLong = { error: 'the script is larger than 16 MB' };
    const controller = new AbortController();
    try {
      const response = await fetch(url, { signal: controller.signal, credentials: 'same-origin' });
      if (!ownSiteUrl(response.url)) {
        controller.abort();
        return offSite;
      }
      if (!response.ok) return { error: 'cannot read the script: ' + response.status + ' ' + response.statusText };
      const reader = response.body.getReader();
      const chunks = [];
      let size = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        size += value.length;
        if (size > kMaxScriptBytes) {
          controller.abort();
          return tooLong;
        }
        chunks.push(value);
      }
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.length;
      }
      return { bytes };
    } catch (e) {
      return { error: 'cannot read the script: ' + e.message };
    }
  }

  function readFile(path) {
    try {
      return Module.FS.readFile(path);
    } catch (e) {
      return null;
    }
  }

  function listDir(path) {
    try {
      return Module.FS.readdir(path).filter((n) => n !== '.' && n !== '..').map((n) => n.replace(/\.png$/, ''));
    } catch (e) {
      return [];
    }
  }

  // ---- Starting and ending ------------------------------------------------------------------
  function showOverlay(text, small) {
    $('overlay-text').textContent = text;
    $('overlay-note').textContent = small || '';
    overlay.hidden = false;
  }

  function hideOverlay() {
    overlay.hidden = true;
  }

  // The first key or click starts the game (and the sound, which browsers allow only then).
  // True when this event was that gesture, or one that only dismisses an overlay.
  // code: the key's KeyboardEvent.code, 'pad', or nothing for a click or a tap.
  function gesture(code) {
    if (audio && audio.ctx.state === 'suspended') audio.ctx.resume().catch(() => {});
    if (nextLife || api.mode === 'demo') {
      newGame();
      return true;
    }
    if (api.status !== null) {
      location.reload();  // a script's run, or a module that stopped: the page afresh
      return true;
    }
    if (!api.started) {
      start({});
      return true;
    }
    if (pauses.has('player')) {
      setPaused('player', false);
      return true;
    }
    if (api.mode === 'over' && (code === undefined || code === 'pad' || kPlayAgain.has(code))) {
      newGame();
      return true;
    }
    return false;
  }

  // Game over, as the game's own state says it (vx_game_state), and the way back to the demo.
  const kOverToDemoMs = 30000, kDemoOverMs = 4000;
  let overSince = 0;
  function followGame() {
    if (!ready || api.status !== null || !api.mode) return;
    const state = Module._vx_game_state();
    if (state < 0 || (state & 1) === 0) return;
    const now = performance.now();
    if (!overSince) {
      overSince = now;
      ++api.gameOvers;
      if (api.mode === 'game') {
        api.mode = 'over';
        api.score = state >> 1;
        showModePrompt();
      }
    }
    if (pauses.size === 0 && demoAvailable && now - overSince >= (api.mode === 'demo' ? kDemoOverMs : kOverToDemoMs)) newGame(true);
  }

  // The words over the picture for what is on it.
  function showModePrompt() {
    if (pauses.has('player')) return;
    overlay.classList.toggle('prompt', api.mode === 'demo' || api.mode === 'over');
    // On a touch screen the hint names the buttons below the picture, not the keyboard's keys.
    const hint = document.body.classList.contains('touch')
      ? '\u25C0 \u25B6 steer \u00B7 FIRE shoots \u00B7 \u275A\u275A pause'
      : '\u25C0 \u25B6 steer \u00B7 Space fire \u00B7 F3 pause';
    if (api.mode === 'demo') showOverlay('Press any key or tap to play', hint);
    else if (api.mode === 'over') showOverlay('Game over \u00B7 Score ' + api.score, 'Space / Enter / A / tap: play again \u00B7 Esc: quit');
    else hideOverlay();
  }
  overlay.addEventListener('click', () => gesture());
  overlay.addEventListener('touchstart', (e) => { e.preventDefault(); gesture(); }, { passive: false });

  async function start(options) {
    if (api.started) return;
    api.started = true;
    showOverlay('Starting\u2026');
    const opt = Object.assign(
      {
        clock: params.get('clock'),
        time: params.get('time'),
        typematic: params.get('typematic'),
        scriptUrl: params.get('script') || watchUrl(),
      },
      options
    );
    const watching = params.has('watch');
    if (watching && opt.script === undefined) {
      const local = watchedLocal();
      if (local !== null) opt.script = local;
    }
    // The demo is silent: browsers allow sound only after a key or a tap.
    if (opt.clock !== 'fast' && !audio && !opt.demo) audio = makeAudio();
    setVolume();
    const [, data] = await Promise.all([runtimeReady, dataLoaded]);
    const FS = Module.FS;
    FS.mkdir('/game');
    FS.mkdir('/snapshots');
    // A file that could not be fetched is simply not there: the game says which, as on DOS.
    data.forEach((bytes, i) => bytes && FS.writeFile('/game/' + dataFiles[i], new Uint8Array(bytes)));
    FS.chdir('/game');
    const args = [];
    if (opt.clock) args.push('clock=' + opt.clock);
    if (opt.time !== null && opt.time !== undefined) args.push('time=' + opt.time);
    if (opt.typematic) args.push('typematic=' + opt.typematic);
    // The script goes to the module's files as bytes: a long recorded game is megabytes, which
    // the file system would otherwise encode a character at a time.
    let script = opt.script === undefined ? undefined : new TextEncoder().encode(String(opt.script));
    if (script === undefined && opt.scriptUrl) {
      const read = await readScript(opt.scriptUrl);
      if (read.error) {
        note(opt.scriptUrl + ': ' + read.error);
        finished(2);
        return;
      }
      script = read.bytes;
    }
    // A run watched at the page's own pace has the viewer's controls; in fast mode (a test) it
    // is played straight through, as a script.
    const viewer = watching && opt.clock !== 'fast';
    if (viewer) {
      FS.writeFile('/watch.vxrun', script);
      args.push('watch=/watch.vxrun', 'name=' + watchName());
      // at=SECONDS: a link to a moment of the run opens there, paused.
      const at = Number(params.get('at'));
      if (params.has('at') && Number.isFinite(at) && at >= 0) {
        args.push('at=' + Math.round(at * 1e6));
        pauses.add('player');
        $('b-pause').setAttribute('aria-pressed', 'true');
      }
    } else if (script !== undefined) {
      FS.writeFile('/script.txt', script);
      args.push('script=/script.txt');
    } else if (data[dataFiles.indexOf('demo.txt')]) {
      demoAvailable = true;
      args.push('demo=/game/demo.txt');
      if (opt.demo) args.push('start=demo');
    }
    // Every game is written as a run, as the desktop keeps its games; the player's own are
    // kept in the browser when they end.
    args.push('run=/run.vxrun');
    api.keepsRun = script === undefined && !watching;
    api.mode = viewer ? 'watch' : script !== undefined ? null : opt.demo && demoAvailable ? 'demo' : 'game';
    document.body.classList.toggle('watching', viewer);
    if (api.mode === 'game') ++api.games;
    showModePrompt();
    fitPicture();
    api.runStartMs = performance.now();
    Module.callMain(args);
  }

  function finished(status) {
    api.runEndMs = performance.now();
    $('watchbar').hidden = true;
    present();
    // A watched run that ended by itself says here what its bar would have said.
    const warning = api.mode === 'watch' ? Module.UTF8ToString(Module._vx_watch_warning()) : '';
    api.status = status;
    api.mode = null;
    releaseAllKeys();
    overlay.classList.add('prompt');
    const message = status === 0 ? 'Thanks for playing.' : 'The game stopped (status ' + status + ').';
    const said = status !== 0 ? api.output.trim() + '\n' : warning ? warning + '\n' : '';
    showOverlay(message, said + 'Press any key or tap to play again');
  }

  // ---- Runs the browser keeps ---------------------------------------------------------------
  // A run file's text (host/runs/run_file.h), the same on the desktop and here: what its
  // footer says, or null for one without (unfinished).
  function runFooter(text) {
    const m = /\nend (\d+)\nscore (\d+)\nlevel (\d+)\nframe (\d+) ([0-9a-f]{16})\n/.exec(text || '');
    return m ? { endUs: +m[1], score: +m[2], level: +m[3], frame: +m[4], digest: m[5] } : null;
  }
  const kKeptGames = 20, kBestScores = 10;

  function keptRuns() {
    try {
      const v = JSON.parse(localStorage.getItem('vexalune.runs') || '[]');
      return Array.isArray(v) ? v.filter((r) => r && typeof r.text === 'string' && runFooter(r.text)) : [];
    } catch (e) {
      return [];  // a damaged store is started again: the runs were its only content
    }
  }

  // The best scores: higher first, an equal score below the earlier game.
  function bestOf(runs) {
    return runs.slice().sort((a, b) => b.score - a.score || a.date.localeCompare(b.date)).slice(0, kBestScores);
  }

  function saveRuns(runs) {
    // The newest kKeptGames, and every best score's run.
    const best = new Set(bestOf(runs).map((r) => r.name));
    const newest = runs.slice().sort((a, b) => b.date.localeCompare(a.date));
    const keep = newest.filter((r, i) => i < kKeptGames || best.has(r.name));
    try {
      localStorage.setItem('vexalune.runs', JSON.stringify(keep));
    } catch (e) {
      note('cannot keep the game in this browser: ' + e.message);
    }
    showRuns();
  }

  function keepRun(text) {
    const f = runFooter(text);
    if (!f) return;
    const now = new Date();
    const pad = (n) => String(n).padStart(2, '0');
    const stamp = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}_${pad(now.getHours())}-${pad(now.getMinutes())}-${pad(now.getSeconds())}`;
    const runs = keptRuns();
    let name = `${stamp}_${f.score}.vxrun`;
    for (let n = 2; runs.some((r) => r.name === name); ++n) name = `${stamp}_${f.score}-${n}.vxrun`;
    runs.push({ name, date: stamp, score: f.score, level: f.level, seconds: f.endUs / 1e6, text });
    saveRuns(runs);
  }

  function clock(seconds) {
    const t = Math.floor(seconds * 10);
    return `${Math.floor(t / 600)}:${String(Math.floor(t / 10) % 60).padStart(2, '0')}.${t % 10}`;
  }

  function watchRun(name) {
    location.search = '?watch=local:' + encodeURIComponent(name);
  }

  // ---- GIF clips ----------------------------------------------------------------------------
  // The last 10 s of the game being played, made by a second instance of the module in a
  // hidden frame from the game so far (its keys as a script, vx_so_far): nothing of the
  // picture is kept for it. A script given (a test) is used in place of the game's.
  const kClipUs = 10000000;
  function gifClip(script) {
    if (script === undefined) script = ready ? Module.UTF8ToString(Module._vx_so_far()) : '';
    const end = /@(\d+) close\n$/.exec(script);
    if (!end) return Promise.resolve(null);
    const toUs = Number(end[1]);
    const fromUs = Math.max(0, toUs - kClipUs);
    return new Promise((resolve) => {
      const frame = document.createElement('iframe');
      frame.hidden = true;
      frame.src = 'clip.html';
      const onMessage = (e) => {
        if (e.source !== frame.contentWindow || e.origin !== location.origin) return;
        if (e.data && e.data.clipReady) {
          frame.contentWindow.postMessage({ script, fromUs, toUs }, location.origin);
          return;
        }
        window.removeEventListener('message', onMessage);
        frame.remove();
        if (e.data.status !== 0) note('vexalune: the GIF clip failed (status ' + e.data.status + ') ' + (e.data.output || ''));
        resolve(e.data.status === 0 ? e.data.gif : null);
      };
      window.addEventListener('message', onMessage);
      document.body.appendChild(frame);
    });
  }
  let clipCount = 0;
  $('b-gif').addEventListener('click', async (e) => {
    e.currentTarget.blur();
    const gif = await gifClip();
    if (!gif) return;
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([gif], { type: 'image/gif' }));
    a.download = 'vexalune' + String(clipCount++).padStart(4, '0') + '.gif';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  });

  function download(run) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([run.text], { type: 'text/plain' }));
    a.download = run.name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 1000);
  }

  function showRuns() {
    const runs = keptRuns();
    const fill = (list, items) => {
      list.textContent = '';
      for (const r of items) {
        const li = document.createElement('li');
        li.dataset.run = r.name;
        li.append(`${r.score} \u00B7 ${r.date.slice(0, 10)} ${r.date.slice(11).replace(/-/g, ':')} \u00B7 ${clock(r.seconds)}`);
        for (const [label, act] of [['Watch', () => watchRun(r.name)], ['Download', () => download(r)],
                                    ['Delete', () => saveRuns(keptRuns().filter((x) => x.name !== r.name))]]) {
          const b = document.createElement('button');
          b.textContent = label;
          b.className = 'r-' + label.toLowerCase();
          b.addEventListener('click', (e) => { e.currentTarget.blur(); act(); });
          li.append(b);
        }
        list.append(li);
      }
    };
    fill($('best'), bestOf(runs));
    fill($('games'), runs.slice().sort((a, b) => b.date.localeCompare(a.date)));
  }
  showRuns();

  // ?watch=runs/NAME (a file of this site), ?watch=local:NAME (a kept game) or ?watch=opened
  // (a file the player opened or dropped on the page, held for the reload).
  function watchUrl() {
    const w = params.get('watch');
    return w && !w.startsWith('local:') && w !== 'opened' ? w : null;
  }
  // What the viewer's messages call the run: as the address or the runs panel names it.
  function watchName() {
    const w = params.get('watch') || '';
    if (w === 'opened') return sessionStorage.getItem('vexalune.opened.name') || 'the opened run';
    return w.startsWith('local:') ? w.slice(6) : w;
  }
  function watchedLocal() {
    const w = params.get('watch') || '';
    if (w === 'opened') return sessionStorage.getItem('vexalune.opened');
    if (!w.startsWith('local:')) return null;
    const run = keptRuns().find((r) => r.name === w.slice(6));
    return run ? run.text : null;
  }
  function openRunFile(file) {
    if (!file) return;
    file.text().then((text) => {
      sessionStorage.setItem('vexalune.opened', text);
      sessionStorage.setItem('vexalune.opened.name', file.name);
      location.search = '?watch=opened';
    });
  }
  $('open-run').addEventListener('change', (e) => openRunFile(e.target.files[0]));
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    openRunFile(e.dataTransfer.files[0]);
  });

  // Whether the demo is on the page (demo.txt came): the player's page then plays it first.
  let demoAvailable = false;
  const autostart = params.has('script') || params.has('watch') || params.get('autostart') === '1';
  runtimeReady.then(() => {
    if (autostart) start({});
    else if (params.get('demo') === '0') {
      if (!api.started) showOverlay('Click or press a key to play');
    } else if (!api.started) start({ demo: true });
  });
  // A page whose module cannot load (no WebAssembly) says so instead of loading for ever.
  window.addEventListener('error', (e) => {
    if (!Module.calledRun && /vexalune\.js/.test(e.filename || '')) showOverlay('This browser cannot run the game.', String(e.message));
  });
})();
