"use strict";
// Debian's Firefox ESR, driven by puppeteer-core over WebDriver BiDi, behind
// the part of Playwright's interface that the page tests use (contexts with
// routes and init scripts, pages, locators, a clock), so that one test runs
// unchanged in both engines. Playwright cannot drive Debian's Firefox: its own
// Firefox is a patched build.
const puppeteer = require("puppeteer-core");
const { fakeClock } = require("./fake_clock");

const firefoxPath = "/usr/bin/firefox-esr";

// Preferences that the tests need, and those that keep a headless Firefox
// from reaching out on its own (only the loopback address is ever used).
const quietPrefs = {
  "app.update.enabled": false,
  "browser.safebrowsing.malware.enabled": false,
  "browser.safebrowsing.phishing.enabled": false,
  "datareporting.policy.dataSubmissionEnabled": false,
  "network.captive-portal-service.enabled": false,
  "network.connectivity-service.enabled": false,
  "network.dns.disablePrefetch": true,
  "network.http.speculative-parallel-limit": 0,
};

// Forced colours, reduced motion and disabled scripts are preferences for the whole browser in
// Firefox (media emulation is Chromium-only), so they are chosen at launch.
async function launchFirefox({ forcedColors = false, reducedMotion = false, scripts = true } = {}) {
  const prefs = { ...quietPrefs };
  if (!scripts) prefs["javascript.enabled"] = false;
  if (forcedColors) prefs["browser.display.document_color_use"] = 2;
  if (reducedMotion) prefs["ui.prefersReducedMotion"] = 1;
  const browser = await puppeteer.launch({
    browser: "firefox",
    executablePath: firefoxPath,
    headless: true,
    extraPrefsFirefox: prefs,
    defaultViewport: null,
  });
  return new FirefoxBrowser(browser);
}

class FirefoxBrowser {
  constructor(browser) {
    this.browser = browser;
  }

  async newContext({ viewport = { width: 1280, height: 720 }, ...modes } = {}) {
    if (Object.keys(modes).length) throw new Error(`Firefox takes ${Object.keys(modes)} at launch`);
    return new FirefoxContext(await this.browser.createBrowserContext(), { viewport });
  }

  close() {
    return this.browser.close();
  }
}

// A pattern as Playwright writes them here: an exact address or a prefix
// followed by "**".
const matches = (pattern, url) => (pattern.endsWith("**") ? url.startsWith(pattern.slice(0, -2)) : url === pattern);

class FirefoxContext {
  constructor(context, options) {
    this.context = context;
    this.options = options;
    this.routes = [];
    this.initScripts = [];
    this.pages = [];
    this.pageListeners = [];
  }

  on(event, listener) {
    if (event !== "page") throw new Error(`no ${event} event on a Firefox context`);
    this.pageListeners.push(listener);
  }

  // Requests are intercepted only once a route exists: interception costs
  // every request a round trip to this process.
  async route(pattern, handler) {
    this.routes.push([pattern, handler]);
    for (const page of this.pages) await page.intercept();
  }

  async addInitScript(script, arg) {
    this.initScripts.push([script, arg]);
    for (const page of this.pages) await page.raw.evaluateOnNewDocument(script, arg);
  }

  async newPage() {
    const raw = await this.context.newPage();
    await raw.setViewport(this.options.viewport);
    const page = new FirefoxPage(raw, this);
    for (const listener of this.pageListeners) listener(page);
    for (const [script, arg] of this.initScripts) await raw.evaluateOnNewDocument(script, arg);
    if (this.routes.length) await page.intercept();
    this.pages.push(page);
    return page;
  }

  dispatch(request) {
    const url = request.url();
    const route = this.routes.find(([pattern]) => matches(pattern, url));
    if (!route) {
      request.continue().catch(() => {});
      return;
    }
    Promise.resolve(route[1](new FirefoxRoute(request))).catch(() => {});
  }

  close() {
    return this.context.close();
  }
}

class FirefoxRoute {
  constructor(request) {
    this.raw = request;
  }

  request() {
    const raw = this.raw;
    return {
      url: () => raw.url(),
      method: () => raw.method(),
      allHeaders: async () => Object.fromEntries(Object.entries(raw.headers()).map(([k, v]) => [k.toLowerCase(), v])),
    };
  }

  fulfill({ status = 200, headers = {}, body = "" }) {
    return this.raw.respond({ status, headers, body: typeof body === "string" ? body : Buffer.from(body) });
  }

  abort(reason = "failed") {
    return this.raw.abort(reason);
  }
}

// Keys as Playwright names them, with modifiers joined by "+".
async function pressKeys(keyboard, combination) {
  const keys = combination.split("+");
  const key = keys.pop();
  for (const modifier of keys) await keyboard.down(modifier);
  await keyboard.press(key);
  for (const modifier of keys.reverse()) await keyboard.up(modifier);
}

class FirefoxLocator {
  constructor(page, selector) {
    this.page = page;
    this.selector = selector;
  }

  first() {
    return this;
  }

  async element() {
    const handle = await this.page.raw.$(this.selector);
    if (!handle) throw new Error(`no element matches ${this.selector}`);
    return handle;
  }

  textContent() {
    return this.page.raw.$eval(this.selector, (e) => e.textContent);
  }

  // Visible as Playwright counts it: a box that is not empty, and not hidden.
  isVisible() {
    return this.page.raw.evaluate((selector) => {
      const e = document.querySelector(selector);
      if (!e) return false;
      const box = e.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && getComputedStyle(e).visibility !== "hidden";
    }, this.selector);
  }

  boundingBox() {
    return this.page.raw.evaluate((selector) => {
      const e = document.querySelector(selector);
      if (!e) return null;
      const box = e.getBoundingClientRect();
      return box.width || box.height ? { x: box.x, y: box.y, width: box.width, height: box.height } : null;
    }, this.selector);
  }

  async screenshot(options = {}) {
    return Buffer.from(await (await this.element()).screenshot(options));
  }
}

class FirefoxResponse {
  constructor(response) {
    this.raw = response;
  }

  headers() {
    return Object.fromEntries(Object.entries(this.raw.headers()).map(([k, v]) => [k.toLowerCase(), v]));
  }

  status() {
    return this.raw.status();
  }

  async text() {
    return Buffer.from(await this.raw.content()).toString("utf8");
  }
}

class FirefoxPage {
  constructor(raw, context) {
    this.raw = raw;
    this.context = context;
    this.keyboard = { press: (key) => pressKeys(raw.keyboard, key) };
    this.mouse = raw.mouse;
    this.clock = fakeClock(this);
  }

  setViewportSize(size) {
    return this.raw.setViewport(size);
  }

  async intercept() {
    if (this.intercepting) return;
    this.intercepting = true;
    await this.raw.setRequestInterception(true);
    this.raw.on("request", (request) => this.context.dispatch(request));
  }

  on(event, listener) {
    if (event === "pageerror") this.raw.on("pageerror", listener);
    else if (event === "console") this.raw.on("console", listener);
    else throw new Error(`no ${event} event on a Firefox page`);
  }

  async goto(url) {
    const response = await this.raw.goto(url);
    return response ? new FirefoxResponse(response) : null;
  }

  url() { return this.raw.url(); }
  reload() { return this.raw.reload(); }
  // As in Playwright, null when there is no earlier entry to go back to.
  goBack() { return this.raw.goBack().catch((error) => { if (/no such history entry/.test(error.message)) return null; throw error; }); }
  evaluate(fn, arg) { return this.raw.evaluate(fn, arg); }
  $$eval(selector, fn, arg) { return this.raw.$$eval(selector, fn, arg); }
  click(selector) { return this.raw.click(selector); }
  hover(selector) { return this.raw.hover(selector); }
  focus(selector) { return this.raw.focus(selector); }
  async screenshot(options) { return Buffer.from(await this.raw.screenshot(options)); }
  locator(selector) { return new FirefoxLocator(this, selector); }

  getAttribute(selector, name) {
    return this.raw.$eval(selector, (e, n) => e.getAttribute(n), name);
  }

  isEnabled(selector) { return this.raw.$eval(selector, (e) => !e.disabled); }
  isDisabled(selector) { return this.raw.$eval(selector, (e) => e.disabled); }

  // Polled from here: waitForFunction would need the page's own scripts.
  async waitForLoadState() {
    const end = Date.now() + 10000;
    while (await this.raw.evaluate(() => document.readyState) !== "complete") {
      if (Date.now() > end) throw new Error("the page did not finish loading");
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }
}

module.exports = { launchFirefox };
