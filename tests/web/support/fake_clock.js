"use strict";
// A fake clock for the Firefox pages, with the calls of Playwright's
// page.clock that the tests use: install (time flows on from a given moment),
// pauseAt (time stands still until runFor moves it) and runFor (time jumps
// ahead, firing the timers that fall due in order). It replaces Date,
// setTimeout and setInterval in the page before any of its scripts runs.

// Runs in the page, as an init script.
function installInPage(config) {
  const RealDate = Date;
  const realNow = () => RealDate.now();
  const realSetTimeout = window.setTimeout.bind(window);
  const realClearTimeout = window.clearTimeout.bind(window);
  let offset = config.time - realNow();
  let paused = config.pausedAt !== null;
  let pausedNow = config.pausedAt;
  const now = () => (paused ? pausedNow : realNow() + offset);

  const timers = new Map();
  let nextId = 1;
  let armed = null;
  const earliest = () => {
    let best = null;
    for (const timer of timers.values()) if (!best || timer.at < best.at || (timer.at === best.at && timer.id < best.id)) best = timer;
    return best;
  };
  const fire = (timer) => {
    if (timer.every) timer.at += timer.every;
    else timers.delete(timer.id);
    try {
      timer.callback(...timer.args);
    } catch (error) {
      window.reportError(error);
    }
  };
  // While time flows, one real timer waits for the earliest fake one.
  const arm = () => {
    if (armed !== null) realClearTimeout(armed);
    armed = null;
    const first = earliest();
    if (paused || !first) return;
    armed = realSetTimeout(() => {
      armed = null;
      for (let due = earliest(); due && due.at <= now(); due = earliest()) fire(due);
      arm();
    }, Math.max(0, first.at - now()));
  };
  const add = (callback, delay, args, repeat) => {
    if (typeof callback !== "function") return 0;
    const wait = Math.max(0, Number(delay) || 0);
    const id = nextId++;
    timers.set(id, { id, callback, args, at: now() + wait, every: repeat ? Math.max(1, wait) : 0 });
    arm();
    return id;
  };
  const clear = (id) => {
    timers.delete(id);
    arm();
  };
  window.setTimeout = (callback, delay, ...args) => add(callback, delay, args, false);
  window.setInterval = (callback, delay, ...args) => add(callback, delay, args, true);
  window.clearTimeout = clear;
  window.clearInterval = clear;

  class FakeDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) super(now());
      else super(...args);
    }
    static now() { return now(); }
  }
  window.Date = FakeDate;

  // Each timer runs in a task of its own, so the promises it starts settle
  // before the next one fires.
  Object.defineProperty(window, "__fakeClock", {
    value: {
      async runFor(ms) {
        const end = now() + ms;
        const stop = paused;
        paused = true;
        pausedNow = now();
        for (let due = earliest(); due && due.at <= end; due = earliest()) {
          pausedNow = due.at;
          fire(due);
          await new Promise((resolve) => realSetTimeout(resolve, 0));
        }
        pausedNow = end;
        if (!stop) {
          offset = end - realNow();
          paused = false;
        }
        arm();
      },
      pauseAt(ms) {
        return this.runFor(Math.max(0, ms - now())).then(() => { paused = true; pausedNow = ms; arm(); });
      },
    },
  });
}

// The page.clock of a Firefox page: before the first load the settings go
// into the init script; afterwards the calls go to the page's clock.
function fakeClock(page) {
  const config = { time: null, pausedAt: null };
  let registered = null;
  const loaded = () => page.url() !== "about:blank";
  const register = async () => {
    if (registered) await page.raw.removeScriptToEvaluateOnNewDocument(registered.identifier);
    registered = await page.raw.evaluateOnNewDocument(installInPage, { ...config });
  };
  return {
    async install({ time = Date.now() } = {}) {
      config.time = time;
      await register();
    },
    async pauseAt(ms) {
      if (loaded()) return page.evaluate((at) => window.__fakeClock.pauseAt(at), ms);
      config.pausedAt = ms;
      config.time = ms;
      return register();
    },
    runFor(ms) {
      return page.evaluate((span) => window.__fakeClock.runFor(span), ms);
    },
  };
}

module.exports = { fakeClock };
