// The gallery's picker: every entry as a live thumbnail on the board's
// LEDs, found by its name or a tag; choosing one hands its name on.
import { get } from './api.js';
import { drawLeds } from './leds.js';

export class GalleryPicker {
  // `dialog` holds the search field and the entries' list; `choose(name)`
  // is called with the entry chosen.
  constructor(dialog, choose) {
    this.dialog = dialog;
    this.choose = choose;
    this.entries = null;
    this.timer = 0;
    this.search = dialog.querySelector('#gallery-search');
    this.list = dialog.querySelector('#gallery-entries');
    this.search.addEventListener('input', () => this.filter());
    dialog.querySelector('#gallery-close').addEventListener('click', () => dialog.close());
    dialog.addEventListener('close', () => {
      clearInterval(this.timer);
      this.timer = 0;
    });
  }

  async open() {
    if (!this.entries) {
      this.entries = (await get('/api/gallery')).entries;
      this.list.replaceChildren(...this.entries.map((entry) => this.entryButton(entry)));
    }
    this.search.value = '';
    this.filter();
    this.dialog.showModal();
    this.search.focus();
    const started = performance.now();
    this.timer = setInterval(() => this.animate(performance.now() - started), 40);
  }

  entryButton(entry) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.gallery = entry.name;
    button.title = `${entry.name}: ${entry.tags.join(', ')}`;
    const thumbnail = document.createElement('canvas');
    thumbnail.width = 96;
    thumbnail.height = 32;
    thumbnail.setAttribute('aria-hidden', 'true');
    const name = document.createElement('span');
    name.textContent = entry.name;
    button.append(thumbnail, name);
    button.addEventListener('click', () => {
      this.dialog.close();
      this.choose(entry.name);
    });
    entry.shown = 0;
    entry.total = entry.frames.reduce((sum, frame) => sum + frame.delay, 0);
    drawLeds(thumbnail, entry.frames[0].rows);
    return button;
  }

  // Entries whose name or a tag holds every word typed.
  filter() {
    const words = this.search.value.toLowerCase().split(/\s+/).filter((word) => word !== '');
    for (const entry of this.entries) {
      const button = this.list.querySelector(`[data-gallery="${entry.name}"]`);
      button.hidden = !words.every((word) => entry.name.includes(word) || entry.tags.some((tag) => tag.includes(word)));
    }
  }

  // Each animation's frame at `elapsed` milliseconds, drawn when it changes.
  animate(elapsed) {
    for (const entry of this.entries) {
      if (entry.frames.length < 2)
        continue;
      let at = elapsed % entry.total, frame = 0;
      while (at >= entry.frames[frame].delay) {
        at -= entry.frames[frame].delay;
        ++frame;
      }
      if (frame === entry.shown)
        continue;
      entry.shown = frame;
      const canvas = this.list.querySelector(`[data-gallery="${entry.name}"] canvas`);
      drawLeds(canvas, entry.frames[frame].rows);
    }
  }
}
