// The studio's page: one state, drawn by render() after every change; the
// requests in flight are kept beside it. Every preview comes from the
// server, rendered by gtbmake's own code.
import { Stopped, get, hasToken, kGoneMessage, newTask, post, studioGone, upload } from './api.js';
import { buildItemForm, buildShowForm, frameDelayField } from './controls.js';
import { DrawingEditor } from './drawing.js';
import { GalleryPicker } from './gallery.js';
import { drawLeds, emptyRows } from './leds.js';
import { History, fullestFrame, itemAtFrame, itemTime, listedBytes, moved, pathEnd, setTiming, timing }
  from './model.js';
import { Player } from './player.js';

const $ = (selector) => document.querySelector(selector);

const state = {
  name: '',
  version: '',         // the show file the page's show came from, as the studio names it
  shared: false,
  output: '',
  defaultFolder: '',
  defaults: {},
  items: [],
  selected: -1,
  dirty: false,
  scope: 'item',
  options: [],
  repeat: { min: '1', max: '10000' },
  upload: { largest: 64 * 1024 * 1024 },
  fonts: [],
  fontFiles: [],
  invalid: new Map(),  // "owner:field" -> the sentence its field shows
  whole: { frames: [], items: [], stale: true },
  playing: -1,         // the item the whole show's preview is at
  status: '',
};

// Requests in flight and kept answers, beside the state.
const requests = new Map();  // item id -> { busy, again }
const originals = new Map(); // the original picture's key -> its PNG as a data address
let wholeRequest = null;
let nextId = 1;
const history = new History();
const kPauseRange = { min: '0', max: '9223372036854775807' };
const kRendersAtOnce = 2;

const player = new Player($('#preview'), $('#frame-info'), $('#play'), (frame) => playedFrame(frame));
const editor = new DrawingEditor($('#drawing'), {
  beforeChange: () => beforeEdit(null),
  setFrames: (item, frames, delays) => setFrames(item, frames, delays),
  changed: () => changed(selectedItem()),
  stamp: (text, font) => post('/api/stamp', { text, font }).then((answer) => answer.rows),
  delayOf: (item) => delayOf(item),
  delayField: (item, frame, set) => frameDelayField(item, frame, context(), set),
  frameChosen: (frame) => {
    if (state.scope === 'item' && !player.playing())
      player.go(frame);
  },
});

const gallery = new GalleryPicker($('#gallery'), (name) => insert(makeItem({ kind: 'gallery', source: name })));

// The delay a drawing's frames take unless it lists its own.
function delayOf(item) {
  return Number(item.options.delay ?? state.defaults.delay ?? timing.stillDelay);
}

// ---- Items ----

function makeItem(fields) {
  return { options: {}, repeat: 1, ...fields, id: nextId++, frames: null, milliseconds: 0, error: '', note: '',
           stale: false };
}

// What of an item the server takes, and a snapshot keeps.
function contentOf(item) {
  const common = { kind: item.kind, options: { ...item.options }, repeat: item.repeat };
  if (item.kind === 'pause')
    return { ...common, pause: item.pause };
  if (item.kind === 'drawing')
    return { ...common, drawing: item.drawing.map((frame) => [...frame]),
             ...(item.delays ? { delays: [...item.delays] } : {}) };
  return { ...common, source: item.source };
}

function showForServer() {
  return { defaults: state.defaults, output: state.output, items: state.items.map(contentOf) };
}

function selectedItem() {
  return state.items[state.selected] || null;
}

function placeOf(item) {
  return state.items.indexOf(item) + 1;
}

// ---- History: every edit of the show can be undone ----

function snapshot() {
  return { items: state.items.map((item) => ({ id: item.id, ...contentOf(item) })), defaults: { ...state.defaults },
           output: state.output, selected: state.selected };
}

// An item taken back keeps its rendered frames when its content is the
// same as now: undoing one change of hundreds renders one item again.
function restore(kept) {
  const sameDefaults = JSON.stringify(kept.defaults) === JSON.stringify(state.defaults);
  const now = new Map(sameDefaults ? state.items.map((item) => [item.id, item]) : []);
  state.items = kept.items.map((content) => {
    const { id, ...rest } = content;
    const current = now.get(id);
    if (current && JSON.stringify(contentOf(current)) === JSON.stringify(rest))
      return current;
    return { ...makeItem(rest), id };
  });
  state.defaults = kept.defaults;
  state.output = kept.output;
  state.selected = Math.min(kept.selected, state.items.length - 1);
  state.invalid.clear();
  setDirty(true);
  render();
  select(state.selected);
  buildShowForm($('#show-form'), context());
  wholeChanged();
}

function beforeEdit(key) {
  history.record(snapshot(), key);
  showHistory();
}

function undo(forward = false) {
  const kept = forward ? history.redo(snapshot()) : history.undo(snapshot());
  if (kept)
    restore(kept);
  showHistory();
}

// Undo and Redo, offered only when there is something to take back.
function showHistory() {
  $('#undo').disabled = !history.canUndo();
  $('#redo').disabled = !history.canRedo();
}

// ---- Status ----

function setStatus(text) {
  state.status = studioGone() ? kGoneMessage : text;
  $('#status').textContent = state.status;
  if (studioGone()) {
    document.body.dataset.gone = 'true';
    for (const button of ['#save', '#build'])
      $(button).disabled = true;
  }
}

function setDirty(dirty) {
  state.dirty = dirty;
  $('#unsaved').hidden = !dirty;
  keepUnsaved();
}

// ---- Unsaved edits kept in the browser, so that a reload loses nothing ----

// Per show and per tab (the tab's own mark lasting through its reloads),
// so that another tab's save takes nothing of this one's.
function unsavedKey() {
  let tab = sessionStorage.getItem('gtbstudio-tab');
  if (!tab) {
    tab = `${Date.now()}-${Math.random().toString(36).slice(2)}`;
    sessionStorage.setItem('gtbstudio-tab', tab);
  }
  return `gtbstudio-unsaved:${state.name}:${tab}`;
}

let keeping = 0;
function keepUnsaved() {
  if (!state.name)
    return;
  clearTimeout(keeping);
  if (!state.dirty)
    return;  // what was kept stays until a save or the person discards it
  keeping = setTimeout(() => {
    try {
      localStorage.setItem(unsavedKey(), JSON.stringify({ version: state.version, show: showForServer() }));
    } catch {
      // a browser that keeps nothing: the edits stay in the page alone
    }
  }, 200);
}

// Edits an earlier page of this show left unsaved, offered back.
function offerUnsaved() {
  let kept = null;
  try {
    kept = JSON.parse(localStorage.getItem(unsavedKey()));
  } catch {
    kept = null;
  }
  if (!kept || JSON.stringify(kept.show) === JSON.stringify(showForServer())) {
    $('#unsaved-offer').hidden = true;
    return;
  }
  $('#unsaved-offer').hidden = false;
  $('#restore-unsaved').onclick = () => {
    beforeEdit(null);
    state.version = kept.version;  // a save then still sees what changed on disk since
    state.defaults = kept.show.defaults;
    state.output = kept.show.output;
    state.items = kept.show.items.map(makeItem);
    $('#unsaved-offer').hidden = true;
    render();
    select(state.items.length ? 0 : -1);
    buildShowForm($('#show-form'), context());
    setDirty(true);
    wholeChanged();
    setStatus('Restored the edits left unsaved here; Save writes them.');
  };
  $('#discard-unsaved').onclick = () => {
    localStorage.removeItem(unsavedKey());
    $('#unsaved-offer').hidden = true;
  };
}

// Where a field that holds a value the table does not take is, in words.
function invalidFieldText() {
  const [key, { sentence }] = state.invalid.entries().next().value;
  const [owner] = key.split(':');
  const item = state.items.find((each) => String(each.id) === owner);
  const where = owner === 'defaults' || owner === 'show' ? 'the show\'s settings' : `item ${placeOf(item)}`;
  return `${where}: ${sentence}`;
}

// ---- Rendering items: a few requests at a time, the selected item first,
// the others as their entries come into view; the latest state wins ----

const waiting = [];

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

function busyCount() {
  return [...requests.values()].filter((request) => request.busy).length;
}

function nextRender() {
  while (busyCount() < kRendersAtOnce && waiting.length > 0 && !studioGone()) {
    const item = waiting.shift();
    if (!state.items.includes(item))
      continue;
    const request = requests.get(item.id) ?? { busy: false, again: false };
    requests.set(item.id, request);
    if (request.busy) {
      request.again = true;
      continue;
    }
    item.stale = false;
    if (item.kind === 'text' && item.source.trim() === '') {  // a new text, not typed yet: nothing to ask
      Object.assign(item, { frames: [], milliseconds: 0, note: 'Type the text to show.', error: '' });
      updateEntry(item);
      if (item === selectedItem())
        showSelected();
      continue;
    }
    request.busy = true;
    request.again = false;
    post('/api/render', { item: contentOf(item), defaults: state.defaults, place: placeOf(item) })
      .then((answer) => {
        item.frames = answer.frames;
        item.milliseconds = answer.milliseconds;
        item.note = answer.note || '';
        item.error = '';
      })
      .catch((error) => {
        item.error = error.message;
        setStatus(state.status);
      })
      .finally(() => {
        request.busy = false;
        if (request.again)
          renderItem(item, item === selectedItem());
        render();
        nextRender();
      });
  }
}

// An entry's thumbnail is rendered once it comes into view.
const inView = new IntersectionObserver((changes) => {
  for (const change of changes) {
    const id = Number(change.target.dataset.id);
    if (change.isIntersecting)
      visible.add(id);
    else
      visible.delete(id);
    const item = state.items[indexOfId(id)];
    if (!change.isIntersecting || !item)
      continue;
    drawThumbnail(item, change.target);
    if (item.frames === null && !waiting.includes(item) && !requests.get(item.id)?.busy)
      renderItem(item);
  }
});

// ---- The whole show ----

function wholeChanged() {
  state.whole.stale = true;
  if (state.scope === 'show')
    renderWhole();
}

function renderWhole() {
  if (wholeRequest) {
    wholeRequest.again = true;
    return;
  }
  if (state.items.length === 0) {
    state.whole = { frames: [], items: [], stale: false };
    showSelected();
    return;
  }
  wholeRequest = { again: false };
  post('/api/show/render', { show: showForServer() })
    .then((answer) => {
      state.whole = { frames: answer.frames, items: answer.items, stale: false, error: '' };
    })
    .catch((error) => {
      state.whole.error = error.message;
      setStatus(state.status);
    })
    .finally(() => {
      const again = wholeRequest.again;
      wholeRequest = null;
      if (again) {
        renderWhole();
        return;
      }
      render();
    });
}

// ---- The stage: the preview, the original picture, notes and problems ----

// The options that change where the picture is placed, as the table says.
function originalKey(item) {
  const geometry = state.options.filter((option) => option.placesPicture)
    .map((option) => item.options[option.name] ?? state.defaults[option.name] ?? '');
  return JSON.stringify([item.source, geometry]);
}

function showOriginal(item) {
  const figure = $('#original-figure');
  const isPicture = item && (item.kind === 'picture' || item.kind === 'animation');
  figure.hidden = !isPicture;
  if (!isPicture)
    return;
  const key = originalKey(item);
  if (originals.has(key)) {
    $('#original').src = originals.get(key);
    return;
  }
  post('/api/original', { item: contentOf(item), defaults: state.defaults, place: placeOf(item) })
    .then((answer) => {
      originals.set(key, `data:image/png;base64,${answer.png}`);
      if (selectedItem() && originalKey(selectedItem()) === key)
        $('#original').src = originals.get(key);
    })
    .catch(() => {});
}

let shownItem = '';  // the item whose frames the preview stands in

function showSelected() {
  const item = selectedItem();
  const preview = $('#preview');
  if (state.scope === 'show') {
    player.setFrames(state.whole.frames);
    preview.dataset.stale = String(state.whole.stale);
    const broken = state.whole.items
      .map((summary, index) => (summary.error ? `item ${index + 1} can't be shown: ${summary.error}` : ''))
      .filter(Boolean);
    $('#problem').textContent = state.whole.error || broken.join(' · ');
    $('#note').textContent = '';
    return;
  }
  const frames = item && item.frames ? item.frames : [];
  // A newly shown item stands at its fullest frame (a scroll's text, not
  // its dark start) until played; a drawing at the frame being drawn.
  const shown = item && frames.length ? `${item.id}` : '';
  const fresh = shown !== shownItem;
  shownItem = shown;
  player.setFrames(frames);
  if (item && item.kind === 'drawing' && !player.playing())
    player.go(editor.frame);
  else if (fresh && frames.length && !player.playing())
    player.go(frames.indexOf(fullestFrame(frames)));
  preview.dataset.stale = String(Boolean(item && (item.error || item.stale) && item.frames));
  // A field that holds what the table does not take leaves the item as it
  // was: the board says so beside it.
  const refused = item ? [...state.invalid.entries()].find(([key]) => key.startsWith(`${item.id}:`)) : null;
  $('#problem').textContent = refused
    ? `${refused[1].sentence} The board shows the last value taken.`
    : item && item.error
      ? `${item.error}${item.frames ? ' (the preview shows the item as it was before)' : ''}`
      : '';
  $('#note').textContent = item && !item.error ? item.note : '';
}

// The item the whole show's preview plays is marked in the list.
function playedFrame(frame) {
  showBytes();
  const playing = state.scope === 'show' ? itemAtFrame(state.whole.items, frame) : -1;
  if (playing === state.playing)
    return;
  state.playing = playing;
  $('#items [aria-current="true"]')?.setAttribute('aria-current', 'false');
  if (state.items[playing])
    entries.get(state.items[playing].id)?.setAttribute('aria-current', 'true');
}

// ---- The bytes view: the shown frame's display file, as xbm2gtb lists it ----

function showBytes() {
  const view = $('#bytes-view');
  if (!view.open)
    return;
  $('#bytes').textContent = listedBytes(player.current()?.bytes ?? '');
}

// ---- The views of a narrow screen ----

function showView(view) {
  document.body.dataset.view = view;
  document.querySelectorAll('.views [data-view]').forEach((button) =>
    button.setAttribute('aria-pressed', String(button.dataset.view === view)));
}

// ---- The list ----

function labelOf(item) {
  switch (item.kind) {
    case 'pause': return `${item.pause} ms`;
    case 'drawing': return '';
    case 'gallery': return item.source;
    case 'text': return `“${item.source.replace(/\n/g, ' / ')}”`;
    default: return pathEnd(item.source, 24);
  }
}

function toolButton(text, action) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = text;
  button.tabIndex = -1;
  button.dataset.action = action;
  return button;
}

// The list's entries by item id: kept across renders, so that a change to
// one item of hundreds touches one entry.
const entries = new Map();
const visible = new Set();  // the ids of the entries in view

function indexOfId(id) {
  return state.items.findIndex((item) => item.id === id);
}

function newEntry(item) {
  const entry = document.createElement('li');
  entry.dataset.id = String(item.id);
  entry.setAttribute('role', 'option');
  entry.draggable = true;
  const thumbnail = document.createElement('canvas');
  thumbnail.width = 96;
  thumbnail.height = 32;
  thumbnail.setAttribute('aria-hidden', 'true');
  // The kind and time, then what it shows: a file's name by its end.
  const text = document.createElement('div');
  text.className = 'label';
  for (const name of ['kind', 'time', 'error', 'source']) {
    const part = document.createElement('span');
    part.className = name;
    text.append(part, ' ');
  }
  const tools = document.createElement('div');
  tools.className = 'item-tools';
  tools.append(toolButton('↑', 'up'), toolButton('↓', 'down'), toolButton('⧉', 'duplicate'),
               toolButton('✕', 'remove'));
  entry.append(thumbnail, text, tools);
  inView.observe(entry);
  return entry;
}

// The list's events, for every entry at once: each finds its item's place
// when it happens.
function wireList() {
  const list = $('#items');
  const placeOfEvent = (event) => {
    const entry = event.target.closest('#items > li');
    return entry ? indexOfId(Number(entry.dataset.id)) : -1;
  };
  list.addEventListener('click', (event) => {
    const index = placeOfEvent(event);
    if (index < 0)
      return;
    const action = event.target.closest('button')?.dataset.action;
    if (action === 'up' || action === 'down')
      move(index, index + (action === 'up' ? -1 : 1));
    else if (action === 'duplicate')
      duplicate(index);
    else if (action === 'remove')
      remove(index);
    else
      choose(index);
  });
  list.addEventListener('keydown', (event) => {
    if (event.target.matches('#items > li'))
      listKey(event, placeOfEvent(event));
  });
  list.addEventListener('dragstart', (event) => {
    event.dataTransfer.setData('text/x-gtbstudio-item', String(placeOfEvent(event)));
    event.dataTransfer.effectAllowed = 'move';
    event.target.closest('li')?.classList.add('dragging');
  });
  list.addEventListener('dragend', (event) => event.target.closest('li')?.classList.remove('dragging'));
  list.addEventListener('dragover', (event) => {
    if (event.dataTransfer.types.includes('text/x-gtbstudio-item')) {
      event.preventDefault();
      event.target.closest('li')?.classList.add('drop-target');
    }
  });
  list.addEventListener('dragleave', (event) => event.target.closest('li')?.classList.remove('drop-target'));
  list.addEventListener('drop', (event) => {
    const from = event.dataTransfer.getData('text/x-gtbstudio-item');
    const to = placeOfEvent(event);
    event.target.closest('li')?.classList.remove('drop-target');
    if (from === '' || to < 0)
      return;
    event.preventDefault();
    event.stopPropagation();
    move(Number(from), to);
  });
}

// What of an entry depends on its place: the words of its tools.
function placeEntry(entry, index) {
  if (entry.dataset.place === String(index))
    return;
  entry.dataset.place = String(index);
  const place = `item ${index + 1}`;
  const words = [`Move ${place} up`, `Move ${place} down`, `Duplicate ${place}`, `Remove ${place}`];
  entry.querySelectorAll('.item-tools button').forEach((button, at) => {
    button.setAttribute('aria-label', words[at]);
    button.title = words[at];
  });
}

function listKey(event, index) {
  if (event.altKey && (event.key === 'ArrowUp' || event.key === 'ArrowDown')) {
    move(index, index + (event.key === 'ArrowUp' ? -1 : 1));
  } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
    const to = Math.max(0, Math.min(state.items.length - 1, index + (event.key === 'ArrowUp' ? -1 : 1)));
    choose(to);
    document.querySelector(`#items li[data-id="${state.items[to].id}"]`).focus();
  } else if (event.key === 'Enter' || event.key === ' ') {
    choose(index);
  } else {
    return;
  }
  event.preventDefault();
}

// Sets what differs only: the list is brought up to date after every
// change, and most of its entries are as they were.
function setText(element, text) {
  if (element.textContent !== text)
    element.textContent = text;
}

function updateEntry(item, place = placeOf(item) - 1) {
  const entry = entries.get(item.id);
  if (!entry)
    return;
  const broken = item.error || (state.scope === 'show' && state.whole.items[place]?.error);
  if (entry.dataset.broken !== String(Boolean(broken)))
    entry.dataset.broken = String(Boolean(broken));
  const [kind, time, error, source] = entry.querySelector('.label').children;
  setText(kind, item.kind);
  setText(source, labelOf(item));
  const title = item.kind === 'picture' || item.kind === 'animation' ? item.source : '';
  if (source.title !== title)
    source.title = title;
  setText(time, item.frames ? itemTime(item.milliseconds, item.repeat) : '');
  setText(error, broken ? 'cannot be shown' : '');
  drawThumbnail(item, entry);
}

// A thumbnail is drawn once its entry is in view, and again only when its
// pixels change.
function drawThumbnail(item, entry) {
  if (!visible.has(item.id))
    return;
  const shown = fullestFrame(item.frames || []);
  const rows = shown ? shown.rows : null;
  const canvas = entry.querySelector('canvas');
  const key = rows ? rows.join('') : '';
  if (canvas.dataset.shown !== key || !canvas.dataset.drawn) {
    drawLeds(canvas, rows);
    canvas.dataset.shown = key;
    canvas.dataset.drawn = 'true';
  }
}

// The page brought up to date with the state: the list (entry by entry),
// the stage, the toolbar. Each part changes only what differs, so that it
// runs after every change. The forms are made when an item is selected
// (buildItemForm), and change the state through the actions.
function render() {
  renderList();
  showSelected();
  showHistory();
  $('#unsaved').hidden = !state.dirty;
}

// The list brought up to date with the items, entry by entry: new items'
// entries made, removed ones' dropped, the rest moved only when out of place.
function renderList() {
  const list = $('#items');
  const ids = new Set(state.items.map((item) => item.id));
  for (const [id, entry] of entries) {
    if (!ids.has(id)) {
      inView.unobserve(entry);
      entry.remove();
      entries.delete(id);
      visible.delete(id);
    }
  }
  let next = list.firstChild;
  state.items.forEach((item, index) => {
    let entry = entries.get(item.id);
    if (!entry) {
      entry = newEntry(item);
      entries.set(item.id, entry);
    }
    if (entry === next)
      next = next.nextSibling;
    else
      list.insertBefore(entry, next);
    placeEntry(entry, index);
    const selected = String(index === state.selected);
    if (entry.getAttribute('aria-selected') !== selected)
      entry.setAttribute('aria-selected', selected);
    const tabIndex = index === state.selected || (state.selected < 0 && index === 0) ? 0 : -1;
    if (entry.tabIndex !== tabIndex)
      entry.tabIndex = tabIndex;
    updateEntry(item, index);
    if (item.frames === null && visible.has(item.id) && !waiting.includes(item) && !requests.get(item.id)?.busy)
      renderItem(item);
  });
  $('#empty-hint').hidden = state.items.length > 0;
}

// ---- Actions: what the forms and the editor change, each as one step of
// history (a field's typing grouped into one), then drawn ----

// `field`: an item's source, pause or repeat.
function setField(item, field, value) {
  beforeEdit(`${item.id}:${field === 'source' ? 'text' : field}`);
  item[field] = value;
  changed(item);
}

// An option of `item`, or of the show's defaults when `item` is null;
// undefined takes it away (the item then takes the default).
function setOption(item, name, value) {
  const owner = item ? item.options : state.defaults;
  beforeEdit(`${item ? item.id : 'defaults'}:${name}`);
  if (value === undefined)
    delete owner[name];
  else
    owner[name] = value;
  changed(item);
}

function setOutput(output) {
  beforeEdit('show:output');
  state.output = output;
  setDirty(true);
}

// A drawing's new frames and delays (undefined: the frames take the
// item's delay), as the editor makes them: new arrays, never the old ones
// changed, so that a history step keeps what it saw. The step is taken
// when the stroke begins (beforeChange), the preview asked for when it
// ends (changed).
function setFrames(item, frames, delays) {
  item.drawing = frames;
  if (delays === undefined)
    delete item.delays;
  else
    item.delays = delays;
}

// ---- Editing the list ----

function context() {
  return {
    options: state.options, repeat: state.repeat, defaults: state.defaults, fonts: state.fonts,
    fontFiles: state.fontFiles, invalid: state.invalid, pauseRange: kPauseRange, output: state.output,
    defaultFolder: state.defaultFolder, delayOf, setField, setOption, setOutput,
    checkOutput: (output) => post('/api/output', { output }),
    addFont: (item) => addFont(item), replacePicture: (item) => replacePicture(item),
    thresholdSlot: $('#board-threshold'),
    picturesFolder: `${state.name.replace(/\.toml$/, '')}-pictures`,
    invalidChanged: () => showSelected(),
  };
}

// The item at `index` becomes the selected one; in the whole show, the
// preview goes to where it plays.
function choose(index) {
  select(index);
  const summary = state.whole.items[index];
  if (state.scope === 'show' && summary && !summary.error)
    player.go(summary.first);
}

function select(index) {
  const another = index !== state.selected;
  state.selected = index;
  const item = selectedItem();
  if (another)
    $('.stage-scroll').scrollTop = 0;  // the new item's editor and options from their start
  document.body.dataset.kind = item ? item.kind : '';
  for (const entry of $('#items').querySelectorAll('[aria-selected="true"], [tabindex="0"]')) {
    entry.setAttribute('aria-selected', 'false');
    entry.tabIndex = -1;
  }
  const chosen = item ? entries.get(item.id) : $('#items li');
  if (chosen) {
    chosen.setAttribute('aria-selected', String(Boolean(item)));
    chosen.tabIndex = 0;
  }
  const first = buildItemForm($('#item-form'), item, context());
  editor.edit(item && item.kind === 'drawing' ? item : null);
  if (item && item.frames === null && !requests.get(item.id)?.busy)
    renderItem(item, true);
  $('#draw-from-frame').disabled = !item;
  showSelected();
  showOriginal(item);
  return first;
}

// After any change to `item` (null for the show's own settings): its
// preview, the show's, and the flag.
function changed(item) {
  setDirty(true);
  if (item) {
    renderItem(item, true);
    showOriginal(item);
  } else {
    state.items.forEach((each) => renderItem(each, each === selectedItem()));
  }
  wholeChanged();
  render();
}

function insert(item) {
  beforeEdit(null);
  const at = state.selected >= 0 ? state.selected + 1 : state.items.length;
  state.items.splice(at, 0, item);
  render();
  const first = select(at);
  changed(item);
  if (item.kind === 'drawing')
    $('#grid').focus();
  else if (first)
    first.focus();
}

function move(from, to) {
  if (to < 0 || to >= state.items.length || from === to)
    return;
  beforeEdit(null);
  state.items = moved(state.items, from, to);
  render();
  select(to);
  document.querySelector(`#items li[data-id="${state.items[to].id}"]`).focus();
  setDirty(true);
  wholeChanged();
}

function duplicate(index) {
  const copy = JSON.parse(JSON.stringify(contentOf(state.items[index])));
  state.selected = index;
  insert(makeItem(copy));
}

function remove(index) {
  if (index < 0 || index >= state.items.length)
    return;
  beforeEdit(null);
  const [gone] = state.items.splice(index, 1);
  for (const key of [...state.invalid.keys()]) {
    if (key.startsWith(`${gone.id}:`))
      state.invalid.delete(key);
  }
  render();
  select(Math.min(index, state.items.length - 1));
  setDirty(true);
  wholeChanged();
  const entry = document.querySelector('#items li[aria-selected="true"]');
  if (entry)
    entry.focus();
}

// ---- Files from the user's side ----

function megabytes(bytes) {
  return `${Math.round(bytes / (1024 * 1024))} MB`;
}

function showProgress(text, share) {
  $('#upload-progress').hidden = text === '';
  $('#upload-text').textContent = text;
  if (share === null)
    $('#upload-bar').removeAttribute('value');
  else
    $('#upload-bar').value = share;
}

// ---- Long requests: how far they are, and a Stop ----

const kFollowEvery = 400;  // milliseconds between questions of how far a request is

const pause = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

// Makes a long request, `start(task, sending)`, saying `label` and then
// the studio's own count ("Building: writing file 1200 of 4542") beside a
// Stop button until it ends. Throws Stopped when the person stopped it and
// it did stop; a request done before the wish reached it counts as done.
async function followed(label, start) {
  const task = newTask();
  let stopSending = () => {};
  let stopping = false;
  let running = true;
  const stop = $('#stop-task');
  stop.disabled = false;
  stop.onclick = () => {
    stopping = true;
    stop.disabled = true;
    showProgress(`${label}: stopping …`, null);
    stopSending();
    post('/api/task/stop', { task }).catch(() => {});
  };
  showProgress(`${label} …`, null);
  (async () => {
    while (running) {
      await pause(kFollowEvery);
      const state = running && !stopping ? await post('/api/task', { task }).catch(() => null) : null;
      if (running && !stopping && state?.running && state.all > 0)
        showProgress(`${label}: ${state.doing} ${state.done} of ${state.all}`, state.done / state.all);
    }
  })();
  try {
    return await start(task, { stopper: (stopper) => { stopSending = stopper; } });
  } catch (error) {
    throw stopping && (error instanceof Stopped || error.status === 409) ? new Stopped() : error;
  } finally {
    running = false;
    showProgress('', 0);
  }
}

// Sends `file`, saying how far it is, and gives the studio's answer.
async function send(path, file) {
  if (file.size > state.upload.largest) {
    throw new Error(`${file.name} is ${megabytes(file.size)}, over the ${megabytes(state.upload.largest)} ` +
                    'the studio takes for a file');
  }
  return followed(`Reading ${file.name}`, (task, sending) => upload(path, file, {
    ...sending,
    onSent: (loaded, total) => {
      if (loaded < total)
        showProgress(`Sending ${file.name}: ${Math.round((100 * loaded) / total)} %`, loaded / total);
      else
        showProgress(`Reading ${file.name} …`, null);
    },
  }, task));
}

async function addPictures(files) {
  for (const [at, file] of files.entries()) {
    try {
      const answer = await send('/api/upload', file);
      insert(makeItem({ kind: answer.kind, source: answer.source }));
      setStatus(`Added ${file.name} as ${answer.source}; Save copies it beside the show.`);
    } catch (error) {
      if (error instanceof Stopped) {
        const rest = files.length - at - 1;
        setStatus(`Stopped: ${file.name}${rest ? ` and the ${rest} after it` : ''} not added.`);
        return;
      }
      setStatus(error.message);
    }
  }
}

// A hidden file field, opened by a button; what it takes goes to `take`.
const fileTakers = new Map();

function pickFile(input, take) {
  fileTakers.set(input, take);
  input.click();
}

function wireFileField(input) {
  input.addEventListener('change', () => {
    const [file] = input.files;
    input.value = '';
    const take = fileTakers.get(input);
    if (file && take)
      take(file);
  });
}

function replacePicture(item) {
  pickFile($('#replacement-file'), async (file) => {
    try {
      const answer = await send('/api/upload', file);
      beforeEdit(null);
      item.source = answer.source;
      item.kind = answer.kind;
      select(state.items.indexOf(item));
      changed(item);
      setStatus(`Replaced the picture with ${file.name}; the item keeps its options.`);
    } catch (error) {
      setStatus(error instanceof Stopped ? `Stopped: the picture stays; ${file.name} was not taken.` : error.message);
    }
  });
}

// Fonts the show names by their files (its own, or uploaded for it).
function fontFilesOf(show) {
  const named = [show.defaults.font, ...show.items.map((item) => item.options.font)];
  const catalog = new Set(state.fonts.map((font) => font.name));
  return [...new Set(named.filter((font) => font && !catalog.has(font) && /[/.]/.test(font)))];
}

function addFont(item) {
  pickFile($('#font-file'), async (file) => {
    try {
      const answer = await send('/api/upload/font', file);
      beforeEdit(null);
      state.fontFiles.push(answer.source);
      (item ? item.options : state.defaults).font = answer.source;
      if (item)
        select(state.items.indexOf(item));
      else
        buildShowForm($('#show-form'), context());
      changed(item);
      setStatus(`Added the font ${file.name} as ${answer.source}; Save copies it beside the show.`);
    } catch (error) {
      setStatus(error instanceof Stopped ? `Stopped: ${file.name} not added.` : error.message);
    }
  });
}

function drawingRows(frame) {
  return frame.rows.map((row) => row.replace(/1/g, '#').replace(/0/g, '.'));
}

function drawFromFrame() {
  const frame = player.current();
  insert(makeItem({ kind: 'drawing', drawing: [frame ? drawingRows(frame) : emptyRows()] }));
}

// The selected item's frames (a picture, an animation, a scroll, an
// effect) as a drawing to touch up, with the same delays, after it.
function editAsDrawing() {
  const item = selectedItem();
  if (!item || !item.frames || item.frames.length === 0) {
    setStatus('Select an item whose preview is shown, to edit it as a drawing.');
    return;
  }
  insert(makeItem({ kind: 'drawing', drawing: item.frames.map(drawingRows),
                    delays: item.frames.map((frame) => Number(frame.delay)) }));
}

// ---- Saving and building ----

function conflict(text) {
  $('#conflict').hidden = text === '';
  $('#conflict-text').textContent = text === '' ? ''
    : `${text}. Load from disk takes the file's show and discards the changes made here (Undo brings them ` +
      'back); Overwrite saves this page\'s show and discards the changes saved elsewhere.';
}

async function save(overwrite = false) {
  if (state.invalid.size > 0) {
    setStatus(`Not saved: ${invalidFieldText()}`);
    return;
  }
  setStatus('Saving …');
  try {
    const answer = await post('/api/save', { show: showForServer(), overwrite, version: state.version });
    state.version = answer.version;
    setDirty(false);
    localStorage.removeItem(unsavedKey());
    conflict('');
    setStatus(`Saved ${answer.saved}.`);
  } catch (error) {
    if (error.status === 409) {
      conflict(error.message);
      setStatus(`Not saved: ${error.message}.`);
    } else {
      setStatus(`Not saved: ${error.message}`);
    }
  }
}

async function loadFromDisk() {
  if (state.dirty && !window.confirm('Load the show from disk? The changes made here are set aside: Undo brings them back.'))
    return;
  try {
    const answer = await get('/api/show/from-disk');
    beforeEdit(null);
    load(answer);
    conflict('');
    setStatus(`Loaded ${state.name} from disk.`);
  } catch (error) {
    setStatus(`Not loaded: ${error.message}`);
  }
}

async function build() {
  if (state.invalid.size > 0) {
    setStatus(`Not built: ${invalidFieldText()}`);
    return;
  }
  setStatus('Building …');
  try {
    const show = showForServer();
    const answer = await followed('Building', (task) => post('/api/build', { show }, task));
    const files = answer.files === 1 ? '1 file' : `${answer.files} files`;
    let text = `Built ${files} in ${answer.folder} (${answer.first} to ${answer.last}), ` +
      `${itemTime(answer.milliseconds, 1)} in all. Copy them to the circuit in name order.`;
    if (answer.strays.length)
      text += ` The folder also holds ${answer.strays.join(', ')}, which no build of this show wrote: ` +
        'the circuit would play them too.';
    setStatus(text);
  } catch (error) {
    setStatus(error instanceof Stopped ? 'Build stopped: no file was written or changed.'
      : `Not built: ${error.message}`);
  }
}

// What the preview plays (the selected item, or the whole show) as an
// animation of the board to share, made by the studio as gtbview -gif
// makes it, and handed to the browser as a download.
async function download(format) {
  const item = selectedItem();
  if (state.invalid.size > 0) {
    setStatus(`Not made: ${invalidFieldText()}`);
    return;
  }
  if (state.scope !== 'show' && !item) {
    setStatus('Select an item to download, or play the whole show.');
    return;
  }
  setStatus(`Making the ${format.toUpperCase()} …`);
  try {
    const body = state.scope === 'show'
      ? { format, show: showForServer() }
      : { format, item: contentOf(item), defaults: state.defaults, place: placeOf(item) };
    const answer = await post('/api/export', body);
    const bytes = Uint8Array.from(atob(answer.base64), (character) => character.charCodeAt(0));
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: `image/${format}` }));
    link.download = answer.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    setStatus(`Made ${answer.name}.`);
  } catch (error) {
    setStatus(`Not made: ${error.message}`);
  }
}

// ---- Wiring ----

function typing(target) {
  return target.matches('input[type="text"], textarea, select, input:not([type])');
}

function keys(event) {
  const command = event.ctrlKey || event.metaKey;
  if (command && event.key.toLowerCase() === 's') {
    event.preventDefault();
    save();
  } else if (command && !typing(event.target) && (event.key.toLowerCase() === 'z' || event.key.toLowerCase() === 'y')) {
    event.preventDefault();
    undo(event.key.toLowerCase() === 'y' || event.shiftKey);
  } else if (event.key === 'Delete' && !typing(event.target) && event.target !== $('#grid') && state.selected >= 0) {
    event.preventDefault();
    remove(state.selected);
  } else if (!typing(event.target) && editor.toolKey(event)) {
    event.preventDefault();
  }
}

function wire() {
  $('#add-picture').addEventListener('click', () => $('#picture-file').click());
  $('#picture-file').addEventListener('change', () => {
    const files = [...$('#picture-file').files];
    $('#picture-file').value = '';
    addPictures(files);
  });
  wireFileField($('#replacement-file'));
  wireFileField($('#font-file'));
  $('#add-text').addEventListener('click', () => insert(makeItem({ kind: 'text', source: '' })));
  $('#add-pause').addEventListener('click', () => insert(makeItem({ kind: 'pause', pause: 1000 })));
  $('#add-drawing').addEventListener('click', () => insert(makeItem({ kind: 'drawing', drawing: [emptyRows()] })));
  $('#add-gallery').addEventListener('click', () => gallery.open().catch((error) => setStatus(error.message)));
  $('#save').addEventListener('click', () => save());
  $('#build').addEventListener('click', build);
  $('#undo').addEventListener('click', () => undo(false));
  $('#redo').addEventListener('click', () => undo(true));
  $('#load-from-disk').addEventListener('click', loadFromDisk);
  $('#overwrite').addEventListener('click', () => save(true));
  $('#play').addEventListener('click', () => player.toggle());
  $('#previous').addEventListener('click', () => player.step(-1));
  $('#next').addEventListener('click', () => player.step(1));
  $('#loop').addEventListener('change', (event) => {
    player.loop = event.target.checked;
  });
  $('#draw-from-frame').addEventListener('click', drawFromFrame);
  $('#bytes-view').addEventListener('toggle', showBytes);
  $('#copy-bytes').addEventListener('click', () => {
    navigator.clipboard.writeText($('#bytes').textContent)
      .then(() => setStatus('Copied the frame\'s 104 bytes.'), () => setStatus('The browser let nothing be copied.'));
  });
  $('#edit-as-drawing').addEventListener('click', editAsDrawing);
  $('#download-gif').addEventListener('click', () => download('gif'));
  $('#download-webp').addEventListener('click', () => download('webp'));
  document.querySelectorAll('input[name="scope"]').forEach((radio) =>
    radio.addEventListener('change', () => {
      state.scope = document.querySelector('input[name="scope"]:checked').value;
      if (state.scope === 'show')
        renderWhole();
      playedFrame(-1);
      render();
    }));
  document.addEventListener('keydown', keys);
  wireList();
  document.querySelectorAll('.views [data-view]').forEach((button) =>
    button.addEventListener('click', () => showView(button.dataset.view)));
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

// The show as the studio sends it: in place of whatever the page held.
function load(answer) {
  state.name = answer.name;
  state.version = answer.version;
  state.shared = answer.shared;
  state.output = answer.show.output || '';
  state.defaultFolder = answer.folder;
  state.defaults = answer.show.defaults;
  state.items = answer.show.items.map(makeItem);
  state.fontFiles = fontFilesOf(answer.show);
  state.invalid.clear();
  state.whole = { frames: [], items: [], stale: true };
  setDirty(false);
  $('#show-name').textContent = state.name;
  document.title = `${state.name} – gtbstudio`;
  render();
  select(state.items.length ? 0 : -1);
  buildShowForm($('#show-form'), context());
  wholeChanged();
}

// The text tool's fonts: those gtbmake -fonts lists that are installed.
function fillStampFonts() {
  const select = $('#stamp-font');
  select.replaceChildren(new Option('the tallest that fits', ''));
  for (const font of state.fonts.filter((each) => each.installed))
    select.append(new Option(`${font.name} (${font.width} × ${font.height})`, font.name));
}

async function start() {
  wire();
  if (!hasToken()) {
    setStatus('Open the address gtbstudio printed, with its #token, to use the studio.');
    return;
  }
  try {
    const [show, table, fonts] = await Promise.all([get('/api/show'), get('/api/options'), get('/api/fonts')]);
    state.options = table.options;
    state.repeat = table.repeat;
    state.upload = table.upload;
    setTiming(table.timing);
    document.getElementById('upload-limit').textContent = megabytes(state.upload.largest);
    state.fonts = fonts;
    fillStampFonts();
    load(show);
    showHistory();
    offerUnsaved();
    const shared = show.shared ? ' Another studio has this show open: a Save here is refused once the other has saved.'
      : '';
    setStatus((show.exists ? `Opened ${show.name}.` : `A new show; Save writes ${show.name}.`) + shared);
  } catch (error) {
    setStatus(error.message);
  }
}

start();
