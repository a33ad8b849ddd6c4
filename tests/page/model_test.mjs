// The studio page's own rules, run under node: the checks a field makes
// from the option table the studio serves, the times it shows, the list's
// edits and the history Undo and Redo walk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

// The page's modules are plain .js files that a browser takes as modules;
// node takes them so from a data address, whatever its version.
const source = readFileSync(new URL('../../src/studio/page/model.js', import.meta.url), 'utf8');
const {
  History, cappedDelay, checkCount, checkValue, fullestFrame, itemAtFrame, itemTime, moved, pathEnd, seconds, takes,
} = await import(`data:text/javascript,${encodeURIComponent(source)}`);

// Options as /api/options serves them.
const delay = {
  name: 'delay', kind: 'whole', appliesTo: ['picture', 'animation', 'text', 'drawing'], choices: [],
  range: { whole: true, min: '0', max: '9223372036854775807', step: 1 },
  expected: 'whole milliseconds, 0 to 9223372036854775807',
};
const speed = {
  name: 'speed', kind: 'number', appliesTo: ['text'], choices: [],
  range: { whole: false, min: '0.1', max: '1000', step: 'any' }, expected: '0.1 to 1000 pixels a second',
};
const threshold = {
  name: 'threshold', kind: 'number-or-word', appliesTo: ['picture', 'animation'], choices: ['auto'],
  range: { whole: false, min: '0', max: '100', step: 'any' }, expected: 'auto or 0 to 100',
};
const fit = { name: 'fit', kind: 'choice', appliesTo: ['picture', 'animation'], choices: ['contain', 'cover'],
              expected: 'contain or cover' };

test('a whole number is taken within its range, exactly, and in no other form', () => {
  for (const good of ['0', '500', '+7', '9223372036854775807', ''])
    assert.equal(checkValue(delay, good).ok, true, good);
  for (const bad of ['1.5', '-3', '9223372036854775808', 'abc', '5ms', ' 5', '1e3', '0x10', '.'])
    assert.deepEqual(checkValue(delay, bad, 'Delay'),
                     { ok: false, sentence: 'Delay takes whole milliseconds, 0 to 9223372036854775807.' }, bad);
});

test('a number may have a point, and holds the ends of its range', () => {
  for (const good of ['0.1', '1000', '1000.0', '2.5', '.5', '5.'])
    assert.equal(checkValue(speed, good).ok, true, good);
  for (const bad of ['0.0999', '0', '1000.01', '-1', '1e2', 'inf', '2..5', ','])
    assert.equal(checkValue(speed, bad).ok, false, bad);
});

test('a number or a word takes its words, and a percentage', () => {
  for (const good of ['auto', '0', '100', '37.5', '60%'])
    assert.equal(checkValue(threshold, good).ok, true, good);
  for (const bad of ['Auto', '101', '%', '-5', 'fifty'])
    assert.equal(checkValue(threshold, bad).ok, false, bad);
  assert.equal(checkValue(fit, 'cover').ok, true);
  assert.equal(checkValue(fit, 'fill').ok, false);
});

test('a text of a given form is checked against its pattern', () => {
  const blink = { name: 'blink', kind: 'text', appliesTo: ['text'], choices: [],
                  pattern: '^[0-9]*[1-9][0-9]*,[0-9]*[1-9][0-9]*$',
                  expected: 'two whole numbers of milliseconds above 0, as 500,500' };
  for (const good of ['500,500', '1,20000', '010,3'])
    assert.equal(checkValue(blink, good).ok, true, good);
  for (const bad of ['500', '0,500', '500,0', '5 00,5', '500,500,5', ',5'])
    assert.deepEqual(checkValue(blink, bad, 'Blink'),
                     { ok: false, sentence: 'Blink takes two whole numbers of milliseconds above 0, as 500,500.' }, bad);
});

test('counts hold their ends and say their unit', () => {
  const repeat = { min: '1', max: '10000' };
  assert.equal(checkCount('1', repeat, 'Repeat').ok, true);
  assert.equal(checkCount('10000', repeat, 'Repeat').ok, true);
  assert.deepEqual(checkCount('0', repeat, 'Repeat'), { ok: false, sentence: 'Repeat takes a whole number, 1 to 10000.' });
  assert.equal(checkCount('10001', repeat, 'Repeat').ok, false);
  assert.deepEqual(checkCount('-1', { min: '0', max: '9' }, 'Pause', 'milliseconds'),
                   { ok: false, sentence: 'Pause takes whole milliseconds, 0 to 9.' });
});

test('which items take an option is the table\'s', () => {
  assert.equal(takes(fit, 'picture'), true);
  assert.equal(takes(fit, 'text'), false);
  assert.equal(takes(delay, 'pause'), false);
});

test('times read as what the item plays in all, then once', () => {
  assert.equal(seconds(2440), '2.4 s');
  assert.equal(seconds(50), '0.1 s');
  assert.equal(itemTime(2400, 3), '7.2 s (2.4 s × 3)');
  assert.equal(itemTime(2400, 1), '2.4 s');
});

test('a wait is at most a minute, as gtbview waits', () => {
  assert.equal(cappedDelay(40), 40);
  assert.equal(cappedDelay(60000), 60000);
  assert.equal(cappedDelay(2 ** 31), 60000);
  assert.equal(cappedDelay('18446744073709551615'), 60000);
});

test('the list shows the end of a path, and a scroll by its fullest frame', () => {
  assert.equal(pathEnd('w-pictures/logo.png'), 'w-pictures/logo.png');
  assert.equal(pathEnd('show-pictures/a-very-long-name-of-a-picture.png', 20), '…me-of-a-picture.png');
  const dark = { rows: ['000', '000'] }, some = { rows: ['010', '000'] }, most = { rows: ['011', '100'] };
  assert.equal(fullestFrame([dark, some, most, some]), most);
  assert.equal(fullestFrame([]), null);
});

test('a frame of the whole show belongs to the item that starts it', () => {
  const summaries = [{ first: 0, files: 3 }, { first: 2, files: 0 }, { first: 3, files: 2, error: '' },
                     { first: 5, files: 0, error: 'broken' }, { first: 5, files: 4 }];
  assert.deepEqual([0, 1, 2, 3, 4, 5, 8, 9].map((frame) => itemAtFrame(summaries, frame)), [0, 0, 0, 2, 2, 4, 4, -1]);
});

test('moving an item keeps every other in order', () => {
  assert.deepEqual(moved(['a', 'b', 'c', 'd'], 3, 1), ['a', 'd', 'b', 'c']);
  assert.deepEqual(moved(['a', 'b', 'c'], 0, 2), ['b', 'c', 'a']);
  assert.deepEqual(moved(['a', 'b'], 0, 5), ['a', 'b']);
});

test('undo and redo walk the edits, a run of edits to one field being one', () => {
  const history = new History();
  history.record('empty', null);
  history.record('one item', 'item:delay');
  history.record('one item, typed on', 'item:delay');
  history.record('two items', null);
  assert.equal(history.undo('three items'), 'two items');
  assert.equal(history.undo('two items'), 'one item');
  assert.equal(history.redo('one item'), 'two items');
  assert.equal(history.undo('two items'), 'one item');
  assert.equal(history.undo('one item'), 'empty');
  assert.equal(history.undo('empty'), null);
  history.record('edited after undo', null);
  assert.equal(history.redo('x'), null, 'an edit drops what was undone');
});
