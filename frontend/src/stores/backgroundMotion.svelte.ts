// Whether the background may move: not while the window is hidden or unfocused, not a minute after
// the last input, never when the system asks for reduced motion. A still page schedules nothing,
// so its web process sleeps.

export const idleAfterMs = 60_000;

const inputEvents = ['pointerdown', 'pointermove', 'keydown', 'wheel', 'touchstart'] as const;

export interface MotionInputs {
  hidden: boolean;
  focused: boolean;
  idle: boolean;
  reducedMotion: boolean;
}

export function mayMove(inputs: MotionInputs): boolean {
  return !inputs.hidden && inputs.focused && !inputs.idle && !inputs.reducedMotion;
}

export class BackgroundMotion {
  hidden = $state(false);
  focused = $state(true);
  idle = $state(false);
  reducedMotion = $state(false);
  readonly moving = $derived(mayMove(this));

  private lastInput = 0;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly now: () => number;

  constructor(now: () => number = () => performance.now()) {
    this.now = now;
  }

  // Listens to the window until the returned function is called.
  watch(win: Window = window): () => void {
    const doc = win.document;
    const query = win.matchMedia?.('(prefers-reduced-motion: reduce)');
    const onVisibility = () => this.setHidden(doc.visibilityState === 'hidden');
    const onFocus = () => this.setFocused(true);
    const onBlur = () => this.setFocused(false);
    const onInput = () => this.input();
    const onQuery = () => (this.reducedMotion = query?.matches ?? false);
    this.hidden = doc.visibilityState === 'hidden';
    this.focused = doc.hasFocus();
    onQuery();
    this.input();
    doc.addEventListener('visibilitychange', onVisibility);
    win.addEventListener('focus', onFocus);
    win.addEventListener('blur', onBlur);
    for (const name of inputEvents) win.addEventListener(name, onInput, { passive: true, capture: true });
    query?.addEventListener('change', onQuery);
    return () => {
      this.stopIdleTimer();
      doc.removeEventListener('visibilitychange', onVisibility);
      win.removeEventListener('focus', onFocus);
      win.removeEventListener('blur', onBlur);
      for (const name of inputEvents) win.removeEventListener(name, onInput, { capture: true });
      query?.removeEventListener('change', onQuery);
    };
  }

  input(): void {
    this.lastInput = this.now();
    if (this.idle) this.idle = false;
    this.armIdleTimer();
  }

  setHidden(hidden: boolean): void {
    this.hidden = hidden;
    this.armIdleTimer();
  }

  setFocused(focused: boolean): void {
    this.focused = focused;
    // Coming back is an input of its own: the page should not wake up idle.
    if (focused) this.input();
    else this.armIdleTimer();
  }

  // Called by the timer; public so that tests can drive it without waiting a minute.
  checkIdle(): void {
    this.idleTimer = undefined;
    const quiet = this.now() - this.lastInput;
    if (quiet >= idleAfterMs) this.idle = true;
    else this.armIdleTimer(idleAfterMs - quiet);
  }

  // One timer at most, and none while nothing could move anyway.
  private armIdleTimer(delay = idleAfterMs - (this.now() - this.lastInput)): void {
    if (this.hidden || !this.focused || this.idle) {
      this.stopIdleTimer();
      return;
    }
    if (this.idleTimer !== undefined) return;
    this.idleTimer = setTimeout(() => this.checkIdle(), Math.max(0, delay));
  }

  private stopIdleTimer(): void {
    if (this.idleTimer === undefined) return;
    clearTimeout(this.idleTimer);
    this.idleTimer = undefined;
  }
}

export const backgroundMotion = new BackgroundMotion();
