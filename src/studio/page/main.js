// The studio's page: the show's items, the selected item's options, the
// preview and the drawing editor, kept in step. Every preview comes from
// the server, rendered by gtbmake's own code.
import { get, post, upload, hasToken, studioGone, kGoneMessage } from './api.js';
import { buildForm } from './controls.js';
import { DrawingEditor } from './drawing.js';
import { drawLeds, emptyRows } from './leds.js';
import { Player, seconds } from './player.js';

const $ = (selector) => document.querySelector(selector);

const state = {
  defaults: {},
  items: [],
  selected: -1,
  dirty: false,
  options: [],
  fonts: [],
  fontFiles: [],
  addFont: (item) => addFont(item),
};
let nextId = 1;

const player = new Player($('#preview'), $('#frame-info'), $('#play'));
const editor = new DrawingEditor($('#drawing'), () => changed(selectedItem()));

// ---- Items ----

function makeItem(fields) {
  return { options: {}, repeat: 1, ...fields, id: nextId++, frames: null, milliseconds: 0, error: '' };
}

// An item as the server takes it.
function forServer(item) {
  const common = { kind: item.kind, options: item.options, repeat: item.repeat };
  if (item.kind === 'pause')
    return { ...common, pause: item.pause };
  if (item.kind === 'drawing')
    return { ...common, drawing: item.drawing };
  return { ...common, source: item.source };
}

function showForServer() {
  return { defaults: state.defaults, items: state.items.map(forServer) };
}

function selectedItem() {
  return state.items[state.selected] || null;
}

function scope() {
  return document.querySelector('input[name="scope"]:checked').value;
}

// ---- Status ----

function setStatus(text) {
  $('#status').textContent = studioGone() ? kGoneMessage : text;
  if (studioGone()) {
    document.body.dataset.gone = 'true';
    $('#save').disabled = true;
    $('#build').disabled = true;
  }
}

function setDirty(dirty) {
  state.dirty = dirty;
  $('#unsaved').hidden = !dirty;
}

function showProblem() {
  const item = selectedItem();
  $('#problem').textContent = scope() === 'show' ? state.showError || '' : (item && item.error) || '';
}

// ---- Rendering: a few requests at a time, the selected item first, the
// others as their entries come into view; the latest state wins ----

const kRendersAtOnce = 2;
const waiting = [];
let rendering = 0;

function renderItem(item, first = false) {
  item.stale = true;
  const at = waiting.indexOf(item);
  if (at >= 0)
    waiting.splice(at, 1);
  if (first)
    waiting.unshift(item);
  else
    waiting.push(item);
  nextRender();
}

function nextRender() {
  while (rendering < kRendersAtOnce && waiting.length > 0 && !studioGone()) {
    const item = waiting.shift();
    if (item.inFlight) {
      item.again = true;
      continue;
    }
    ++rendering;
    item.inFlight = true;
    item.again = false;
    item.stale = false;
    post('/api/render', { item: forServer(item), defaults: state.defaults })
      .then((answer) => {
        item.frames = answer.frames;
        item.milliseconds = answer.milliseconds;
        item.error = '';
      })
      .catch((error) => {
        item.error = error.message;
        setStatus($('#status').textContent);
      })
      .finally(() => {
        item.inFlight = false;
        --rendering;
        if (item.again)
          renderItem(item, item === selectedItem());
        updateEntry(item);
        if (item === selectedItem() && scope() === 'item')
          player.setFrames(item.frames || []);
        showProblem();
        nextRender();
      });
  }
}

// An entry's thumbnail is rendered once it comes into view.
const inView = new IntersectionObserver((entries) => {
  for (const entry of entries) {
    const item = state.items.find((each) => String(each.id) === entry.target.dataset.id);
    if (entry.isIntersecting && item && item.frames === null && !item.inFlight && !waiting.includes(item))
      renderItem(item);
  }
});

let showRequest = null;
let showAgain = false;

function renderShow() {
  if (scope() !== 'show')
    return;
  if (showRequest) {
    showAgain = true;
    return;
  }
  showAgain = false;
  if (state.items.length === 0) {
    player.setFrames([]);
    return;
  }
  showRequest = post('/api/show/render', { show: showForServer() })
    .then((answer) => {
      state.showError = '';
      if (!showAgain && scope() === 'show')
        player.setFrames(answer.frames);
    })
    .catch((error) => {
      state.showError = error.message;
      setStatus($('#status').textContent);
    })
    .finally(() => {
      showRequest = null;
      if (showAgain)
        renderShow();
      showProblem();
    });
}

// After any change to `item`: its preview, the show's, and the flag.
function changed(item) {
  if (!item)
    return;
  setDirty(true);
  renderItem(item, true);
  renderShow();
}

// ---- The list ----

function label(item) {
  switch (item.kind) {
    case 'pause': return `${item.pause} ms`;
    case 'drawing': return '';
    case 'text': return `“${item.source.replace(/\n/g, ' / ')}”`;
    default: return item.source;
  }
}

function toolButton(text, description, action) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.setAttribute('aria-label', description);
  button.title = description;
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    action();
  });
  return button;
}

function entryFor(item, index) {
  const entry = document.createElement('li');
  entry.dataset.id = String(item.id);
  entry.tabIndex = 0;
  entry.draggable = true;
  entry.setAttribute('aria-selected', String(index === state.selected));
  const thumbnail = document.createElement('canvas');
  thumbnail.width = 96;
  thumbnail.height = 32;
  const text = document.createElement('div');
  text.className = 'label';
  text.innerHTML = '<span class="kind"></span> <span class="source"></span><br><span class="time"></span> <span class="error"></span>';
  const tools = document.createElement('div');
  tools.className = 'item-tools';
  const place = `item ${index + 1}`;
  tools.append(
    toolButton('↑', `Move ${place} up`, () => move(index, index - 1)),
    toolButton('↓', `Move ${place} down`, () => move(index, index + 1)),
    toolButton('⧉', `Duplicate ${place}`, () => duplicate(index)),
    toolButton('✕', `Remove ${place}`, () => remove(index)));
  entry.append(thumbnail, text, tools);
  inView.observe(entry);
  entry.addEventListener('click', () => select(index));
  entry.addEventListener('keydown', (event) => {
    if (event.target !== entry)
      return;
    if (event.key === 'Enter' || event.key === ' ') {
      select(index);
    } else if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
      move(index, index + (event.key === 'ArrowUp' ? -1 : 1));
    } else {
      return;
    }
    event.preventDefault();
  });
  entry.addEventListener('dragstart', (event) => {
    event.dataTransfer.setData('text/x-gtbstudio-item', String(index));
    event.dataTransfer.effectAllowed = 'move';
    entry.classList.add('dragging');
  });
  entry.addEventListener('dragend', () => entry.classList.remove('dragging'));
  entry.addEventListener('dragover', (event) => {
    if (event.dataTransfer.types.includes('text/x-gtbstudio-item')) {
      event.preventDefault();
      entry.classList.add('drop-target');
    }
  });
  entry.addEventListener('dragleave', () => entry.classList.remove('drop-target'));
  entry.addEventListener('drop', (event) => {
    const from = event.dataTransfer.getData('text/x-gtbstudio-item');
    if (from === '')
      return;
    event.preventDefault();
    event.stopPropagation();
    move(Number(from), index);
  });
  return entry;
}

function updateEntry(item) {
  const entry = document.querySelector(`#items li[data-id="${item.id}"]`);
  if (!entry)
    return;
  entry.querySelector('.kind').textContent = item.kind;
  entry.querySelector('.source').textContent = label(item);
  const repeats = item.repeat > 1 ? ` × ${item.repeat}` : '';
  entry.querySelector('.time').textContent = item.frames ? `${seconds(item.milliseconds * item.repeat)}${repeats}` : '';
  entry.querySelector('.error').textContent = item.error ? 'cannot be shown' : '';
  // A scroll starts dark: the first frame that lights anything shows it best.
  const frames = item.frames || [];
  const shown = frames.find((frame) => frame.rows.some((row) => row.includes('1'))) || frames[0];
  drawLeds(entry.querySelector('canvas'), shown ? shown.rows : null);
}

function renderList() {
  const list = $('#items');
  list.replaceChildren(...state.items.map(entryFor));
  state.items.forEach(updateEntry);
  $('#empty-hint').hidden = state.items.length > 0;
}

// ---- Editing the list ----

function select(index) {
  state.selected = index;
  const item = selectedItem();
  document.querySelectorAll('#items li').forEach((entry, place) =>
    entry.setAttribute('aria-selected', String(place === index)));
  buildForm($('#item-form'), item, state, () => changed(item));
  editor.edit(item && item.kind === 'drawing' ? item.drawing : null);
  if (scope() === 'item')
    player.setFrames(item && item.frames ? item.frames : []);
  if (item && item.frames === null && !item.inFlight)
    renderItem(item, true);
  $('#draw-from-frame').disabled = !item;
  showProblem();
}

function insert(item) {
  const at = state.selected >= 0 ? state.selected + 1 : state.items.length;
  state.items.splice(at, 0, item);
  renderList();
  select(at);
  changed(item);
}

function move(from, to) {
  if (to < 0 || to >= state.items.length || from === to)
    return;
  const [item] = state.items.splice(from, 1);
  state.items.splice(to, 0, item);
  renderList();
  select(to);
  document.querySelector(`#items li[data-id="${item.id}"]`).focus();
  setDirty(true);
  renderShow();
}

function duplicate(index) {
  const copy = JSON.parse(JSON.stringify(forServer(state.items[index])));
  state.selected = index;
  insert(makeItem(copy));
}

function remove(index) {
  state.items.splice(index, 1);
  renderList();
  select(Math.min(index, state.items.length - 1));
  setDirty(true);
  renderShow();
}

async function addPictures(files) {
  for (const file of files) {
    setStatus(`Reading ${file.name} …`);
    try {
      const answer = await upload('/api/upload', file);
      insert(makeItem({ kind: answer.kind, source: answer.source }));
      setStatus(`Added ${file.name} as ${answer.source}; Save copies it beside the show.`);
    } catch (error) {
      setStatus(error.message);
    }
  }
}

// Fonts the show names by their files (its own, or uploaded for it).
function fontFilesOf(show) {
  const named = [show.defaults.font, ...show.items.map((item) => item.options.font)];
  const catalog = new Set(state.fonts.map((font) => font.name));
  return [...new Set(named.filter((font) => font && !catalog.has(font) && /[/.]/.test(font)))];
}

async function addFont(item) {
  const input = $('#font-file');
  input.onchange = async () => {
    const [file] = input.files;
    input.value = '';
    if (!file)
      return;
    setStatus(`Reading ${file.name} …`);
    try {
      const answer = await upload('/api/upload/font', file);
      state.fontFiles.push(answer.source);
      item.options.font = answer.source;
      select(state.items.indexOf(item));
      changed(item);
      setStatus(`Added the font ${file.name} as ${answer.source}; Save copies it beside the show.`);
    } catch (error) {
      setStatus(error.message);
    }
  };
  input.click();
}

function drawFromFrame() {
  const frame = player.current();
  const rows = frame ? frame.rows.map((row) => row.replace(/1/g, '#').replace(/0/g, '.')) : emptyRows();
  insert(makeItem({ kind: 'drawing', drawing: rows }));
}

// ---- Saving and building ----

async function save() {
  try {
    const answer = await post('/api/save', { show: showForServer() });
    setDirty(false);
    setStatus(`Saved ${answer.saved}.`);
  } catch (error) {
    setStatus(`Not saved: ${error.message}`);
  }
}

async function build() {
  setStatus('Building …');
  try {
    const answer = await post('/api/build', { show: showForServer() });
    const files = answer.files === 1 ? '1 file' : `${answer.files} files`;
    let text = `Built ${files} in ${answer.folder} (${answer.first} to ${answer.last}), ${seconds(answer.milliseconds)} in all. Copy them to the circuit in name order.`;
    if (answer.strays.length)
      text += ` The folder also holds ${answer.strays.join(', ')}, which no build of this show wrote: the circuit would play them too.`;
    setStatus(text);
  } catch (error) {
    setStatus(`Not built: ${error.message}`);
  }
}

// ---- Wiring ----

function wire() {
  const fileInput = $('#picture-file');
  $('#add-picture').addEventListener('click', () => fileInput.click());
  fileInput.addEventListener('change', () => {
    addPictures([...fileInput.files]).then(() => {
      fileInput.value = '';
    });
  });
  $('#add-text').addEventListener('click', () => insert(makeItem({ kind: 'text', source: 'Hello!' })));
  $('#add-pause').addEventListener('click', () => insert(makeItem({ kind: 'pause', pause: 1000 })));
  $('#add-drawing').addEventListener('click', () => insert(makeItem({ kind: 'drawing', drawing: emptyRows() })));
  $('#save').addEventListener('click', save);
  $('#build').addEventListener('click', build);
  $('#play').addEventListener('click', () => player.toggle());
  $('#previous').addEventListener('click', () => player.step(-1));
  $('#next').addEventListener('click', () => player.step(1));
  $('#loop').addEventListener('change', (event) => {
    player.loop = event.target.checked;
  });
  $('#draw-from-frame').addEventListener('click', drawFromFrame);
  document.querySelectorAll('input[name="scope"]').forEach((radio) =>
    radio.addEventListener('change', () => {
      const item = selectedItem();
      if (scope() === 'item')
        player.setFrames(item && item.frames ? item.frames : []);
      renderShow();
      showProblem();
    }));
  document.addEventListener('dragover', (event) => {
    if (event.dataTransfer.types.includes('Files'))
      event.preventDefault();
  });
  document.addEventListener('drop', (event) => {
    if (event.dataTransfer.files.length === 0)
      return;
    event.preventDefault();
    addPictures([...event.dataTransfer.files]);
  });
  window.addEventListener('beforeunload', (event) => {
    if (state.dirty) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
}

async function start() {
  wire();
  if (!hasToken()) {
    setStatus('Open the address gtbstudio printed, with its #token, to use the studio.');
    return;
  }
  try {
    const [show, options, fonts] = await Promise.all([get('/api/show'), get('/api/options'), get('/api/fonts')]);
    state.options = options.options;
    state.repeat = options.repeat;
    state.fonts = fonts;
    state.defaults = show.show.defaults;
    state.items = show.show.items.map(makeItem);
    $('#show-name').textContent = show.name;
    document.title = `${show.name} – gtbstudio`;
    state.fontFiles = fontFilesOf(show.show);
    renderList();
    select(state.items.length ? 0 : -1);
    if (state.items.length)
      renderItem(state.items[0], true);
    setStatus(show.exists ? `Opened ${show.name}.` : `A new show; Save writes ${show.name}.`);
  } catch (error) {
    setStatus(error.message);
  }
}

start();
