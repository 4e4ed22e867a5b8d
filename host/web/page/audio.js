// The page's sound card: plays the blocks of the game's mix that the page posts to it (stereo,
// interleaved, at the audio context's rate). Loaded twice: as an AudioWorklet module, where it
// plays on the browser's audio thread, and as a plain script, where the page uses the same
// queue from a ScriptProcessor when the browser has no AudioWorklet (a page not served from a
// secure origin).
//
// The blocks come in bursts, one burst for each slice of machine time the page runs (an
// animation frame), so a little is kept in hand before playing starts and again after the
// queue ran dry. When the queue grows far beyond that (the audio device's clock and the page's
// drift apart, or a slow frame was followed by a fast one), the oldest sound is dropped so
// that what is heard stays close to what is seen.
'use strict';

class VexalunePlayQueue {
  constructor(rateHz) {
    this.startFrames = Math.round(rateHz * 0.045);
    this.mostFrames = Math.round(rateHz * 0.200);
    this.blocks = [];
    this.offset = 0;  // frames of blocks[0] already played
    this.queued = 0;  // frames waiting, counting from offset
    this.playing = false;
  }

  push(block) {
    this.blocks.push(block);
    this.queued += block.length / 2;
  }

  // Fills left and right (right may be null: a mono device gets the left channel).
  pull(left, right) {
    const n = left.length;
    while (this.queued > this.mostFrames && this.blocks.length > 1) {
      this.queued -= this.blocks[0].length / 2 - this.offset;
      this.blocks.shift();
      this.offset = 0;
    }
    if (!this.playing && this.queued >= this.startFrames) this.playing = true;
    let i = 0;
    while (this.playing && i < n && this.blocks.length > 0) {
      const block = this.blocks[0];
      const frames = block.length / 2;
      const take = Math.min(n - i, frames - this.offset);
      for (let k = 0; k < take; ++k) {
        left[i + k] = block[2 * (this.offset + k)];
        if (right) right[i + k] = block[2 * (this.offset + k) + 1];
      }
      i += take;
      this.offset += take;
      this.queued -= take;
      if (this.offset === frames) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    if (i < n) {
      // Ran dry: silence, and a little in hand again before playing on.
      this.playing = false;
      left.fill(0, i);
      if (right) right.fill(0, i);
    }
  }
}

if (typeof registerProcessor === 'function') {
  class VexaluneOutput extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new VexalunePlayQueue(sampleRate);
      this.port.onmessage = (e) => this.queue.push(e.data);
    }

    process(inputs, outputs) {
      const out = outputs[0];
      this.queue.pull(out[0], out.length > 1 ? out[1] : null);
      return true;
    }
  }
  registerProcessor('vexalune-output', VexaluneOutput);
}
