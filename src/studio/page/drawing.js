// The drawing editor: a 48 x 16 board to draw on with the tools of a pixel
// editor (pencil, eraser, line, rectangle, ellipse, their filled forms,
// fill, select, text), in pen sizes of 1 to 3, every stroke mirrored if
// asked, zoomed if asked; a timeline of the drawing's frames with a delay
// each, onion skin and grid lines. It never changes an item itself: it
// makes new frames and hands them to the page (setFrames), says before
// each change that one is coming (for Undo) and reports every finished one.
import { drawLeds, emptyRows, kHeight, kWidth } from './leds.js';
import { ellipseCells, floodCells, frameOps, lineCells, mirroredCells, penCells, rectangleCells } from './pixels.js';

const kToolKeys = { p: 'pencil', e: 'eraser', l: 'line', r: 'rectangle', o: 'ellipse', f: 'fill' };
const kZooms = [1, 2, 3, 4];

export class DrawingEditor {
  // `hooks`: beforeChange() before an edit, setFrames(item, frames, delays)
  // for each change, changed() after one, and stamp(text, font), a promise
  // of a word's ink as rows of # and .
  constructor(section, hooks) {
    this.section = section;
    this.canvas = section.querySelector('#grid');
    this.timeline = section.querySelector('#timeline');
    this.hooks = hooks;
    this.item = null;
    this.frame = 0;
    this.editedFrames = new Map();  // item id -> the frame last edited there
    this.toolName = 'pencil';
    this.cursor = { row: 0, column: 0 };
    this.press = null;       // the pointer's press: where, and the frame as it was
    this.selection = null;   // { top, left, bottom, right }, inclusive
    this.clipboard = null;   // rows of # and ., as copied
    this.stampRows = null;   // the text tool's word, once set
    this.canvas.addEventListener('pointerdown', (event) => this.pointerDown(event));
    this.canvas.addEventListener('pointermove', (event) => this.pointerMove(event));
    this.canvas.addEventListener('pointerup', (event) => this.pointerUp(event));
    this.canvas.addEventListener('pointercancel', () => this.cancel());
    this.canvas.addEventListener('keydown', (event) => this.key(event));
    for (const change of ['focus', 'blur'])
      this.canvas.addEventListener(change, () => this.draw());
    section.querySelectorAll('[data-tool]').forEach((button) =>
      button.addEventListener('click', () => this.chooseTool(button.dataset.tool)));
    section.querySelectorAll('[data-action]').forEach((button) =>
      button.addEventListener('click', () => this.act(button.dataset.action)));
    for (const box of ['#onion', '#grid-lines'])
      section.querySelector(box).addEventListener('change', () => this.draw());
    section.querySelectorAll('[data-zoom]').forEach((button) =>
      button.addEventListener('click', () => this.zoom(button.dataset.zoom === 'in' ? 1 : -1)));
    this.zoomLevel = 0;
    section.querySelector('#stamp-text').addEventListener('input', () => this.prepareStamp());
    section.querySelector('#stamp-font').addEventListener('change', () => this.prepareStamp());
    this.wireTimeline();
  }

  // Edits `item` (a drawing) from now on; null hides the editor.
  edit(item) {
    if (item !== this.item)
      this.selection = null;
    this.item = item;
    this.section.hidden = item === null;
    if (item)
      this.frame = Math.min(this.editedFrames.get(item.id) ?? 0, item.drawing.length - 1);
    this.renderTimeline();
    this.draw();
  }

  rows() {
    return this.item.drawing[this.frame];
  }

  // ---- Drawing the board ----

  draw() {
    if (!this.item)
      return;
    const onion = this.section.querySelector('#onion').checked && this.frame > 0
      ? this.item.drawing[this.frame - 1] : null;
    drawLeds(this.canvas, this.rows(), document.activeElement === this.canvas ? this.cursor : null, {
      onion,
      grid: this.section.querySelector('#grid-lines').checked,
      selection: this.selection,
    });
  }

  // Replaces the frame's rows, drawn at once.
  setRows(rows) {
    const frames = [...this.item.drawing];
    frames[this.frame] = rows;
    this.hooks.setFrames(this.item, frames, this.item.delays);
    this.draw();
  }

  finish() {
    this.renderThumbnail(this.frame);
    this.hooks.changed();
  }

  // ---- Tools ----

  chooseTool(name) {
    this.toolName = name;
    this.section.querySelectorAll('[data-tool]').forEach((button) =>
      button.setAttribute('aria-pressed', String(button.dataset.tool === name)));
    this.section.querySelector('#grid').dataset.tool = name;
    if (name !== 'select')
      this.selection = null;
    this.draw();
  }

  // A key that chooses a tool, wherever the page is not being typed into.
  toolKey(event) {
    const tool = kToolKeys[event.key.toLowerCase()];
    if (!this.item || !tool || event.ctrlKey || event.metaKey || event.altKey)
      return false;
    this.chooseTool(tool);
    return true;
  }

  act(action) {
    if (!this.item)
      return;
    if (action === 'copy' || action === 'cut') {
      this.clipboard = frameOps.cut(this.rows(), this.selection ?? this.whole()).part;
      if (action === 'copy')
        return;
    }
    if (action === 'paste' && !this.clipboard)
      return;
    this.hooks.beforeChange();
    const area = this.selection ?? this.whole();
    switch (action) {
      case 'cut': this.setRows(frameOps.cut(this.rows(), area).rest); break;
      case 'paste': {
        const at = this.selection ? { row: area.top, column: area.left } : this.cursor;
        this.setRows(frameOps.paste(this.rows(), this.clipboard, at.row, at.column));
        this.selection = frameOps.areaOf(this.clipboard, at.row, at.column);
        this.chooseTool('select');
        break;
      }
      default: this.setRows(frameOps[action](this.rows(), area)); break;
    }
    this.finish();
  }

  whole() {
    return { top: 0, left: 0, bottom: kHeight - 1, right: kWidth - 1 };
  }

  // The board larger or smaller, in its own scrolling frame, the cell the
  // cursor is on kept in view.
  zoom(by) {
    this.zoomLevel = Math.max(0, Math.min(kZooms.length - 1, this.zoomLevel + by));
    const zoom = kZooms[this.zoomLevel];
    this.canvas.style.width = `${100 * zoom}%`;
    this.canvas.dataset.zoom = String(zoom);
    this.section.querySelector('[data-zoom="in"]').disabled = this.zoomLevel === kZooms.length - 1;
    this.section.querySelector('[data-zoom="out"]').disabled = this.zoomLevel === 0;
    this.keepCursorInView();
  }

  keepCursorInView() {
    const frame = this.canvas.parentElement;
    const cellWidth = this.canvas.clientWidth / kWidth;
    const left = this.cursor.column * cellWidth;
    if (left < frame.scrollLeft || left + cellWidth > frame.scrollLeft + frame.clientWidth)
      frame.scrollLeft = Math.max(0, left - frame.clientWidth / 2);
  }

  // What a stroke of the tool lights or clears: the pen's size for the
  // pencil and the eraser, and every stroke mirrored as the switch says.
  mirror() {
    return this.section.querySelector('#mirror').value;
  }

  stroke(cells, sized = false) {
    const size = sized ? Number(this.section.querySelector('#pen-size').value) : 1;
    return mirroredCells(penCells(cells, size), this.mirror());
  }

  cellAt(event) {
    const box = this.canvas.getBoundingClientRect();
    const column = Math.floor(((event.clientX - box.left) / box.width) * kWidth);
    const row = Math.floor(((event.clientY - box.top) / box.height) * kHeight);
    return row >= 0 && row < kHeight && column >= 0 && column < kWidth ? { row, column } : null;
  }

  pointerDown(event) {
    const cell = this.cellAt(event);
    if (!this.item || !cell)
      return;
    try {
      this.canvas.setPointerCapture(event.pointerId);
    } catch {
      // a pointer the browser no longer tracks: the press goes on without
    }
    this.cursor = cell;
    const moving = this.toolName === 'select' && this.selection && frameOps.inside(this.selection, cell);
    this.press = { from: cell, last: cell, before: this.rows(), moving, selection: this.selection };
    if (this.toolName !== 'select' || moving)
      this.hooks.beforeChange();
    this.apply(cell);
  }

  pointerMove(event) {
    const cell = this.press ? this.cellAt(event) : null;
    if (cell && (cell.row !== this.press.last.row || cell.column !== this.press.last.column))
      this.apply(cell);
  }

  pointerUp(event) {
    if (!this.press)
      return;
    const cell = this.cellAt(event);
    if (cell)
      this.apply(cell);
    const changedPixels = this.rows() !== this.press.before;
    this.press = null;
    if (changedPixels)
      this.finish();
  }

  cancel() {
    if (this.press)
      this.setRows(this.press.before);
    this.press = null;
  }

  // The tool at `cell`, from where the press began: a stroke follows the
  // pointer through every cell between its events; a line, a rectangle
  // or a selection is drawn anew from its first corner at each move.
  apply(cell) {
    const { from, last, before } = this.press;
    this.cursor = cell;
    this.press.last = cell;
    const shape = {
      line: () => lineCells(from, cell),
      rectangle: () => rectangleCells(from, cell, false),
      'filled-rectangle': () => rectangleCells(from, cell, true),
      ellipse: () => ellipseCells(from, cell, false),
      'filled-ellipse': () => ellipseCells(from, cell, true),
    }[this.toolName];
    if (shape) {
      this.setRows(frameOps.set(before, this.stroke(shape()), true));
      return;
    }
    switch (this.toolName) {
      case 'pencil':
      case 'eraser':
        this.setRows(frameOps.set(this.rows(), this.stroke(lineCells(last, cell), true), this.toolName === 'pencil'));
        break;
      case 'fill':
        if (cell === from)
          this.setRows(frameOps.set(before, this.fillCells(before, from), before[from.row][from.column] !== '#'));
        break;
      case 'text':
        if (cell === from && this.stampRows)
          this.setRows(frameOps.set(before, this.stroke(this.stampCells(from)), true));
        break;
      case 'select': this.select(from, cell); break;
      default: break;
    }
  }

  // The area a fill changes, and under a mirror the areas of the mirrored
  // cells that are in the same state as the one clicked.
  fillCells(rows, start) {
    const state = rows[start.row][start.column];
    const starts = mirroredCells([start], this.mirror())
      .filter((cell) => rows[cell.row][cell.column] === state);
    return starts.flatMap((each) => floodCells(rows, each));
  }

  // The stamped word's lit cells, its top-left at `at`.
  stampCells(at) {
    const cells = [];
    this.stampRows.forEach((line, down) => [...line].forEach((pixel, across) => {
      if (pixel === '#')
        cells.push({ row: at.row + down, column: at.column + across });
    }));
    return cells;
  }

  // Select draws a rectangle; a press inside the selection moves what it
  // holds instead.
  select(from, cell) {
    const { before, moving, selection } = this.press;
    if (!moving) {
      this.selection = frameOps.areaBetween(from, cell);
      this.draw();
      return;
    }
    const rowBy = cell.row - from.row, columnBy = cell.column - from.column;
    const { part, rest } = frameOps.cut(before, selection);
    this.selection = frameOps.areaOf(part, selection.top + rowBy, selection.left + columnBy);
    this.setRows(frameOps.paste(rest, part, selection.top + rowBy, selection.left + columnBy));
  }

  async prepareStamp() {
    const text = this.section.querySelector('#stamp-text').value;
    const font = this.section.querySelector('#stamp-font').value;
    this.stampRows = null;
    if (text.trim() === '')
      return;
    try {
      this.stampRows = await this.hooks.stamp(text, font);
      this.chooseTool('text');
    } catch (error) {
      this.section.querySelector('#stamp-problem').textContent = error.message;
      return;
    }
    this.section.querySelector('#stamp-problem').textContent = '';
  }

  key(event) {
    if (!this.item)
      return;
    const moves = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
    const command = event.ctrlKey || event.metaKey;
    if (moves[event.key]) {
      const [down, across] = moves[event.key];
      this.cursor = {
        row: Math.min(kHeight - 1, Math.max(0, this.cursor.row + down)),
        column: Math.min(kWidth - 1, Math.max(0, this.cursor.column + across)),
      };
      this.keepCursorInView();
      this.draw();
    } else if (event.key === ' ' || event.key === 'Enter') {
      this.hooks.beforeChange();
      const lit = this.rows()[this.cursor.row][this.cursor.column] !== '#';
      this.setRows(frameOps.set(this.rows(), [this.cursor], lit));
      this.finish();
    } else if (command && ['c', 'x', 'v'].includes(event.key.toLowerCase())) {
      this.act({ c: 'copy', x: 'cut', v: 'paste' }[event.key.toLowerCase()]);
    } else {
      return;
    }
    event.preventDefault();
  }

  // ---- The timeline ----

  wireTimeline() {
    const on = (action, run) => this.section.querySelector(`[data-frame-action="${action}"]`)
      .addEventListener('click', () => {
        if (this.item)
          run();
      });
    on('new', () => this.changeFrames((frames) => frames.splice(this.frame + 1, 0, emptyRows()), this.frame + 1,
                                      this.frame + 1));
    on('duplicate', () => this.changeFrames((frames) => frames.splice(this.frame + 1, 0, [...this.rows()]),
                                            this.frame + 1, this.frame + 1));
    on('delete', () => {
      if (this.item.drawing.length > 1)
        this.changeFrames((frames) => frames.splice(this.frame, 1), Math.max(0, this.frame - 1), -this.frame - 1);
    });
    on('left', () => this.moveFrame(this.frame, this.frame - 1));
    on('right', () => this.moveFrame(this.frame, this.frame + 1));
    this.timeline.addEventListener('dragstart', (event) => {
      const entry = event.target.closest('li');
      event.dataTransfer.setData('text/plain', entry.dataset.frame);
    });
    this.timeline.addEventListener('dragover', (event) => event.preventDefault());
    this.timeline.addEventListener('drop', (event) => {
      const entry = event.target.closest('li');
      event.preventDefault();
      if (entry && this.item)
        this.moveFrame(Number(event.dataTransfer.getData('text/plain')), Number(entry.dataset.frame));
    });
  }

  // Adds or removes a frame through `change` (given a copy of the frames),
  // keeping the delays in step: `delayAt` is where a new frame's delay goes
  // (copying its neighbour's), or, negative, one past the place of the
  // frame removed.
  changeFrames(change, selected, delayAt) {
    this.hooks.beforeChange();
    const frames = [...this.item.drawing];
    change(frames);
    const delays = this.item.delays ? [...this.item.delays] : undefined;
    if (delays) {
      if (delayAt >= 0)
        delays.splice(delayAt, 0, delays[Math.max(0, delayAt - 1)]);
      else
        delays.splice(-delayAt - 1, 1);
    }
    this.hooks.setFrames(this.item, frames, delays);
    this.goTo(selected);
    this.hooks.changed();
  }

  moveFrame(from, to) {
    const frames = [...this.item.drawing];
    if (to < 0 || to >= frames.length || from === to)
      return;
    this.hooks.beforeChange();
    frames.splice(to, 0, frames.splice(from, 1)[0]);
    const delays = this.item.delays ? [...this.item.delays] : undefined;
    if (delays)
      delays.splice(to, 0, delays.splice(from, 1)[0]);
    this.hooks.setFrames(this.item, frames, delays);
    this.goTo(to);
    this.hooks.changed();
  }

  goTo(frame) {
    this.frame = frame;
    this.editedFrames.set(this.item.id, frame);
    this.renderTimeline();
    this.draw();
    this.hooks.frameChosen?.(frame);
  }

  // A frame's delay: its own, or, until one is given, the item's.
  setDelay(frame, text) {
    const count = this.item.drawing.length;
    this.hooks.beforeChange();
    let delays;
    if (!(text === '' && this.item.delays &&
          this.item.delays.every((delay, k) => k === frame || delay === undefined))) {
      const inherited = this.hooks.delayOf(this.item);
      delays = this.item.delays ? [...this.item.delays] : Array.from({ length: count }, () => inherited);
      delays[frame] = text === '' ? inherited : Number(text);
    }
    this.hooks.setFrames(this.item, this.item.drawing, delays);
    this.hooks.changed();
  }

  renderTimeline() {
    this.timeline.replaceChildren();
    if (!this.item)
      return;
    this.item.drawing.forEach((rows, frame) => {
      const entry = document.createElement('li');
      entry.dataset.frame = String(frame);
      entry.draggable = true;
      entry.setAttribute('aria-current', String(frame === this.frame));
      const thumbnail = document.createElement('canvas');
      thumbnail.width = 96;
      thumbnail.height = 32;
      thumbnail.addEventListener('click', () => this.goTo(frame));
      const delay = this.hooks.delayField(this.item, frame, (text) => this.setDelay(frame, text));
      const label = document.createElement('span');
      label.textContent = `Frame ${frame + 1}`;
      entry.append(thumbnail, label, delay);
      this.timeline.append(entry);
      drawLeds(thumbnail, rows);
    });
  }

  renderThumbnail(frame) {
    const canvas = this.timeline.querySelector(`li[data-frame="${frame}"] canvas`);
    if (canvas)
      drawLeds(canvas, this.item.drawing[frame]);
  }
}
