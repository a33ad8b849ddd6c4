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
  History, cappedDelay, checkCount, checkValue, fullestFrame, itemAtFrame, itemTime, listedBytes, moved, pathEnd,
  seconds, setTiming, takes, timing,
} = await import(`data:text/javascript,${encodeURIComponent(source)}`);

// The option table as /api/options serves it, printed from the C++ table
// by the build (OPTION_TABLE names the file), and its timing.
const served = JSON.parse(readFileSync(process.env.OPTION_TABLE, 'utf8'));
const option = (name) => served.options.find((each) => each.name === name);
const [delay, speed, threshold, fit, blink] = ['delay', 'speed', 'threshold', 'fit', 'blink'].map(option);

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
  assert.deepEqual(checkValue(fit, 'fill', 'Fit'), { ok: false, sentence: 'Fit takes contain, cover, stretch or none.' });
});

test('a text of a given form is checked against its pattern', () => {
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
  assert.equal(takes(speed, 'text'), true);
  assert.equal(takes(speed, 'picture'), true);  // an effect on a picture moves at its speed too
  assert.equal(takes(speed, 'gallery'), true);
  assert.equal(option('fps').videoOnly, true);
});

test('times read as what the item plays in all, then once', () => {
  assert.equal(seconds(2440), '2.4 s');
  assert.equal(seconds(50), '0.1 s');
  assert.equal(itemTime(2400, 3), '7.2 s (2.4 s × 3)');
  assert.equal(itemTime(2400, 1), '2.4 s');
});

test('a wait is at most what the studio serves, a minute, as gtbview waits', () => {
  setTiming(served.timing);
  assert.equal(timing.longestWait, 60000);
  assert.equal(timing.stillDelay, 1000);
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
  assert.equal(history.canUndo(), false);
  assert.equal(history.canRedo(), true);
  history.record('edited after undo', null);
  assert.equal(history.canRedo(), false);
  assert.equal(history.redo('x'), null, 'an edit drops what was undone');
});

test('the bytes view lists a display file as xbm2gtb does, the delay last', () => {
  const hex = '00'.repeat(34) + '70' + '00'.repeat(61) + 'f401000000000000';
  const lines = listedBytes(hex).split('\n');
  assert.equal(lines.length, 13);
  assert.equal(lines[0], '0x00, '.repeat(8));
  assert.equal(lines[4], '0x00, 0x00, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, ');
  assert.equal(lines[12], '0xf4, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00');
  assert.equal(listedBytes(''), '');
});
