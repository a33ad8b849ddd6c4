// The forms: the selected item's (its source, its repeat, and a control for
// every option of the table its kind takes) and the show's own (its output
// folder and the defaults every item takes). Each control is named after
// its option. What a field shows is what is kept: a value the table does
// not take is marked at its field with a sentence, and the item keeps its
// last good value until the field is right again.
import { checkCount, checkValue, isVideo, takes } from './model.js';

let fieldCount = 0;

function element(tag, properties) {
  return Object.assign(document.createElement(tag), properties);
}

function labelOf(name) {
  return name[0].toUpperCase() + name.slice(1);
}

// A label, the control, its help and the place for its error sentence.
function field(form, labelText, control, help) {
  const id = control.id || `field-${++fieldCount}`;
  control.id = id;
  const label = element('label', { htmlFor: id, textContent: labelText });
  form.append(label, control.wrapper || control);
  const described = [];
  if (help) {
    const note = element('p', { className: 'help', id: `${id}-help`, textContent: help });
    form.append(note);
    described.push(note.id);
  }
  const error = element('p', { className: 'field-error', id: `${id}-error` });
  form.append(error);
  control.errorElement = error;
  control.helpIds = described;
  control.setAttribute('aria-describedby', described.join(' '));
  if (control.recheck)
    control.recheck();
  return control;
}

// Marks `control` as holding a value that is not taken, or clears the mark.
function mark(control, check, context, key) {
  control.setAttribute('aria-invalid', String(!check.ok));
  control.errorElement.textContent = check.ok ? '' : check.sentence;
  control.setAttribute('aria-describedby',
                       [...control.helpIds, ...(check.ok ? [] : [control.errorElement.id])].join(' '));
  if (check.ok)
    context.invalid.delete(key);
  else
    context.invalid.set(key, { sentence: check.sentence, text: control.value });
  context.invalidChanged?.();
}

// A field of text checked as it is typed; `accept(text)` keeps a good one.
// A field left holding a value that is not taken shows it again, marked.
function checkedText(name, value, check, context, key, accept) {
  const kept = context.invalid.get(key);
  const input = element('input', { type: 'text', inputMode: 'decimal', name, value: kept ? kept.text : value,
                                   spellcheck: false });
  const take = () => {
    const result = check(input.value);
    mark(input, result, context, key);
    if (result.ok)
      accept(input.value);
  };
  input.addEventListener('input', take);
  input.addEventListener('change', take);
  input.recheck = () => mark(input, check(input.value), context, key);
  return input;
}

// A slider of percentages, and "auto" beside it.
function thresholdControl(option, effective, inherited, set) {
  const wrapper = element('div', { className: 'threshold' });
  const automatic = effective === 'auto';
  const slider = element('input', { type: 'range', name: 'threshold', min: option.range.min, max: option.range.max,
                                    step: '1' });
  slider.value = automatic ? '50' : effective.replace('%', '');
  const shown = element('output', { value: automatic ? 'auto' : `${slider.value} %` });
  const autoLabel = element('label');
  const autoBox = element('input', { type: 'checkbox', name: 'threshold-auto', checked: automatic });
  autoLabel.append(autoBox, ' auto');
  slider.addEventListener('input', () => {
    autoBox.checked = false;
    shown.value = `${slider.value} %`;
    set(slider.value);
  });
  autoBox.addEventListener('change', () => {
    shown.value = autoBox.checked ? 'auto' : `${slider.value} %`;
    set(autoBox.checked ? (inherited === 'auto' ? undefined : 'auto') : slider.value);
  });
  wrapper.append(slider, shown, autoLabel);
  slider.wrapper = wrapper;
  return slider;
}

function choiceControl(name, choices, effective, set) {
  const select = element('select', { name });
  for (const [value, text, disabled] of choices)
    select.append(element('option', { value, textContent: text, disabled: Boolean(disabled) }));
  select.value = effective;
  select.addEventListener('change', () => set(select.value === '' ? undefined : select.value));
  return select;
}

function fontControl(option, item, context, effective, set) {
  const fonts = context.fonts.map((font) => [font.name,
    `${font.name} (${font.width} × ${font.height})${font.installed ? '' : ' – not installed'}`, !font.installed]);
  const ownFonts = context.fontFiles.map((file) => [file, file.slice(file.lastIndexOf('/') + 1)]);
  const select = choiceControl(option.name, [['', 'the tallest that fits'], ...fonts, ...ownFonts], effective, set);
  const wrapper = element('div', { className: 'font-choice' });
  const add = element('button', { type: 'button', textContent: 'Add a font file' });
  add.addEventListener('click', () => context.addFont(item));
  wrapper.append(select, add);
  select.wrapper = wrapper;
  return select;
}

// The control for one option of `item` (null: of the show's defaults);
// `inherited` is what it takes when left empty. A change goes to the page
// through context.setOption.
function optionControl(option, item, context, inherited) {
  const own = (item ? item.options : context.defaults)[option.name];
  const key = item ? String(item.id) : 'defaults';
  const effective = own ?? inherited;
  const set = (value) => context.setOption(item, option.name, value === '' ? undefined : value);
  switch (option.kind) {
    case 'switch': {
      const box = element('input', { type: 'checkbox', name: option.name, checked: effective === 'true' });
      box.addEventListener('change', () => set(box.checked === (inherited === 'true') ? undefined : String(box.checked)));
      return box;
    }
    case 'choice':
      return choiceControl(option.name, option.choices.map((choice) => [choice, choice]), effective, set);
    case 'number-or-word':
      return thresholdControl(option, effective, inherited, set);
    case 'text':
      if (option.name === 'font')
        return fontControl(option, item, context, effective, set);
    // fall through: a text of a given form, checked as typed
    default: {
      const input = checkedText(option.name, own ?? '', (text) => checkValue(option, text, labelOf(option.name)),
                                context, `${key}:${option.name}`, set);
      input.placeholder = inherited || 'auto';
      return input;
    }
  }
}

// A drawing frame's delay in the timeline: empty while the drawing takes
// its delay from the options, checked as typed as the delay option is.
export function frameDelayField(item, frame, context, set) {
  const option = context.options.find((each) => each.name === 'delay');
  const key = `${item.id}:frame-delay:${frame}`;
  const label = `Frame ${frame + 1}'s delay`;
  const input = element('input', { type: 'text', inputMode: 'numeric', name: 'frame-delay', spellcheck: false,
                                   value: item.delays ? String(item.delays[frame]) : '' });
  input.placeholder = `${context.delayOf(item)} ms`;
  input.setAttribute('aria-label', `${label}, in milliseconds`);
  input.errorElement = element('span', { className: 'field-error', id: `frame-delay-error-${item.id}-${frame}` });
  input.helpIds = [];
  input.addEventListener('input', () => {
    const check = checkValue(option, input.value, label);
    mark(input, check, context, key);
    if (check.ok)
      set(input.value);
  });
  const wrapper = element('span', {});
  wrapper.append(input, input.errorElement);
  return wrapper;
}

// Options of the item's own kind first, then those every item takes; the
// part of a clip and its rate only for a video.
function forItem(options, item) {
  const fitting = options.filter((option) => takes(option, item.kind) && (!option.videoOnly || isVideo(item.source)));
  return [...fitting.filter((option) => option.appliesTo.length <= 2),
          ...fitting.filter((option) => option.appliesTo.length > 2)];
}

function sourceControl(form, item, context) {
  const key = String(item.id);
  switch (item.kind) {
    case 'text': {
      const area = element('textarea', { name: 'text', value: item.source, rows: 3 });
      area.addEventListener('input', () => context.setField(item, 'source', area.value));
      field(form, 'Text', area, 'A line break starts a new line.');
      return area;
    }
    case 'pause': {
      const input = checkedText('pause', String(item.pause),
                                (text) => checkCount(text, context.pauseRange, 'Pause', 'milliseconds'), context,
                                `${key}:pause`, (text) => context.setField(item, 'pause', Number(text)));
      field(form, 'Pause (ms)', input, 'How long the display stays dark.');
      return input;
    }
    case 'picture':
    case 'animation': {
      const wrapper = element('div', { className: 'picture-choice' });
      const shown = element('output', { className: 'source', value: item.source });
      const replace = element('button', { type: 'button', textContent: 'Replace picture' });
      replace.addEventListener('click', () => context.replacePicture(item));
      wrapper.append(shown, replace);
      shown.wrapper = wrapper;
      field(form, 'Picture', shown);
      return replace;
    }
    case 'gallery': {
      const shown = element('output', { className: 'source', value: item.source });
      field(form, 'Gallery entry', shown, 'Edit as drawing (beside the board) makes it a drawing of your own.');
      return null;
    }
    default:
      return null;
  }
}

// The groups of an item's options, in the order the form shows them; an
// option of none goes with the item's own.
const kGroups = [
  ['The item', []],
  ['Its look', ['threshold', 'dither', 'ink', 'fit', 'gravity', 'trim', 'sample', 'keep-margin', 'inverse', 'font',
                'lines']],
  ['Its timing', ['delay', 'fps', 'start', 'duration', 'speed', 'step', 'hold']],
  ['Its effect', ['effect', 'blink', 'blinks', 'marquee', 'marquee-delay']],
];

function groupOf(name) {
  const found = kGroups.findIndex(([, names]) => names.includes(name));
  return found < 0 ? 0 : found;
}

// Fills `form` for `item`; every change goes through the context's
// actions. The threshold's slider goes beside the board, in
// `context.thresholdSlot`. Returns the first control, where focus goes
// for a new item.
export function buildItemForm(form, item, context) {
  form.replaceChildren();
  context.thresholdSlot?.replaceChildren();
  if (context.thresholdSlot)
    context.thresholdSlot.hidden = true;
  if (!item) {
    form.append(element('p', { className: 'hint', textContent: 'Select an item, or add one.' }));
    return null;
  }
  const groups = kGroups.map(([legend]) => {
    const fieldset = element('fieldset', { className: 'option-group' });
    fieldset.append(element('legend', { textContent: legend }));
    const grid = element('div', { className: 'option-fields' });
    fieldset.append(grid);
    return { fieldset, grid };
  });
  form.append(...groups.map((group) => group.fieldset));
  const itemForm = form;
  form = groups[0].grid;
  const first = sourceControl(form, item, context);
  const key = String(item.id);
  const repeat = checkedText('repeat', String(item.repeat),
                             (text) => checkCount(text, context.repeat, 'Repeat'), context, `${key}:repeat`,
                             (text) => context.setField(item, 'repeat', Number(text)));
  field(form, 'Repeat', repeat, 'How many times the item plays in a row.');
  for (const option of forItem(context.options, item)) {
    const inherited = context.defaults[option.name] ?? option.default;
    const control = optionControl(option, item, context, inherited);
    const slot = option.name === 'threshold' && context.thresholdSlot ? context.thresholdSlot
      : groups[groupOf(option.name)].grid;
    slot.hidden = false;
    field(slot, labelOf(option.name), control, option.pageHelp);
  }
  for (const group of groups)
    group.fieldset.hidden = group.grid.childElementCount === 0;
  itemForm.dataset.kind = item.kind;
  return first ?? repeat;
}

// The show's own settings: where Build writes, and the defaults.
export function buildShowForm(form, context) {
  form.replaceChildren();
  const output = element('input', { type: 'text', name: 'output', value: context.output,
                                    placeholder: context.defaultFolder, spellcheck: false });
  output.addEventListener('input', () => {
    const folder = output.value.replace(/\/+$/, '');
    const check = !/^$|^[A-Za-z0-9 _-][A-Za-z0-9 ._-]*(\/[A-Za-z0-9 _-][A-Za-z0-9 ._-]*)*$/.test(output.value)
      ? { ok: false, sentence: 'Output takes a folder inside the show\'s own, as "window" or "built/window".' }
      : folder === context.picturesFolder || folder.startsWith(`${context.picturesFolder}/`)
        ? { ok: false, sentence: `Output takes a folder of its own, not ${context.picturesFolder}, which holds the ` +
                                 'show\'s pictures.' }
        : { ok: true };
    mark(output, check, context, 'show:output');
    if (!check.ok)
      return;
    context.setOutput(output.value);
    // Whether Build could make the folder, the studio says: its parent
    // must be there. An answer for what is no longer typed is dropped.
    const typed = output.value;
    context.checkOutput?.(typed).then((answer) => {
      if (output.value === typed && !answer.ok)
        mark(output, { ok: false, sentence: answer.sentence }, context, 'show:output');
    }, () => {});
  });
  field(form, 'Output', output, 'The folder Build writes the display files to, beside the show file.');
  for (const option of context.options) {
    if (option.appliesTo.length === 0 || option.videoOnly)
      continue;
    field(form, labelOf(option.name),
          optionControl(option, null, context, option.default), option.pageHelp);
  }
}
