// Draws 48 x 16 pixels as the circuit's round LEDs on a dark board.
export const kWidth = 48;
export const kHeight = 16;

const kLit = '#ff6a3d';
const kGlow = 'rgba(255, 106, 61, 0.35)';
const kDark = '#3a2018';
const kBoard = '#14110f';

// `rows`: 16 strings of 48 characters, "1" or "#" lit. `cursor`, when
// given, is a pixel to ring (the drawing editor's keyboard cursor).
export function drawLeds(canvas, rows, cursor) {
  const context = canvas.getContext('2d');
  const pitch = canvas.width / kWidth;
  context.fillStyle = kBoard;
  context.fillRect(0, 0, canvas.width, canvas.height);
  for (let row = 0; row < kHeight; ++row) {
    for (let column = 0; column < kWidth; ++column) {
      const lit = rows && (rows[row][column] === '1' || rows[row][column] === '#');
      const x = (column + 0.5) * pitch, y = (row + 0.5) * pitch;
      if (lit && pitch >= 6) {
        context.fillStyle = kGlow;
        context.beginPath();
        context.arc(x, y, pitch * 0.5, 0, 2 * Math.PI);
        context.fill();
      }
      context.fillStyle = lit ? kLit : kDark;
      context.beginPath();
      context.arc(x, y, pitch * 0.36, 0, 2 * Math.PI);
      context.fill();
    }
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
