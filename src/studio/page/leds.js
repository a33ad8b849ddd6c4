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

// One LED drawn once per size and colour, then copied: a board is 768 of
// them, and a list of hundreds of thumbnails is drawn at once.
const sprites = new Map();

function ledSprite(pitch, fill, glow) {
  const key = `${pitch}:${fill}:${glow}`;
  let sprite = sprites.get(key);
  if (!sprite) {
    const size = Math.ceil(pitch);
    sprite = document.createElement('canvas');
    sprite.width = size;
    sprite.height = size;
    const context = sprite.getContext('2d');
    if (glow) {
      context.fillStyle = kGlow;
      context.beginPath();
      context.arc(size / 2, size / 2, pitch * 0.5, 0, 2 * Math.PI);
      context.fill();
    }
    context.fillStyle = fill;
    context.beginPath();
    context.arc(size / 2, size / 2, pitch * 0.36, 0, 2 * Math.PI);
    context.fill();
    sprites.set(key, sprite);
  }
  return sprite;
}

// The dark board of a canvas's size, every LED off.
const darkBoards = new Map();

function darkBoard(width, height) {
  const key = `${width}x${height}`;
  let board = darkBoards.get(key);
  if (!board) {
    board = document.createElement('canvas');
    board.width = width;
    board.height = height;
    const context = board.getContext('2d');
    context.fillStyle = kBoard;
    context.fillRect(0, 0, width, height);
    placeLeds(context, width / kWidth, ledSprite(width / kWidth, kDark, false), () => true);
    darkBoards.set(key, board);
  }
  return board;
}

// Copies `sprite` to each pixel `where` takes.
function placeLeds(context, pitch, sprite, where) {
  const offset = (pitch - sprite.width) / 2;
  for (let row = 0; row < kHeight; ++row) {
    for (let column = 0; column < kWidth; ++column) {
      if (where(row, column))
        context.drawImage(sprite, column * pitch + offset, row * pitch + offset);
    }
  }
}

// `rows`: 16 strings of 48 characters, "1" or "#" lit. `cursor`, when
// given, is a pixel to ring (the drawing editor's keyboard cursor). The
// editor adds `extras`: `onion`, the frame before, whose lit pixels show
// faintly where this one is dark; `grid`, lines between the pixels; and
// `selection`, a rectangle of pixels to mark.
export function drawLeds(canvas, rows, cursor, extras = {}) {
  const context = canvas.getContext('2d');
  const pitch = canvas.width / kWidth;
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.drawImage(darkBoard(canvas.width, canvas.height), 0, 0);
  if (extras.onion) {
    placeLeds(context, pitch, ledSprite(pitch, kOnion, false),
              (row, column) => isLit(extras.onion, row, column) && !isLit(rows, row, column));
  }
  // A lit LED glows only where it is drawn large enough for a glow to show.
  if (rows)
    placeLeds(context, pitch, ledSprite(pitch, kLit, pitch >= 6), (row, column) => isLit(rows, row, column));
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
