// The drawing editor: a 48 x 16 grid to light and clear pixels by mouse,
// pen, finger or keyboard. It edits the rows of one drawing item, says
// before each change that one is coming (for Undo) and reports every
// finished one.
import { drawLeds, emptyRows, kHeight, kWidth } from './leds.js';

function setPixel(rows, row, column, lit) {
  const line = rows[row];
  rows[row] = line.slice(0, column) + (lit ? '#' : '.') + line.slice(column + 1);
}

const kTools = {
  clear: () => emptyRows(),
  invert: (rows) => rows.map((line) => line.replace(/[#.]/g, (c) => (c === '#' ? '.' : '#'))),
  left: (rows) => rows.map((line) => line.slice(1) + '.'),
  right: (rows) => rows.map((line) => '.' + line.slice(0, -1)),
  up: (rows) => [...rows.slice(1), '.'.repeat(kWidth)],
  down: (rows) => ['.'.repeat(kWidth), ...rows.slice(0, -1)],
};

export class DrawingEditor {
  constructor(section, beforeChange, onChange) {
    this.section = section;
    this.canvas = section.querySelector('#grid');
    this.beforeChange = beforeChange;
    this.onChange = onChange;
    this.rows = null;
    this.cursor = { row: 0, column: 0 };
    this.painting = null;
    this.canvas.addEventListener('pointerdown', (event) => this.pointerDown(event));
    this.canvas.addEventListener('pointermove', (event) => this.pointerMove(event));
    for (const end of ['pointerup', 'pointercancel'])
      this.canvas.addEventListener(end, () => this.pointerUp());
    this.canvas.addEventListener('keydown', (event) => this.key(event));
    for (const change of ['focus', 'blur'])
      this.canvas.addEventListener(change, () => this.draw());
    section.querySelectorAll('[data-tool]').forEach((button) =>
      button.addEventListener('click', () => this.tool(button.dataset.tool)));
  }

  // Edits `rows` from now on; null hides the editor.
  edit(rows) {
    this.rows = rows;
    this.section.hidden = rows === null;
    this.draw();
  }

  draw() {
    if (this.rows)
      drawLeds(this.canvas, this.rows, document.activeElement === this.canvas ? this.cursor : null);
  }

  replace(rows) {
    this.rows.splice(0, kHeight, ...rows);
    this.draw();
    this.onChange();
  }

  tool(name) {
    if (!this.rows)
      return;
    this.beforeChange();
    this.replace(kTools[name](this.rows));
  }

  cellAt(event) {
    const box = this.canvas.getBoundingClientRect();
    const column = Math.floor(((event.clientX - box.left) / box.width) * kWidth);
    const row = Math.floor(((event.clientY - box.top) / box.height) * kHeight);
    return row >= 0 && row < kHeight && column >= 0 && column < kWidth ? { row, column } : null;
  }

  // The first pixel touched decides: a dark one lights the stroke, a lit
  // one clears it.
  pointerDown(event) {
    const cell = this.cellAt(event);
    if (!this.rows || !cell)
      return;
    this.canvas.setPointerCapture(event.pointerId);
    this.beforeChange();
    this.painting = this.rows[cell.row][cell.column] !== '#';
    this.cursor = cell;
    this.paint(cell, cell);
  }

  pointerMove(event) {
    const cell = this.painting === null ? null : this.cellAt(event);
    if (cell) {
      this.paint(this.cursor, cell);
      this.cursor = cell;
    }
  }

  pointerUp() {
    if (this.painting === null)
      return;
    this.painting = null;
    this.onChange();
  }

  // Every pixel on the straight line between two cells: a quick stroke
  // skips cells between the events the pointer sends.
  paint(from, to) {
    const steps = Math.max(Math.abs(to.row - from.row), Math.abs(to.column - from.column));
    for (let step = 0; step <= steps; ++step) {
      const share = steps === 0 ? 0 : step / steps;
      setPixel(this.rows, Math.round(from.row + (to.row - from.row) * share),
               Math.round(from.column + (to.column - from.column) * share), this.painting);
    }
    this.draw();
  }

  key(event) {
    if (!this.rows)
      return;
    const moves = { ArrowLeft: [0, -1], ArrowRight: [0, 1], ArrowUp: [-1, 0], ArrowDown: [1, 0] };
    if (moves[event.key]) {
      const [down, across] = moves[event.key];
      this.cursor = {
        row: Math.min(kHeight - 1, Math.max(0, this.cursor.row + down)),
        column: Math.min(kWidth - 1, Math.max(0, this.cursor.column + across)),
      };
      this.draw();
    } else if (event.key === ' ' || event.key === 'Enter') {
      this.beforeChange();
      setPixel(this.rows, this.cursor.row, this.cursor.column, this.rows[this.cursor.row][this.cursor.column] !== '#');
      this.draw();
      this.onChange();
    } else {
      return;
    }
    event.preventDefault();
  }
}
