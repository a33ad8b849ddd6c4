// Draws 48 x 16 pixels as the circuit's round LEDs on a dark board.
export const kWidth = 48;
export const kHeight = 16;

const kLit = '#ff6a3d';
const kGlow = 'rgba(255, 106, 61, 0.35)';
const kDark = '#3a2018';
const kBoard = '#14110f';
const kOnion = '#7a4030';
const kGridLine = 'rgba(255, 255, 255, 0.12)';
const kSelection = '#7fb2ff';

const isLit = (rows, row, column) => rows && (rows[row][column] === '1' || rows[row][column] === '#');

// `rows`: 16 strings of 48 characters, "1" or "#" lit. `cursor`, when
// given, is a pixel to ring (the drawing editor's keyboard cursor). The
// editor adds `extras`: `onion`, the frame before, whose lit pixels show
// faintly where this one is dark; `grid`, lines between the pixels; and
// `selection`, a rectangle of pixels to mark.
export function drawLeds(canvas, rows, cursor, extras = {}) {
  const context = canvas.getContext('2d');
  const pitch = canvas.width / kWidth;
  context.fillStyle = kBoard;
  context.fillRect(0, 0, canvas.width, canvas.height);
  for (let row = 0; row < kHeight; ++row) {
    for (let column = 0; column < kWidth; ++column) {
      const lit = isLit(rows, row, column);
      const x = (column + 0.5) * pitch, y = (row + 0.5) * pitch;
      if (lit && pitch >= 6) {
        context.fillStyle = kGlow;
        context.beginPath();
        context.arc(x, y, pitch * 0.5, 0, 2 * Math.PI);
        context.fill();
      }
      context.fillStyle = lit ? kLit : isLit(extras.onion, row, column) ? kOnion : kDark;
      context.beginPath();
      context.arc(x, y, pitch * 0.36, 0, 2 * Math.PI);
      context.fill();
    }
  }
  if (extras.grid) {
    context.strokeStyle = kGridLine;
    context.lineWidth = 1;
    context.beginPath();
    for (let column = 1; column < kWidth; ++column) {
      context.moveTo(Math.round(column * pitch) + 0.5, 0);
      context.lineTo(Math.round(column * pitch) + 0.5, canvas.height);
    }
    for (let row = 1; row < kHeight; ++row) {
      context.moveTo(0, Math.round(row * pitch) + 0.5);
      context.lineTo(canvas.width, Math.round(row * pitch) + 0.5);
    }
    context.stroke();
  }
  if (extras.selection) {
    const { top, left, bottom, right } = extras.selection;
    context.strokeStyle = kSelection;
    context.setLineDash([pitch / 3, pitch / 4]);
    context.lineWidth = Math.max(1, pitch / 10);
    context.strokeRect(left * pitch + 1, top * pitch + 1, (right - left + 1) * pitch - 2, (bottom - top + 1) * pitch - 2);
    context.setLineDash([]);
  }
  if (cursor) {
    context.strokeStyle = '#7fb2ff';
    context.lineWidth = Math.max(1, pitch / 8);
    context.strokeRect(cursor.column * pitch + 1, cursor.row * pitch + 1, pitch - 2, pitch - 2);
  }
}

export function emptyRows(character = '.') {
  return Array.from({ length: kHeight }, () => character.repeat(kWidth));
}
