// The page's own rules, apart from the page: checking a field against the
// option table the studio serves, the times an item and a show take, the
// list's edits, and the history of edits that Undo and Redo walk. Plain
// functions of plain values, which the tests run under node.

// The rules of timing, as the studio serves them from gtbmake's own: how
// long a still shows, and, as gtbview, the longest the preview waits on
// one frame (a browser would fire a longer timer at once).
export const timing = { stillDelay: 1000, longestWait: 60000, mostFrames: 10000 };

export function setTiming(served) {
  Object.assign(timing, served);
}

export function cappedDelay(delay) {
  return Math.min(Number(delay), timing.longestWait);
}

export function seconds(milliseconds) {
  return `${(Math.round(Number(milliseconds) / 100) / 10).toFixed(1)} s`;
}

// "7.2 s (2.4 s × 3)" for an item that plays three times, "2.4 s" for one
// that plays once.
export function itemTime(milliseconds, repeat) {
  const once = seconds(milliseconds);
  return repeat > 1 ? `${seconds(Number(milliseconds) * repeat)} (${once} × ${repeat})` : once;
}

export function totalDelay(frames) {
  return frames.reduce((sum, frame) => sum + Number(frame.delay), 0);
}

// Which options an item of `kind` takes: the table says.
export function takes(option, kind) {
  return option.appliesTo.includes(kind);
}

// Whether a picture item's file is a video clip, by its name.
export function isVideo(source) {
  return /\.(mp4|m4v|mov|mkv|webm|avi)$/i.test(source ?? '');
}

const kWhole = /^\+?[0-9]+$/;
const kDecimal = /^([0-9]+\.?[0-9]*|\.[0-9]+)$/;

function wholeWithin(text, range) {
  if (!kWhole.test(text))
    return false;
  const value = BigInt(text.replace('+', ''));
  return value >= BigInt(range.min) && value <= BigInt(range.max);
}

function decimalWithin(text, range) {
  if (!kDecimal.test(text))
    return false;
  const value = Number(text);
  return Number.isFinite(value) && value >= Number(range.min) && value <= Number(range.max);
}

// Whether `text` is a value `option` takes, as the studio will check it:
// {ok, sentence}. An empty field leaves the option to the show's default.
export function checkValue(option, text, label = option.name) {
  const refused = { ok: false, sentence: `${label} takes ${option.expected}.` };
  if (text === '')
    return { ok: true };
  switch (option.kind) {
    case 'whole':
      return wholeWithin(text, option.range) ? { ok: true } : refused;
    case 'number':
      return decimalWithin(text, option.range) ? { ok: true } : refused;
    case 'number-or-word': {
      const number = text.endsWith('%') ? text.slice(0, -1) : text;
      return option.choices.includes(text) || decimalWithin(number, option.range) ? { ok: true } : refused;
    }
    case 'choice':
    case 'switch':
      return option.choices.length === 0 || option.choices.includes(text) ? { ok: true } : refused;
    default:
      return !option.pattern || new RegExp(option.pattern).test(text) ? { ok: true } : refused;
  }
}

// A whole count within {min, max}, as repeat and a pause take.
export function checkCount(text, range, label, unit = '') {
  const stated = unit ? `whole ${unit}, ${range.min} to ${range.max}` : `a whole number, ${range.min} to ${range.max}`;
  return wholeWithin(text, range) ? { ok: true } : { ok: false, sentence: `${label} takes ${stated}.` };
}

// The end of a path, which says most: "…-pictures/my-logo.png".
export function pathEnd(path, longest = 28) {
  return path.length <= longest ? path : `…${path.slice(path.length - longest + 1)}`;
}

// A display file's bytes (hexadecimal) as xbm2gtb lists them: "0x00, "
// eight a line, the last without its comma; here all 104, the delay's
// eight, least significant first, on the last line.
export function listedBytes(hex) {
  const bytes = hex.match(/../g) ?? [];
  const lines = [];
  for (let at = 0; at < bytes.length; at += 8)
    lines.push(bytes.slice(at, at + 8).map((byte) => `0x${byte}`).join(', '));
  return lines.join(', \n');
}

// The frame that shows most of an item, for its thumbnail: a scroll's
// first frame is dark, its fullest one shows its text.
export function fullestFrame(frames) {
  let best = null;
  let bestCount = -1;
  for (const frame of frames) {
    let count = 0;
    for (const row of frame.rows)
      for (const pixel of row)
        count += pixel === '1' ? 1 : 0;
    if (count > bestCount) {
      best = frame;
      bestCount = count;
    }
  }
  return best;
}

// The item a frame of the whole show belongs to, from the items' first
// frames and counts (an item whose frames merged into the one before
// starts none and shares that one); -1 for none.
export function itemAtFrame(summaries, frame) {
  let found = -1;
  summaries.forEach((summary, i) => {
    const end = summary.first + Math.max(summary.files, 1);
    if (!summary.error && frame >= summary.first && frame < end && (found < 0 || summary.files > 0))
      found = i;
  });
  return found;
}

export function moved(list, from, to) {
  if (to < 0 || to >= list.length || from === to)
    return list;
  const copy = [...list];
  const [item] = copy.splice(from, 1);
  copy.splice(to, 0, item);
  return copy;
}

// Snapshots of the show's content for Undo and Redo. A run of edits to one
// field is one step.
export class History {
  constructor(limit = 200) {
    this.limit = limit;
    this.done = [];
    this.undone = [];
    this.lastKey = null;
  }

  // Before an edit: keeps `snapshot` unless the edit goes on from the last
  // one with the same `key`.
  record(snapshot, key = null) {
    if (key !== null && key === this.lastKey)
      return;
    this.done.push(snapshot);
    if (this.done.length > this.limit)
      this.done.shift();
    this.undone = [];
    this.lastKey = key;
  }

  undo(current) {
    return this.step(this.done, this.undone, current);
  }

  redo(current) {
    return this.step(this.undone, this.done, current);
  }

  step(from, to, current) {
    this.lastKey = null;
    if (from.length === 0)
      return null;
    to.push(current);
    return from.pop();
  }

  canUndo() {
    return this.done.length > 0;
  }

  canRedo() {
    return this.undone.length > 0;
  }
}
