// The page: takes the scans and the options, runs the analysis in a worker
// (worker.js, started from worker-source.js so that the page also works
// opened from the file system) and shows what the command would print.
'use strict';

const $ = (id) => document.getElementById(id);
const worker = new Worker(URL.createObjectURL(new Blob([timingAdjustWorkerSource], {type: 'text/javascript'})));
let lastJson = null;
let lastName = 'timing-adjust.json';

function command() {
  return document.querySelector('input[name=command]:checked').value;
}

function showCommand() {
  const dp = command() === 'dp';
  $('engine-files').hidden = dp;
  $('dp-files').hidden = !dp;
  document.querySelector('.engine-only').hidden = dp;
  document.querySelector('.dp-only').hidden = !dp;
}
for (const radio of document.querySelectorAll('input[name=command]')) radio.addEventListener('change', showCommand);

// Dropped files go into the file fields in order.
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  const files = [...e.dataTransfer.files];
  const fields = command() === 'dp' ? [$('reference'), $('target')] : [$('scan')];
  fields.forEach((field, i) => {
    if (i < files.length) {
      const list = new DataTransfer();
      list.items.add(files[i]);
      field.files = list.files;
    }
  });
});

function verdictText(status) {
  return {0: 'Enter these values', 2: 'The scan cannot be used', 3: 'No values: the analysis failed',
    4: 'Values withheld: do not enter them'}[status] || `Exit status ${status}`;
}

function show(message) {
  const answer = message.answer;
  $('result').hidden = false;
  $('progress').textContent = '';
  $('analyse').disabled = false;
  $('verdict').textContent = verdictText(answer.exit_status);
  document.body.dataset.exit = answer.exit_status;
  $('failure').hidden = answer.error === undefined;
  $('failure').textContent = answer.error || '';
  const values = $('values');
  values.replaceChildren(...(answer.values || []).map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
  $('report').textContent = answer.report || answer.error || '';
  lastJson = answer.json === undefined ? null : answer.json;
  $('download').disabled = lastJson === null;
  $('download-overlay').disabled = (answer.overlay || []).length === 0;
  $('timing').textContent = message.milliseconds === undefined ? ''
    : `read and decoded and analysed in ${(message.total_milliseconds / 1000).toFixed(2)} s ` +
      `(the analysis ${(message.milliseconds / 1000).toFixed(2)} s)`;
  drawOverlays(answer.overlay || [], message.previews || []);
  document.body.dataset.state = 'done';
}

// Each scan with the windows the analysis read (green: an edge found, red:
// none) and the sheet found (yellow), as the module placed them.
function drawOverlays(overlays, previews) {
  const pictures = overlays.map((overlay, i) => {
    const picture = previews[i];
    const canvas = document.createElement('canvas');
    if (!picture) return canvas;
    canvas.width = picture.width;
    canvas.height = picture.height;
    const context = canvas.getContext('2d');
    context.putImageData(new ImageData(picture.pixels, picture.width, picture.height), 0, 0);
    const scale = 1 / picture.step;
    const outline = (points, colour) => {
      if (points.length === 0) return;
      context.strokeStyle = colour;
      context.lineWidth = 2;
      context.beginPath();
      points.forEach(([x, y], j) => (j === 0 ? context.moveTo(x * scale, y * scale) : context.lineTo(x * scale, y * scale)));
      context.closePath();
      context.stroke();
    };
    outline(overlay.sheet, '#e0c000');
    for (const w of overlay.windows) outline(w.corners, w.found ? '#00b000' : '#e00000');
    canvas.title = 'Probe windows: green found an edge, red none; yellow: the sheet found';
    return canvas;
  });
  $('overlay').replaceChildren(...pictures);
}

worker.onmessage = (event) => {
  if (event.data.kind === 'progress') {
    $('progress').textContent = event.data.text;
  } else {
    show(event.data);
  }
};

$('request').addEventListener('submit', (e) => {
  e.preventDefault();
  const dpi = $('dpi').value === '' ? 0 : Number($('dpi').value);
  let request;
  if (command() === 'engine') {
    const scan = $('scan').files[0];
    if (scan === undefined) return;
    request = {command: 'engine', scan, dpi, rotate: Number($('rotate').value), frame: $('frame').value};
    lastName = scan.name.replace(/\.[^.]*$/, '') + '.json';
  } else {
    const reference = $('reference').files[0];
    const target = $('target').files[0];
    if (reference === undefined || target === undefined) return;
    request = {command: 'dp', reference, target, dpi, steps: $('steps').value.trim()};
    lastName = target.name.replace(/\.[^.]*$/, '') + '.json';
  }
  document.body.dataset.state = 'running';
  $('analyse').disabled = true;
  $('progress').textContent = 'Starting';
  worker.postMessage(request);
});

function save(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

$('download').addEventListener('click', () => {
  if (lastJson !== null) save(new Blob([lastJson], {type: 'application/json'}), lastName);
});

// Each scan's overlay as drawn, one PNG each (DP: reference, then target).
$('download-overlay').addEventListener('click', () => {
  const canvases = [...document.querySelectorAll('#overlay canvas')].filter((c) => c.width > 0);
  const stem = lastName.replace(/\.json$/, '');
  const names = canvases.length === 2 ? ['reference-overlay.png', 'target-overlay.png'] : [`${stem}-overlay.png`];
  canvases.forEach((canvas, i) => canvas.toBlob((blob) => save(blob, names[i]), 'image/png'));
});

showCommand();
