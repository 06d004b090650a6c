// The page's worker: decodes the scans with the browser's own decoders, puts
// the files into the module's file system and runs the command's analysis on
// them (page_entry.cpp). Nothing here is sent anywhere.
'use strict';

let modulePromise = null;
// The gray rows of each scan decoded, by its name: {width, height, pixels}.
const decoded = new Map();

function loadModule() {
  if (modulePromise === null) {
    modulePromise = timingAdjustModule({
      // Called by the PNG decoder in the module (browser_png_decoder.cpp).
      grayRow(name, width, height, y, out) {
        const scan = decoded.get(name);
        if (scan === undefined || scan.width !== width || scan.height !== height) return 0;
        this.HEAPU8.set(scan.pixels.subarray(y * width, (y + 1) * width), out);
        return 1;
      },
    }).then((module) => {
      module.FS.mkdir('/scans');
      module.FS.chdir('/scans');
      return module;
    });
  }
  return modulePromise;
}

function progress(text) {
  postMessage({kind: 'progress', text});
}

function isPng(bytes) {
  const signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  return bytes.length >= 8 && signature.every((b, i) => bytes[i] === b);
}

// A PNG's pixels as gray: each pixel its lightest channel, max(R, G, B),
// as the command converts colour. No colour management and no
// premultiplication: the samples as the file holds them.
async function decodeGray(file, name) {
  const bitmap = await createImageBitmap(file, {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
  const width = bitmap.width;
  const height = bitmap.height;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', {willReadFrequently: true});
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  const pixels = new Uint8Array(width * height);
  const band = Math.max(1, Math.floor((1 << 24) / (4 * width)));
  for (let y0 = 0; y0 < height; y0 += band) {
    const rows = Math.min(band, height - y0);
    const rgba = context.getImageData(0, y0, width, rows).data;
    let out = y0 * width;
    for (let i = 0; i < rgba.length; i += 4) {
      const r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
      pixels[out++] = r > g ? (r > b ? r : b) : (g > b ? g : b);
    }
    progress(`Decoding ${name}: ${Math.round((100 * (y0 + rows)) / height)} %`);
  }
  canvas.width = canvas.height = 1;
  return {width, height, pixels};
}

// Puts the file into the module's file system under its own name, as the
// command is given it, and decodes it when it is a PNG.
async function stage(module, file) {
  const name = file.name;
  if (name === '' || name === '.' || name === '..' || name.includes('/')) {
    throw new Error(`timing-adjust: ${name}: a file name the page cannot use; rename the scan`);
  }
  progress(`Reading ${name}`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (isPng(bytes)) {
    // The header is the module's to judge (a 16-bit PNG, say, is refused
    // there with its reason); pixels the browser cannot give (a damaged
    // file, or more than its canvas holds) end here, in the same form.
    const header = new TextDecoder('latin1').decode(bytes.subarray(12, 16)) === 'IHDR' && bytes.length >= 33;
    const view = new DataView(bytes.buffer, bytes.byteOffset);
    const eightBit = header && bytes[24] <= 8 && bytes[25] !== 4 && bytes[25] !== 6;
    try {
      decoded.set(name, await decodeGray(file, name));
    } catch (e) {
      if (eightBit && view.getUint32(16) > 0 && view.getUint32(20) > 0) {
        throw new Error(`timing-adjust: ${name}: the browser could not decode this PNG (${e.message || e}); ` +
          'analyse it with the timing-adjust command');
      }
    }
  }
  module.FS.writeFile(name, bytes);
  return name;
}

// A small picture of a decoded scan for the overlay: every step-th pixel.
function preview(name) {
  const scan = decoded.get(name);
  if (scan === undefined) return null;
  const step = Math.max(1, Math.ceil(Math.max(scan.width, scan.height) / 1400));
  const width = Math.floor(scan.width / step);
  const height = Math.floor(scan.height / step);
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let y = 0, o = 0; y < height; ++y) {
    const row = y * step * scan.width;
    for (let x = 0; x < width; ++x, o += 4) {
      const v = scan.pixels[row + x * step];
      pixels[o] = pixels[o + 1] = pixels[o + 2] = v;
      pixels[o + 3] = 255;
    }
  }
  return {width, height, step, pixels};
}

function release(module, names) {
  for (const name of names) {
    decoded.delete(name);
    try {
      module.FS.unlink(name);
    } catch (e) {
      // not there
    }
  }
}

async function analyse(request) {
  const begun = performance.now();
  const module = await loadModule();
  const names = [];
  try {
    if (request.command === 'engine') {
      names.push(await stage(module, request.scan));
      progress('Analysing');
      const started = performance.now();
      const text = module.ccall('page_engine', 'string', ['string', 'number', 'number', 'number'],
        [names[0], request.dpi, request.rotate, request.frame === 'machine' ? 1 : 0]);
      return {answer: JSON.parse(text), milliseconds: performance.now() - started,
        total_milliseconds: performance.now() - begun, previews: [preview(names[0])]};
    }
    if (request.reference.name === request.target.name) {
      throw new Error('timing-adjust: dp: the reference and the target have the same name; rename one of them');
    }
    names.push(await stage(module, request.reference));
    names.push(await stage(module, request.target));
    progress('Analysing');
    const started = performance.now();
    const text = module.ccall('page_dp', 'string', ['string', 'string', 'number', 'string'],
      [names[0], names[1], request.dpi, request.steps]);
    return {answer: JSON.parse(text), milliseconds: performance.now() - started,
      total_milliseconds: performance.now() - begun, previews: names.map(preview)};
  } finally {
    release(module, names);
  }
}

// The gray pixels of a PNG as the module is given them, by their SHA-256:
// for the browser test to check against the file's own.
async function pixels(request) {
  const scan = await decodeGray(request.scan, request.scan.name);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', scan.pixels));
  const hex = [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
  return {kind: 'pixels', width: scan.width, height: scan.height, digest: hex};
}

onmessage = (event) => {
  if (event.data.command === 'pixels') {
    pixels(event.data).then((answer) => postMessage(answer),
      (error) => postMessage({kind: 'pixels', error: String(error)}));
    return;
  }
  analyse(event.data).then(
    (result) => postMessage({kind: 'result', ...result}),
    (error) => postMessage({kind: 'result', answer: {exit_status: 2, error: String(error.message || error)}}));
};
