// The selected item's form: its source, its repeat, and a control for
// every option of gtbmake's table that its kind takes, each named after
// the option. An option left empty takes the show's default, or gtbmake's.

// Which options an item of `kind` takes: the table says.
export function takes(option, kind) {
  return option.appliesTo.includes(kind);
}

let fieldCount = 0;

function field(form, labelText, control, help) {
  const id = control.id || `field-${++fieldCount}`;
  control.id = id;
  const label = document.createElement('label');
  label.htmlFor = id;
  label.textContent = labelText;
  form.append(label, control.wrapper || control);
  if (help) {
    const note = document.createElement('p');
    note.className = 'help';
    note.id = `${id}-help`;
    note.textContent = help.replace(/\n/g, ' ');
    control.setAttribute('aria-describedby', note.id);
    form.append(note);
  }
  return control;
}

function element(tag, properties) {
  return Object.assign(document.createElement(tag), properties);
}

// The bounds a number input takes, from the table's range.
function bounds(range) {
  if (!range)
    return {};
  return { min: range.min, max: Number(range.max) < 1e15 ? range.max : undefined };
}

function numberControl(option, value, inherited, set) {
  const input = element('input', { type: 'number', name: option.name, value, placeholder: inherited || 'auto' });
  const { min, max } = bounds(option.range);
  if (min !== undefined)
    input.min = min;
  if (max !== undefined)
    input.max = max;
  input.step = option.kind === 'whole' ? '1' : 'any';
  input.addEventListener('input', () => {
    if (input.value === '')
      set(undefined);
    else if (input.validity.valid)
      set(input.value);
  });
  return input;
}

// A slider of percentages, and "auto" beside it.
function thresholdControl(option, effective, inherited, set) {
  const wrapper = element('div', { className: 'threshold' });
  const automatic = effective === 'auto';
  const slider = element('input', { type: 'range', name: 'threshold', min: '0', max: '100', step: '1' });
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

function optionControl(option, item, context, changed) {
  const own = item.options[option.name];
  const inherited = context.defaults[option.name] ?? option.default;
  const effective = own ?? inherited;
  const set = (value) => {
    if (value === undefined)
      delete item.options[option.name];
    else
      item.options[option.name] = value;
    changed();
  };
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
    case 'text': {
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
    default:
      return numberControl(option, own ?? '', inherited, set);
  }
}

function sourceControl(form, item, changed) {
  switch (item.kind) {
    case 'text': {
      const area = element('textarea', { name: 'text', value: item.source, rows: 3 });
      area.addEventListener('input', () => {
        item.source = area.value;
        changed();
      });
      field(form, 'Text', area, 'A line break starts a new line.');
      break;
    }
    case 'pause': {
      const input = element('input', { type: 'number', name: 'pause', min: '0', step: '1', value: item.pause });
      input.addEventListener('input', () => {
        if (input.value !== '' && input.validity.valid) {
          item.pause = Number(input.value);
          changed();
        }
      });
      field(form, 'Pause (ms)', input, 'How long the display stays dark.');
      break;
    }
    case 'picture':
    case 'animation':
      field(form, 'Picture', element('output', { className: 'source', value: item.source }));
      break;
    default:
      break;
  }
}

// Fills `form` for `item`; `changed` is called after every change.
export function buildForm(form, item, context, changed) {
  form.replaceChildren();
  if (!item) {
    form.append(element('p', { className: 'hint', textContent: 'Select an item, or add one.' }));
    return;
  }
  sourceControl(form, item, changed);
  const repeat = element('input', { type: 'number', name: 'repeat', min: context.repeat.min, max: context.repeat.max,
                                    step: '1', value: item.repeat });
  repeat.addEventListener('input', () => {
    if (repeat.value !== '' && repeat.validity.valid) {
      item.repeat = Number(repeat.value);
      changed();
    }
  });
  field(form, 'Repeat', repeat, 'How many times the item plays in a row.');
  for (const option of context.options) {
    if (takes(option, item.kind))
      field(form, option.name[0].toUpperCase() + option.name.slice(1), optionControl(option, item, context, changed),
            option.help);
  }
}
