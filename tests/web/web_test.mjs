// The web page in a real headless chromium (software WebGL through SwiftShader), driven through
// the DevTools protocol: frames against the desktop's offscreen renders, the audio worklet's
// output against the offline render, the keys, and the fault cases. Prints one line per test
// and a CTest-style summary line, which tools/run_tests.sh counts.
//   node web_test.mjs --page DIR --server serve_isolated.py --desktop-frames BIN --xmrender BIN --soak-compare BIN
//                     --song FILE --work DIR [--audio-seconds S] [--only NAME]
import {spawn, execFileSync} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import puppeteer from "puppeteer-core";

const options = {"audio-seconds": "60"};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const name of ["page", "server", "desktop-frames", "xmrender", "soak-compare", "song", "work"]) {
  if (!options[name]) {
    console.error(`web_test: --${name} is missing`);
    process.exit(2);
  }
}
const work = options.work;
fs.mkdirSync(work, {recursive: true});
const width = 640, height = 480;

// How far SwiftShader's rasterisation of the frames departs from Mesa's (llvmpipe, OSMesa), as
// measured on this page (the same figures on every run): the pixels that differ at all, and the
// pixels whose largest channel difference is more than 2. Of the 7-13 % of the pixels that
// differ, 80-95 % are off by 1: the two rasterisers interpolate colours and texture coordinates
// with different precision (the lines along texel boundaries of the backdrop, the shaded
// objects). The 1,400 to 2,900 larger ones lie on triangle and line edges, where the two cover
// a pixel differently. The vertices WebGL is given are the desktop pipeline's to the bit (the
// same matrices, lighting and sphere) and the backdrop is filtered in the desktop's fixed point,
// so these are the rasterisers' own; the test holds each frame to its figure.
const measuredFrameDepartures = {
  0: {pixels: 38950, large: 1368},
  75: {pixels: 22628, large: 2064},
  149: {pixels: 28108, large: 2944},
};
// Any other frame (the one on the canvas after F1 falls where the timing puts it) is held to the
// largest of those figures.
const anyFrameDepartures = {pixels: 38950, large: 2944};

// ---------------------------------------------------------------------------------------------
// The page's server and the browser.

async function startServer() {
  const server = spawn("python3", [options.server, options.page, "0"], {stdio: ["ignore", "pipe", "inherit"]});
  const line = await new Promise((resolve, reject) => {
    readline.createInterface({input: server.stdout}).once("line", resolve);
    server.once("exit", (code) => reject(new Error(`the server ended (${code})`)));
  });
  return {server, base: line.replace(/index\.html$/, "")};
}

async function launch({extra = []} = {}) {
  const args = ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--no-first-run", ...extra];
  args.push("--autoplay-policy=no-user-gesture-required");
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({
    executablePath: process.env.DUSKWIND_CHROMIUM || "/usr/bin/chromium",
    headless: "new",
    args,
    userDataDir: fs.mkdtempSync(path.join(work, "profile-")),
  });
}

async function openPage(browser, query) {
  const page = await browser.newPage();
  const log = [];
  page.on("console", (message) => log.push(message.text()));
  page.on("pageerror", (error) => log.push("page error: " + error.message));
  page.consoleLog = log;
  // Bytes the page's requests took over the wire (compressed where the server compressed).
  page.transferred = 0;
  const session = await page.createCDPSession();
  await session.send("Network.enable");
  session.on("Network.loadingFinished", (event) => { page.transferred += event.encodedDataLength; });
  await page.setViewport({width: 800, height: 700});
  await page.goto(base + "index.html" + query, {waitUntil: "load"});
  return page;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(page, expression, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    if (await page.evaluate(`window.duskwindReady === true && (${expression})`)) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}; console: ${page.consoleLog.slice(-5).join(" | ")}`);
}

// ---------------------------------------------------------------------------------------------
// Pictures.

// The canvas's drawing buffer, top row first, RGB.
async function readCanvas(page) {
  const encoded = await page.evaluate(() => {
    const gl = document.getElementById("canvas").getContext("webgl");
    const pixels = new Uint8Array(640 * 480 * 4);
    gl.readPixels(0, 0, 640, 480, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    let text = "";
    for (let i = 0; i < pixels.length; i += 0x8000) text += String.fromCharCode.apply(null, pixels.subarray(i, i + 0x8000));
    return {pixels: btoa(text), frames: Module._duskwind_frames_drawn(), detailsFrom: Module._duskwind_details_from_frame()};
  });
  const rgba = Buffer.from(encoded.pixels, "base64");
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const from = ((height - 1 - y) * width + x) * 4, to = (y * width + x) * 3;
      rgb[to] = rgba[from];
      rgb[to + 1] = rgba[from + 1];
      rgb[to + 2] = rgba[from + 2];
    }
  }
  return {rgb, frames: encoded.frames, detailsFrom: encoded.detailsFrom};
}

function readPpm(file) {
  const bytes = fs.readFileSync(file);
  const header = bytes.subarray(0, 20).toString("latin1").match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
  if (!header || Number(header[1]) !== width || Number(header[2]) !== height) throw new Error(`${file}: not a 640 x 480 PPM`);
  return bytes.subarray(header[0].length);
}

function writePpm(file, rgb) {
  fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`, "latin1"), rgb]));
}

// Pixels that differ at all, those by more than 2 in a channel, the largest channel difference,
// and a picture of where (white: more than 2, grey: 1 or 2).
function compare(web, desktop) {
  let pixels = 0, large = 0, channel = 0;
  const map = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i++) {
    let worst = 0;
    for (let c = 0; c < 3; c++) worst = Math.max(worst, Math.abs(web[i * 3 + c] - desktop[i * 3 + c]));
    if (worst > 0) {
      pixels++;
      map.fill(worst > 2 ? 255 : 96, i * 3, i * 3 + 3);
    }
    if (worst > 2) large++;
    channel = Math.max(channel, worst);
  }
  return {pixels, large, channel, map};
}

function desktopFrame(frame, detailsOffFrom) {
  const folder = fs.mkdtempSync(path.join(work, "desktop-"));
  const args = [folder];
  if (detailsOffFrom !== undefined) args.push("--details-off-from", String(detailsOffFrom));
  execFileSync(options["desktop-frames"], [...args, String(frame)]);
  return readPpm(path.join(folder, `frame_${frame}.ppm`));
}

function holdToMeasured(name, result, measured) {
  if (result.pixels > measured.pixels || result.large > measured.large) {
    throw new Error(`${name}: ${result.pixels} pixels differ, ${result.large} by more than 2; ` +
                    `measured ${measured.pixels} and ${measured.large}`);
  }
}

// ---------------------------------------------------------------------------------------------
// Sound.

function wavData(file) {
  const bytes = fs.readFileSync(file);
  let at = 12;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString("latin1", at, at + 4), size = bytes.readUInt32LE(at + 4);
    if (id === "data") return bytes.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

function writeWav(file, data, rate) {
  const header = Buffer.alloc(44);
  header.write("RIFF", 0, "latin1");
  header.writeUInt32LE(36 + data.length, 4);
  header.write("WAVEfmt ", 8, "latin1");
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write("data", 36, "latin1");
  header.writeUInt32LE(data.length, 40);
  fs.writeFileSync(file, Buffer.concat([header, data]));
}

// The song as xmrender renders it at the rate, from its start; one render kept per rate.
const renderCache = new Map();
function offlineRender(seconds, rate) {
  const kept = renderCache.get(rate);
  if (kept && kept.seconds >= seconds) return kept.data;
  const file = path.join(work, `render-${rate}-${seconds}.wav`);
  execFileSync(options.xmrender, [options.song, "-o", file, "--force", "--rate", String(rate), "--seconds", String(seconds), "-q"]);
  renderCache.set(rate, {seconds, data: wavData(file)});
  return renderCache.get(rate).data;
}

// The output's block at the rate (20 ms, rounded up to 4 frames: 884 at 44100, 960 at 48000), as
// xmrender's --positions counts them.
const blockFramesAt = (rate) => (Math.floor((rate * 20) / 1000) + 3) & ~3;

// Order and row after each block of the song, from xmrender --positions.
function blockPositions(seconds, rate) {
  const listing = execFileSync(options.xmrender, [options.song, "-o", "/dev/null", "--force", "--rate", String(rate),
                                                  "--seconds", String(seconds), "--positions"],
                               {encoding: "utf8", stdio: ["ignore", "pipe", "ignore"]});
  const positions = [];
  for (const line of listing.split("\n")) {
    const fields = line.trim().split(/\s+/).map(Number);
    if (fields.length === 4 && fields.every(Number.isFinite)) positions[fields[0]] = [fields[1], fields[2]];
  }
  return positions;
}

async function captured(page, generation, frames) {
  return Buffer.from(await page.evaluate((g, n) => window.duskwindCaptureBase64(g, n), generation, frames), "base64");
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

// ---------------------------------------------------------------------------------------------
// The tests.

const tests = [];
const test = (name, run) => tests.push({name, run});

test("frames_match_desktop", async () => {
  const browser = await launch();
  try {
    const lines = [];
    for (const frame of Object.keys(measuredFrameDepartures).map(Number)) {
      const page = await openPage(browser, `?frame=${frame}`);
      await waitFor(page, `document.title === "frame ${frame}"`, 20000, `frame ${frame}`);
      const box = await page.evaluate(() => {
        const r = document.getElementById("canvas").getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];
      });
      if (box.join() !== "0,0,640,480") throw new Error(`frame ${frame}: the canvas is at ${box}, not alone at the top-left`);
      const web = (await readCanvas(page)).rgb;
      const result = compare(web, desktopFrame(frame));
      writePpm(path.join(work, `web_frame_${frame}.ppm`), web);
      writePpm(path.join(work, `differences_frame_${frame}.ppm`), result.map);
      lines.push(`frame ${frame}: ${result.pixels} of ${width * height} pixels differ, ${result.large} by more than 2 ` +
                 `(largest channel difference ${result.channel})`);
      await page.close();
      holdToMeasured(`frame ${frame}`, result, measuredFrameDepartures[frame]);
    }
    return lines.join("; ");
  } finally {
    await browser.close();
  }
});

test("faults_no_webgl_says_so", async () => {
  const browser = await launch({extra: ["--disable-webgl", "--disable-3d-apis"]});
  try {
    const page = await openPage(browser, "?autostart=1");
    await waitFor(page, `document.getElementById("error").textContent.length > 0`, 20000, "the page's message");
    const text = await page.evaluate(() => document.getElementById("error").textContent);
    if (!/no WebGL/.test(text)) throw new Error(`the message does not say WebGL is missing: "${text}"`);
    const frames = await page.evaluate(() => Module._duskwind_frames_drawn());
    if (frames !== 0) throw new Error(`${frames} frames drawn without WebGL`);
    return `the page says: "${text}"`;
  } finally {
    await browser.close();
  }
});

// Headless chromium plays sound even without a sound card or a gesture (a fake output, and no
// autoplay block), so the two ways a browser refuses sound are made in the page before it loads:
// an AudioContext that cannot be made at all (what a browser with no audio output does), and a
// real one that the browser keeps suspended (an autoplay block).
const refusals = [
  {name: "no audio output", script: () => {
    window.AudioContext = function () { throw new DOMException("no audio output device", "NotSupportedError"); };
  }},
  {name: "AudioContext held suspended", script: () => {
    const Real = window.AudioContext;
    window.AudioContext = function (options) {
      const context = new Real(options);
      context.suspend();
      context.resume = () => Promise.resolve();
      return context;
    };
  }},
];

test("faults_refused_audio_runs_silently", async () => {
  const lines = [];
  for (const refusal of refusals) {
    const browser = await launch();
    try {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(refusal.script);
      page.consoleLog = [];
      await page.goto(base + "index.html?autostart=1&capture=2", {waitUntil: "load"});
      await waitFor(page, `document.getElementById("sound").textContent.length > 0`, 20000, `the message (${refusal.name})`);
      const text = await page.evaluate(() => document.getElementById("sound").textContent);
      const before = await page.evaluate(() => Module._duskwind_frames_drawn());
      await sleep(500);
      const after = await page.evaluate(() => Module._duskwind_frames_drawn());
      const played = await page.evaluate(() => Module._duskwind_frames_played());
      if (!/No sound/.test(text)) throw new Error(`${refusal.name}: the sound message is "${text}"`);
      if (after <= before) throw new Error(`${refusal.name}: the intro stopped drawing without sound`);
      if (played !== 0) throw new Error(`${refusal.name}: ${played} frames played`);
      lines.push(`${refusal.name}: the intro runs (${after - before} frames in 0.5 s) and says "${text}"`);
    } finally {
      await browser.close();
    }
  }
  return lines.join("; ");
});

test("keys_f1_f12_escape_and_start_again", async () => {
  const browser = await launch();
  try {
    const page = await openPage(browser, "?autostart=1&capture=3");
    await waitFor(page, "Module._duskwind_frames_drawn && Module._duskwind_frames_drawn() > 20", 20000, "the show");
    const rate = await contextRate(page);
    await page.keyboard.press("F1");
    await waitFor(page, "Module._duskwind_details_from_frame() >= 0", 5000, "F1");
    await sleep(300);
    const shot = await readCanvas(page);
    const onCanvas = shot.frames - 1;
    const result = compare(shot.rgb, desktopFrame(onCanvas, shot.detailsFrom));
    const withDetails = compare(shot.rgb, desktopFrame(onCanvas));
    holdToMeasured(`frame ${onCanvas} after F1`, result, anyFrameDepartures);
    if (withDetails.pixels <= result.pixels) throw new Error("the frame after F1 still looks like one with the details");

    // F12 into fullscreen and back: each time the song starts again from its beginning.
    const fullscreenStates = [];
    for (const generation of [2, 3]) {
      await page.keyboard.press("F12");
      await waitFor(page, `(window.duskwindCaptures[${generation}] || []).reduce((a, c) => a + c.length / 2, 0) >= ${rate}`,
                    10000, `the song's restart after F12 (${generation - 1})`);
      fullscreenStates.push(await page.evaluate(() => !!document.fullscreenElement));
      const restart = await captured(page, generation, rate);
      if (firstDifference(restart, offlineRender(5, rate).subarray(0, rate * 4)) >= 0) {
        throw new Error(`F12 (${generation - 1}): the song did not start again from its beginning`);
      }
    }
    if (fullscreenStates.join() !== "true,false") throw new Error(`fullscreen after F12, F12: ${fullscreenStates}`);

    await page.keyboard.press("Escape");
    await waitFor(page, `!document.getElementById("ended").classList.contains("hidden")`, 5000, "the ended state");
    const ended = await page.evaluate(() => document.getElementById("endedText").textContent);
    const framesAtEnd = await page.evaluate(() => Module._duskwind_frames_drawn());
    await sleep(300);
    const state = await page.evaluate(() => [Module._duskwind_frames_played(), Module._duskwind_frames_drawn()]);
    if (state[0] !== 0) throw new Error("the music still plays after Escape");
    if (state[1] !== framesAtEnd) throw new Error("frames are still drawn after Escape");

    await page.click("#again");
    await waitFor(page, `(window.duskwindCaptures[4] || []).reduce((a, c) => a + c.length / 2, 0) >= ${3 * rate}`,
                  20000, "the second start's first 3 s");
    const second = await captured(page, 4, 3 * rate);
    const reference = offlineRender(5, rate).subarray(0, 3 * rate * 4);
    const at = firstDifference(second, reference);
    if (at >= 0) throw new Error(`the second start differs from the song's start at byte ${at}`);
    return `page transfer ${page.transferred} bytes; F1: frame ${onCanvas} with the details off from frame ${shot.detailsFrom}: ${result.pixels} pixels differ ` +
           `from the desktop's (${withDetails.pixels} from the desktop's frame with details); F12 twice: fullscreen ` +
           `and back, the song from its start each time; Escape: "${ended}", ` +
           `nothing plays or draws; Start again: its first 3 s equal the song's start (at ${rate} Hz)`;
  } finally {
    await browser.close();
  }
});

// The rate the page's AudioContext runs at (the one its start made).
const contextRate = (page) => page.evaluate(() => Module.duskwindAudio.context.sampleRate);

// The browser's own AudioContext rate, from a context made on a blank page.
async function browserRate(browser) {
  const page = await browser.newPage();
  const rate = await page.evaluate(async () => {
    const context = new AudioContext();
    const r = context.sampleRate;
    await context.close();
    return r;
  });
  await page.close();
  return rate;
}

// Plays the page for the seconds captured, with the page's AudioContext made at the rate force
// gives for the browser's own rate, when force is given (as a browser whose output runs at that
// rate makes it), and checks what the
// worklet was handed: the first 5 s equal xmrender at the context's rate byte for byte, and the
// position shown is the heard block's all the while. With soak, the whole capture is compared
// with the render for gaps and repeats, as the soak tool counts them.
async function playAndCompare({seconds, force, soak}) {
  const browser = await launch();
  try {
    const ownRate = await browserRate(browser);
    const forcedRate = force ? force(ownRate) : 0;
    const page = await browser.newPage();
    page.consoleLog = [];
    page.on("console", (message) => page.consoleLog.push(message.text()));
    if (forcedRate) {
      await page.evaluateOnNewDocument((forced) => {
        const Real = window.AudioContext;
        window.AudioContext = function (options) { return new Real(Object.assign({sampleRate: forced}, options)); };
      }, forcedRate);
    }
    await page.goto(base + `index.html?autostart=1&capture=${seconds}`, {waitUntil: "load"});
    await waitFor(page, "Module._duskwind_frames_drawn && Module._duskwind_frames_drawn() > 0", 20000, "the show");
    const rate = await contextRate(page);
    const expectedRate = forcedRate || ownRate;
    if (rate !== expectedRate) throw new Error(`the AudioContext runs at ${rate} Hz, not the ${expectedRate} Hz it was made at`);
    const frames = seconds * rate;
    const startedAt = Date.now();
    const start = await page.evaluate(() => Module._duskwind_frames_drawn());
    // Meanwhile the position shown is sampled with the frames played: it must be the order and row
    // of the block being heard (what xmrender --positions gives for that block at the rate), not
    // of the blocks rendered two seconds ahead of it; the page shows it once per frame, so it may
    // be up to two blocks behind.
    const positions = blockPositions(seconds + 5, rate);
    const blockFrames = blockFramesAt(rate);
    const samples = [];
    const deadline = Date.now() + (seconds + 30) * 1000;
    while (Date.now() < deadline) {
      const sample = await page.evaluate(() => [Module._duskwind_frames_played(), document.getElementById("position").textContent,
        Math.round((Module.duskwindAudio.context.baseLatency || 0) * Module.duskwindAudio.context.sampleRate),
        (window.duskwindCaptures[1] || []).reduce((a, c) => a + c.length / 2, 0)]);
      if (sample[0] > 2 * rate) samples.push(sample);
      if (sample[3] >= frames) break;
      await sleep(700);
    }
    let positionsShown = 0;
    for (const [played, text, latency] of samples) {
      const heard = Math.floor((played - latency) / blockFrames);
      const expected = [heard, heard - 1, heard - 2].map((b) => positions[b]).filter(Boolean)
        .map(([order, row]) => `order ${String(order).padStart(2, "0")} row ${String(row).padStart(2, "0")}`);
      if (!expected.includes(text)) throw new Error(`at frame ${played} heard the page shows "${text}", not ${expected.join(" or ")}`);
      positionsShown++;
    }
    const fewest = soak ? 10 : 3;
    if (positionsShown < fewest) throw new Error(`only ${positionsShown} positions sampled`);
    const figures = await page.evaluate(() => [Module._duskwind_frames_drawn(), Module._duskwind_stream_busy_share()]);
    const fps = (figures[0] - start) / ((Date.now() - startedAt) / 1000);
    const played = await captured(page, 1, frames);
    const reference = offlineRender(seconds + 5, rate);
    const firstFive = 5 * rate * 4;
    if (played.length < firstFive) throw new Error(`only ${played.length / 4} frames captured`);
    const at = firstDifference(played.subarray(0, firstFive), reference.subarray(0, firstFive));
    if (at >= 0) throw new Error(`at ${rate} Hz the first 5 s differ from xmrender --rate ${rate} at byte ${at}`);
    let line = `the browser's own rate ${ownRate} Hz, the context's ${rate} Hz${forcedRate ? " (forced)" : ""}: first 5 s ` +
               `byte for byte equal to xmrender --rate ${rate}; ${positionsShown} positions shown, each the heard block's`;
    if (soak) {
      const captureFile = path.join(work, `worklet_capture_${rate}.wav`);
      writeWav(captureFile, played, rate);
      const renderFile = path.join(work, `render_for_soak_${rate}.wav`);
      writeWav(renderFile, reference, rate);
      let summary;
      try {
        summary = execFileSync(options["soak-compare"], [captureFile, renderFile, String(frames - rate)], {encoding: "utf8"});
      } catch (error) {
        throw new Error(`the worklet's ${seconds} s part from the render: ${error.stdout}`);
      }
      line += `; ${seconds} s: ${summary.trim().split("\n").pop()}; ${fps.toFixed(1)} frames/s; streaming thread busy ` +
              `${(figures[1] * 100).toFixed(2)} % of its time`;
    }
    return line;
  } finally {
    await browser.close();
  }
}

// At the browser's own rate, with the soak over the whole capture (60 s by default).
test("audio_at_the_browsers_rate_matches_render_and_plays_without_gaps",
     () => playAndCompare({seconds: Number(options["audio-seconds"]), soak: true}));

// At the other of 44100 and 48000, forced on the page's AudioContext: the engine follows the
// context's rate, whichever it is.
test("audio_at_a_forced_rate_matches_render",
     () => playAndCompare({seconds: 8, force: (own) => (own === 48000 ? 44100 : 48000)}));

// ---------------------------------------------------------------------------------------------

const {server, base} = await startServer();
let failed = 0, ran = 0;
for (const {name, run} of tests) {
  if (options.only && options.only !== name) continue;
  ran++;
  const started = Date.now();
  try {
    const detail = await run();
    console.log(`[  OK  ] ${name} (${((Date.now() - started) / 1000).toFixed(1)} s): ${detail}`);
  } catch (error) {
    failed++;
    console.log(`[FAILED] ${name} (${((Date.now() - started) / 1000).toFixed(1)} s): ${error.message}`);
  }
}
server.kill();
const percent = ran ? Math.round((100 * (ran - failed)) / ran) : 0;
console.log(`${percent}% tests passed, ${failed} tests failed out of ${ran}`);
process.exit(failed ? 1 : 0);
