// The preview: plays frames with their true delays, or steps through them,
// and says where it is. The canvas carries the shown frame's display file
// in hexadecimal (data-bytes) and its index (data-frame).
import { drawLeds } from './leds.js';

export function seconds(milliseconds) {
  return `${(Math.round(milliseconds / 100) / 10).toFixed(1)} s`;
}

export class Player {
  constructor(canvas, info, playButton) {
    this.canvas = canvas;
    this.info = info;
    this.playButton = playButton;
    this.frames = [];
    this.index = 0;
    this.loop = true;
    this.timer = null;
    this.show();
  }

  // New frames, as after a change: the place is kept where it still is one.
  setFrames(frames) {
    this.frames = frames;
    if (this.index >= frames.length)
      this.index = 0;
    this.show();
    if (this.playing())
      this.schedule();
  }

  current() {
    return this.frames[this.index];
  }

  playing() {
    return this.timer !== null;
  }

  toggle() {
    if (this.playing()) {
      this.pause();
    } else {
      if (!this.loop && this.index === this.frames.length - 1)
        this.index = 0;
      this.schedule();
      this.show();
    }
  }

  pause() {
    clearTimeout(this.timer);
    this.timer = null;
    this.show();
  }

  step(by) {
    if (this.frames.length === 0)
      return;
    this.pause();
    this.index = (this.index + by + this.frames.length) % this.frames.length;
    this.show();
  }

  schedule() {
    clearTimeout(this.timer);
    const frame = this.current();
    if (!frame) {
      this.timer = null;
      return;
    }
    this.timer = setTimeout(() => this.advance(), frame.delay);
  }

  advance() {
    if (this.index + 1 < this.frames.length) {
      ++this.index;
    } else if (this.loop) {
      this.index = 0;
    } else {
      this.timer = null;
      this.show();
      return;
    }
    this.show();
    this.schedule();
  }

  show() {
    const frame = this.current();
    drawLeds(this.canvas, frame ? frame.rows : null);
    this.canvas.dataset.bytes = frame ? frame.bytes : '';
    this.canvas.dataset.frame = String(this.index);
    const total = this.frames.reduce((sum, each) => sum + each.delay, 0);
    this.info.textContent = frame
      ? `Frame ${this.index + 1} of ${this.frames.length} · ${frame.delay} ms · ${seconds(total)} in all`
      : 'Nothing to show yet';
    this.playButton.textContent = this.playing() ? 'Pause' : 'Play';
    this.playButton.setAttribute('aria-pressed', String(this.playing()));
  }
}
