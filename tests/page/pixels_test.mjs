// The drawing tools' rules, run under node: the integer line, the
// rectangles, the fill, and the changes to a frame or a part of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

// The page's modules, taken from data addresses: pixels.js's import of
// leds.js pointed at leds.js's own.
const asData = (text) => `data:text/javascript,${encodeURIComponent(text)}`;
const read = (name) => readFileSync(new URL(`../../src/studio/page/${name}`, import.meta.url), 'utf8');
const leds = asData(read('leds.js'));
const { lineCells, rectangleCells, ellipseCells, mirroredCells, penCells, floodCells, frameOps } =
  await import(asData(read('pixels.js').replace("'./leds.js'", JSON.stringify(leds))));

const blank = () => Array.from({ length: 16 }, () => '.'.repeat(48));
const lit = (rows) => {
  const cells = [];
  rows.forEach((line, row) => [...line].forEach((pixel, column) => pixel === '#' && cells.push(`${row},${column}`)));
  return cells;
};

test('a line follows the integer line algorithm, ends included, either way round', () => {
  // Corner to corner: 48 columns, 16 rows, one pixel a column.
  const line = lineCells({ row: 0, column: 0 }, { row: 15, column: 47 });
  assert.equal(line.length, 48);
  assert.deepEqual(line[0], { row: 0, column: 0 });
  assert.deepEqual(line.at(-1), { row: 15, column: 47 });
  // Each column's pixel is the one nearest the true line, a half rounding up.
  for (let column = 0; column < 48; ++column)
    assert.equal(line[column].row, Math.floor((2 * column * 15 + 47) / (2 * 47)), `column ${column}`);
  const steep = lineCells({ row: 15, column: 3 }, { row: 0, column: 0 });
  assert.equal(steep.length, 16);
  assert.deepEqual(steep.map((cell) => cell.row), [...Array(16).keys()].reverse());
  assert.deepEqual(lineCells({ row: 4, column: 4 }, { row: 4, column: 4 }), [{ row: 4, column: 4 }]);
});

test('a rectangle is its border, or all of it, from either corner', () => {
  const outline = rectangleCells({ row: 6, column: 9 }, { row: 2, column: 3 }, false);
  assert.equal(outline.length, 2 * 7 + 2 * 3);
  assert.ok(outline.every((cell) => cell.row === 2 || cell.row === 6 || cell.column === 3 || cell.column === 9));
  assert.equal(rectangleCells({ row: 2, column: 3 }, { row: 6, column: 9 }, true).length, 5 * 7);
});

test('fill takes the 4-connected area of the pixel clicked, and no further', () => {
  let rows = frameOps.set(blank(), rectangleCells({ row: 2, column: 2 }, { row: 8, column: 10 }, false), true);
  rows = frameOps.set(rows, [{ row: 1, column: 11 }], true);  // a pixel touching a corner only diagonally
  const inside = floodCells(rows, { row: 5, column: 5 });
  assert.equal(inside.length, 5 * 7);
  assert.ok(inside.every((cell) => cell.row > 2 && cell.row < 8 && cell.column > 2 && cell.column < 10));
  assert.equal(floodCells(rows, { row: 2, column: 2 }).length, 2 * 9 + 2 * 5);
});

test('cut, paste, flips and turns work on the part selected and leave the rest', () => {
  const rows = frameOps.set(blank(), [{ row: 1, column: 1 }, { row: 1, column: 2 }, { row: 2, column: 1 }], true);
  const area = { top: 1, left: 1, bottom: 2, right: 3 };
  const { part, rest } = frameOps.cut(rows, area);
  assert.deepEqual(part, ['##.', '#..']);
  assert.deepEqual(lit(rest), []);
  assert.deepEqual(lit(frameOps.paste(rest, part, 10, 46)), ['10,46', '10,47', '11,46']);  // cut at the edge
  assert.deepEqual(lit(frameOps['flip-across'](rows, area)), ['1,2', '1,3', '2,3']);
  assert.deepEqual(lit(frameOps['flip-down'](rows, area)), ['1,1', '2,1', '2,2']);
  assert.deepEqual(lit(frameOps.rotate(rows, area)), ['1,3', '2,2', '2,3']);
  assert.deepEqual(lit(frameOps.paste(blank(), ['#.', '.#'], 0, 0, true)), ['0,0', '1,1']);
  assert.deepEqual(rows, frameOps.set(blank(), [{ row: 1, column: 1 }, { row: 1, column: 2 }, { row: 2, column: 1 }],
                                      true), 'the input is left as it was');
});

test('the fill reaches the last row and column, and nothing beyond the frame', () => {
  const rows = frameOps.set(blank(), lineCells({ row: 14, column: 0 }, { row: 14, column: 47 }), true);
  const below = floodCells(rows, { row: 15, column: 47 });
  assert.equal(below.length, 48);
  assert.ok(below.every((cell) => cell.row === 15));
  assert.equal(floodCells(rows, { row: 0, column: 0 }).length, 14 * 48);
});

test('a shift drops what leaves the part, and wraps nothing round', () => {
  const whole = { top: 0, left: 0, bottom: 15, right: 47 };
  const corners = frameOps.set(blank(), [{ row: 0, column: 0 }, { row: 15, column: 47 }], true);
  assert.deepEqual(lit(frameOps.left(corners, whole)), ['15,46']);
  assert.deepEqual(lit(frameOps.right(corners, whole)), ['0,1']);
  assert.deepEqual(lit(frameOps.up(corners, whole)), ['14,47']);
  assert.deepEqual(lit(frameOps.down(corners, whole)), ['1,0']);
});

const drawn = (cells) => frameOps.set(blank(), cells, true).slice(0, 7).map((line) => line.slice(0, 9));

test('an ellipse fills the box it is dragged over, or is its rim, from either corner', () => {
  const box = [{ row: 0, column: 0 }, { row: 6, column: 8 }];
  assert.deepEqual(drawn(ellipseCells(...box, true)), [
    '..#####..',
    '.#######.',
    '#########',
    '#########',
    '#########',
    '.#######.',
    '..#####..',
  ]);
  assert.deepEqual(drawn(ellipseCells(box[1], box[0], false)), [
    '..#####..',
    '.#.....#.',
    '#.......#',
    '#.......#',
    '#.......#',
    '.#.....#.',
    '..#####..',
  ]);
  // A box one row high is a line across it; one cell, the cell.
  assert.deepEqual(lit(frameOps.set(blank(), ellipseCells({ row: 3, column: 2 }, { row: 3, column: 5 }, false), true)),
                   ['3,2', '3,3', '3,4', '3,5']);
  assert.deepEqual(ellipseCells({ row: 9, column: 9 }, { row: 9, column: 9 }, true), [{ row: 9, column: 9 }]);
});

test('a mirrored stroke is drawn again across the middle column, the middle row, or both', () => {
  const cell = [{ row: 1, column: 2 }];
  const at = (mirror) => lit(frameOps.set(blank(), mirroredCells(cell, mirror), true));
  assert.deepEqual(at('none'), ['1,2']);
  assert.deepEqual(at('left-right'), ['1,2', '1,45']);
  assert.deepEqual(at('top-bottom'), ['1,2', '14,2']);
  assert.deepEqual(at('both'), ['1,2', '1,45', '14,2', '14,45']);
});

test('a pen of 2 widens to the right and down, a pen of 3 all round', () => {
  const cell = [{ row: 5, column: 5 }];
  assert.deepEqual(lit(frameOps.set(blank(), penCells(cell, 1), true)), ['5,5']);
  assert.deepEqual(lit(frameOps.set(blank(), penCells(cell, 2), true)), ['5,5', '5,6', '6,5', '6,6']);
  assert.equal(lit(frameOps.set(blank(), penCells(cell, 3), true)).length, 9);
  assert.ok(lit(frameOps.set(blank(), penCells(cell, 3), true)).includes('4,4'));
  // At the frame's edge, what falls outside is dropped.
  assert.deepEqual(lit(frameOps.set(blank(), penCells([{ row: 0, column: 0 }], 3), true)), ['0,0', '0,1', '1,0', '1,1']);
});
