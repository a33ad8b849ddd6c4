// What the drawing tools do to a frame: 16 rows of 48 characters, # lit and
// . dark. Every operation returns new rows and leaves its input as it was,
// so that an edit can be undone and a drag drawn anew from where it began.
import { kHeight, kWidth } from './leds.js';

// The cells of the line between two cells, by the integer line algorithm
// (Bresenham's), ends included.
export function lineCells(from, to) {
  const cells = [];
  let { row, column } = from;
  const dx = Math.abs(to.column - column), dy = -Math.abs(to.row - row);
  const sx = column < to.column ? 1 : -1, sy = row < to.row ? 1 : -1;
  let error = dx + dy;
  for (;;) {
    cells.push({ row, column });
    if (row === to.row && column === to.column)
      return cells;
    const twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      column += sx;
    }
    if (twice <= dx) {
      error += dx;
      row += sy;
    }
  }
}

// The rectangle's border, or all of it, between two opposite corners.
export function rectangleCells(from, to, filled) {
  const area = areaBetween(from, to);
  const cells = [];
  for (let row = area.top; row <= area.bottom; ++row)
    for (let column = area.left; column <= area.right; ++column)
      if (filled || row === area.top || row === area.bottom || column === area.left || column === area.right)
        cells.push({ row, column });
  return cells;
}

// The ellipse that fills the box between two opposite corners: all of
// it, or its rim (the cells of it with a side on a cell outside it). A
// cell is in when its centre lies within the ellipse through the box's
// outer edges, so a box one cell high or wide is a line.
export function ellipseCells(from, to, filled) {
  const area = areaBetween(from, to);
  const middleRow = (area.top + area.bottom) / 2, middleColumn = (area.left + area.right) / 2;
  const radiusDown = (area.bottom - area.top + 1) / 2, radiusAcross = (area.right - area.left + 1) / 2;
  const inside = (row, column) => row >= area.top && row <= area.bottom && column >= area.left &&
    column <= area.right && ((row - middleRow) / radiusDown) ** 2 + ((column - middleColumn) / radiusAcross) ** 2 <= 1;
  const cells = [];
  for (let row = area.top; row <= area.bottom; ++row)
    for (let column = area.left; column <= area.right; ++column) {
      if (!inside(row, column))
        continue;
      const rim = !inside(row - 1, column) || !inside(row + 1, column) || !inside(row, column - 1) ||
        !inside(row, column + 1);
      if (filled || rim)
        cells.push({ row, column });
    }
  return cells;
}

// `cells` and their mirror images: across the board's middle column
// ("left-right"), its middle row ("top-bottom"), or both ("both").
export function mirroredCells(cells, mirror) {
  if (!mirror || mirror === 'none')
    return cells;
  const across = mirror === 'left-right' || mirror === 'both', down = mirror === 'top-bottom' || mirror === 'both';
  const all = [...cells];
  for (const { row, column } of cells) {
    if (across)
      all.push({ row, column: kWidth - 1 - column });
    if (down)
      all.push({ row: kHeight - 1 - row, column });
    if (across && down)
      all.push({ row: kHeight - 1 - row, column: kWidth - 1 - column });
  }
  return all;
}

// Each cell as a square of `size` cells (1 to 3), the cell at its centre,
// or for 2 at its top-left.
export function penCells(cells, size) {
  if (size <= 1)
    return cells;
  const from = size === 3 ? -1 : 0;
  const all = [];
  for (const { row, column } of cells)
    for (let down = from; down < from + size; ++down)
      for (let across = from; across < from + size; ++across)
        all.push({ row: row + down, column: column + across });
  return all;
}

// The 4-connected cells of the same state as `start`.
export function floodCells(rows, start) {
  const state = rows[start.row][start.column];
  const seen = new Set([start.row * kWidth + start.column]);
  const cells = [];
  const pending = [start];
  while (pending.length > 0) {
    const cell = pending.pop();
    cells.push(cell);
    for (const [down, across] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
      const row = cell.row + down, column = cell.column + across;
      const key = row * kWidth + column;
      if (row >= 0 && row < kHeight && column >= 0 && column < kWidth && !seen.has(key) &&
          rows[row][column] === state) {
        seen.add(key);
        pending.push({ row, column });
      }
    }
  }
  return cells;
}

export function areaBetween(from, to) {
  return { top: Math.min(from.row, to.row), bottom: Math.max(from.row, to.row),
           left: Math.min(from.column, to.column), right: Math.max(from.column, to.column) };
}

function toGrid(rows) {
  return rows.map((line) => line.split(''));
}

function fromGrid(grid) {
  return grid.map((line) => line.join(''));
}

// Each operation on the part of the frame inside `area`.
function within(rows, area, change) {
  const grid = toGrid(rows);
  const part = [];
  for (let row = area.top; row <= area.bottom; ++row)
    part.push(grid[row].slice(area.left, area.right + 1));
  const changed = change(part);
  for (let row = area.top; row <= area.bottom; ++row)
    for (let column = area.left; column <= area.right; ++column)
      grid[row][column] = changed[row - area.top][column - area.left];
  return fromGrid(grid);
}

export const frameOps = {
  set(rows, cells, lit) {
    const grid = toGrid(rows);
    for (const { row, column } of cells)
      if (row >= 0 && row < kHeight && column >= 0 && column < kWidth)
        grid[row][column] = lit ? '#' : '.';
    return fromGrid(grid);
  },
  clear: (rows, area) => within(rows, area, (part) => part.map((line) => line.map(() => '.'))),
  invert: (rows, area) => within(rows, area, (part) => part.map((line) => line.map((c) => (c === '#' ? '.' : '#')))),
  'flip-across': (rows, area) => within(rows, area, (part) => part.map((line) => [...line].reverse())),
  'flip-down': (rows, area) => within(rows, area, (part) => [...part].reverse()),
  rotate: (rows, area) => within(rows, area, (part) => [...part].reverse().map((line) => [...line].reverse())),
  left: (rows, area) => within(rows, area, (part) => part.map((line) => [...line.slice(1), '.'])),
  right: (rows, area) => within(rows, area, (part) => part.map((line) => ['.', ...line.slice(0, -1)])),
  up: (rows, area) => within(rows, area, (part) => [...part.slice(1), part[0].map(() => '.')]),
  down: (rows, area) => within(rows, area, (part) => [part[0].map(() => '.'), ...part.slice(0, -1)]),

  // The part inside `area` as rows of its own, and the frame without it.
  cut(rows, area) {
    const part = rows.slice(area.top, area.bottom + 1).map((line) => line.slice(area.left, area.right + 1));
    return { part, rest: frameOps.clear(rows, area) };
  },

  // `part` laid on the frame with its top-left at (row, column), what falls
  // outside dropped; `litOnly` lays only its lit pixels (a stamped word).
  paste(rows, part, row, column, litOnly = false) {
    const grid = toGrid(rows);
    part.forEach((line, down) => [...line].forEach((pixel, across) => {
      const r = row + down, c = column + across;
      if (r >= 0 && r < kHeight && c >= 0 && c < kWidth && (!litOnly || pixel === '#'))
        grid[r][c] = pixel;
    }));
    return fromGrid(grid);
  },

  // Where `part` stands with its top-left at (row, column), cut to the frame.
  areaOf(part, row, column) {
    return { top: Math.max(0, row), left: Math.max(0, column),
             bottom: Math.min(kHeight - 1, row + part.length - 1),
             right: Math.min(kWidth - 1, column + part[0].length - 1) };
  },

  areaBetween,

  inside(area, cell) {
    return cell.row >= area.top && cell.row <= area.bottom && cell.column >= area.left && cell.column <= area.right;
  },
};
