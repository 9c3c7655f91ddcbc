// The page's wave device: an AudioWorklet processor that plays the looping ring of 16-bit
// stereo frames straight out of the module's shared memory, wrapping at its end without a gap,
// and counts the frames it has copied. The words it shares with the module (WaveShared, in
// output/web/wave_shared_web.h): ring address, ring frames, generation, paused, busy, latency,
// then the 64-bit count, then running (set here at every quantum) and lost. With captureSeconds it also hands what it plays from each new ring to
// the page, for the tests.
const ringAddress = 0, ringFrames = 1, generation = 2, paused = 3, busy = 4;
const chunkFrames = 8192;

class DuskwindRing extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.memory = o.memory;
    this.words = new Int32Array(o.memory, o.control, 6);
    this.played = new BigInt64Array(o.memory, o.control + 24, 1);
    this.after = new Int32Array(o.memory, o.control + 32, 2);
    this.generation = -1;
    this.offset = 0;
    this.ring = null;
    this.captureFrames = Math.floor((o.captureSeconds || 0) * sampleRate);
    this.captureLeft = 0;
    this.chunk = null;
    this.chunkFill = 0;
  }

  flush() {
    if (this.chunk && this.chunkFill > 0) {
      const samples = this.chunk.slice(0, this.chunkFill * 2);
      this.port.postMessage({generation: this.generation, samples}, [samples.buffer]);
    }
    this.chunkFill = 0;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out.length > 1 ? out[1] : out[0];
    const n = left.length;
    const w = this.words;
    Atomics.store(this.after, 0, 1);
    Atomics.store(w, busy, 1);
    const frames = Atomics.load(w, ringFrames);
    if (frames > 0 && Atomics.load(w, paused) === 0) {
      const g = Atomics.load(w, generation);
      if (g !== this.generation) {
        this.flush();
        this.generation = g;
        this.offset = 0;
        this.ring = new Int16Array(this.memory, Atomics.load(w, ringAddress), frames * 2);
        this.captureLeft = this.captureFrames;
        if (this.captureFrames > 0 && !this.chunk) this.chunk = new Int16Array(chunkFrames * 2);
      }
      const ring = this.ring;
      let offset = this.offset;
      for (let i = 0; i < n; i++) {
        const l = ring[2 * offset], r = ring[2 * offset + 1];
        left[i] = l / 32768;
        right[i] = r / 32768;
        if (this.captureLeft > 0) {
          if (!this.chunk) this.chunk = new Int16Array(chunkFrames * 2);
          this.chunk[2 * this.chunkFill] = l;
          this.chunk[2 * this.chunkFill + 1] = r;
          this.chunkFill++;
          this.captureLeft--;
          if (this.chunkFill === chunkFrames || this.captureLeft === 0) {
            this.flush();
            this.chunk = new Int16Array(chunkFrames * 2);
          }
        }
        offset++;
        if (offset === frames) offset = 0;
      }
      this.offset = offset;
      Atomics.add(this.played, 0, BigInt(n));
    } else {
      left.fill(0);
      if (right !== left) right.fill(0);
    }
    Atomics.store(w, busy, 0);
    return true;
  }
}

registerProcessor("duskwind-ring", DuskwindRing);
