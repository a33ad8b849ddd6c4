// The preview: plays frames with their true delays (each wait at most a
// minute, as gtbview's), or steps through them, and says where it is. The
// canvas carries the shown frame's display file in hexadecimal
// (data-bytes) and its index (data-frame).
import { drawLeds } from './leds.js';
import { cappedDelay, seconds, timing, totalDelay } from './model.js';

export class Player {
  constructor(canvas, info, playButton, onFrame) {
    this.canvas = canvas;
    this.info = info;
    this.playButton = playButton;
    this.onFrame = onFrame;  // told the index of every frame shown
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
    this.go((this.index + by + this.frames.length) % this.frames.length);
  }

  go(index) {
    this.index = Math.max(0, Math.min(index, this.frames.length - 1));
    this.show();
    if (this.playing())
      this.schedule();
  }

  schedule() {
    clearTimeout(this.timer);
    const frame = this.current();
    if (!frame) {
      this.timer = null;
      return;
    }
    this.timer = setTimeout(() => this.advance(), cappedDelay(frame.delay));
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
    const capped = frame && Number(frame.delay) > timing.longestWait
      ? ` (shown for ${timing.longestWait / 1000} s)` : '';
    this.info.textContent = frame
      ? `Frame ${this.index + 1} of ${this.frames.length} · ${frame.delay} ms${capped} · ` +
        `${seconds(totalDelay(this.frames))} in all`
      : 'Nothing to show yet';
    this.playButton.textContent = this.playing() ? 'Pause' : 'Play';
    this.playButton.setAttribute('aria-pressed', String(this.playing()));
    if (this.onFrame)
      this.onFrame(frame ? this.index : -1);
  }
}
