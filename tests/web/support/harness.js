"use strict";
// Drives Debian's Chromium and Firefox ESR (never a downloaded browser)
// against the page.
// By default the page files come from src/web through route handlers that
// stand in for the loopback server, with its headers and scripted API answers.
// PELLOQUIN_ADDRESS="http://127.0.0.1:PORT/#KEY" (as printed by
// `Pelloquin --no-browser`) points the tests that need no scripted answers at a
// real server instead.
const fs = require("node:fs");
const path = require("node:path");
const { describe } = require("node:test");
const { chromium } = require("playwright-core");
const { launchFirefox } = require("./firefox");

const webRoot = path.resolve(__dirname, "../../../src/web");
const realAddress = process.env.PELLOQUIN_ADDRESS || "";

const chromiumFlags = [
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

function chromiumPath() {
  for (const dir of (process.env.PATH || "").split(path.delimiter)) {
    const candidate = path.join(dir, "chromium");
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch { /* next */ }
  }
  throw new Error("chromium is not on PATH (apt-get install chromium)");
}

function launch(extraArgs = []) {
  return chromium.launch({ executablePath: chromiumPath(), args: [...chromiumFlags, ...extraArgs] });
}

// Chromium emulates forced colours, reduced motion and disabled scripts per
// context; Firefox takes them as preferences at launch. Both take them here.
async function launchChromium({ forcedColors = false, reducedMotion = false, scripts = true } = {}) {
  const browser = await launch();
  const newContext = browser.newContext.bind(browser);
  const modes = {
    ...(forcedColors && { forcedColors: "active" }),
    ...(reducedMotion && { reducedMotion: "reduce" }),
    ...(!scripts && { javaScriptEnabled: false }),
  };
  browser.newContext = (options = {}) => newContext({ ...modes, ...options });
  return browser;
}

// The engines every behaviour test runs in. PELLOQUIN_BROWSERS=chromium (or
// firefox) runs one of them only.
const engines = [
  { name: "chromium", launch: launchChromium },
  { name: "firefox", launch: launchFirefox },
].filter((engine) => !process.env.PELLOQUIN_BROWSERS || process.env.PELLOQUIN_BROWSERS.split(",").includes(engine.name));

// Declares the tests in `body` once per engine, each set under the engine's
// name; `body` gets the engine and launches its browser itself.
function eachEngine(body) {
  for (const engine of engines) describe(engine.name, () => body(engine));
}

// The six headers the loopback server sets on every answer.
const securityHeaders = {
  "Referrer-Policy": "no-referrer",
  "X-Content-Type-Options": "nosniff",
  "X-Frame-Options": "DENY",
  "Cache-Control": "no-store",
  "Cross-Origin-Resource-Policy": "same-origin",
  "Content-Security-Policy": "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'; object-src 'none'",
};

// As the server serves them: every script module of the page at its own name.
const staticRoutes = {
  "/": ["index.html", "text/html; charset=utf-8"],
  "/index.html": ["index.html", "text/html; charset=utf-8"],
  "/styles.css": ["styles.css", "text/css; charset=utf-8"],
  "/favicon.ico": ["pelloquin.png", "image/png"],
  "/pelloquin.png": ["pelloquin.png", "image/png"],
  ...Object.fromEntries(fs.readdirSync(webRoot).filter((file) => file.endsWith(".js"))
    .map((file) => ["/" + file, [file, "text/javascript; charset=utf-8"]])),
};

const sampleKey = "Zq3vK9xYt2LmN8pR4sW6uB1cD5eF7gH0jA_k-MnOpQr";

function deferred() {
  let resolve;
  const promise = new Promise((r) => { resolve = r; });
  return { promise, resolve };
}

// Scripted answers. Each is a function of the route, so a test can hold an
// answer back, fail the connection or count the calls.
const answer = {
  json: (body, status = 200) => (route) => route.fulfill({
    status, headers: { ...securityHeaders, "Content-Type": "application/json" },
    body: typeof body === "string" ? body : JSON.stringify(body) + "\n",
  }),
  status: (status, body = "") => (route) => route.fulfill({
    status, headers: { ...securityHeaders, "Content-Type": body ? "text/plain; charset=utf-8" : "application/json" },
    body: body ? body + "\n" : "",
  }),
  networkFailure: () => (route) => route.abort("connectionreset"),
  // What a page sees once the program has stopped: nothing listens any more.
  refused: () => (route) => route.abort("connectionrefused"),
  // Waits for `gate` (a promise) before answering with `then`.
  after: (gate, then) => async (route) => { await gate; return then(route); },
  // A presence stream that stays open until the page goes away.
  openStream: () => () => new Promise(() => {}),
};

class FakeServer {
  // `glance` is the program's "/api/glance" answer; by default it knows no
  // tool yet.
  constructor({ host = "127.0.0.1", port = 47231, key = sampleKey, tools, usage = {}, presence, glance } = {}) {
    this.origin = `http://${host}:${port}`;
    this.key = key;
    this.requests = [];
    this.answers = {
      tools: answer.json(tools || { antigravity: true, claude: true, codex: true }),
      presence: presence || answer.openStream(),
    };
    for (const [id, reply] of Object.entries(usage)) this.setUsage(id, reply);
    this.setGlance(glance || { tools: [{ id: "claude" }, { id: "codex" }, { id: "antigravity" }] });
  }

  setUsage(id, reply) {
    this.answers["usage/" + id] = typeof reply === "function" ? reply : answer.json(reply);
  }

  setGlance(reply) {
    this.answers.glance = typeof reply === "function" ? reply : answer.json(reply);
  }

  address(fragment = this.key) {
    return this.origin + "/" + (fragment === null ? "" : "#" + fragment);
  }

  apiCalls(name) {
    return this.requests.filter((r) => r.api && (name === undefined || r.api === name));
  }

  async attach(context) {
    await context.route(this.origin + "/**", (route) => this.handle(route).catch(() => {}));
  }

  async handle(route) {
    const request = route.request();
    const url = new URL(request.url());
    const headers = await request.allHeaders();
    const api = url.pathname.startsWith("/api/") ? url.pathname.slice(5) : null;
    this.requests.push({ path: url.pathname, api, session: headers["x-pelloquin-session"], at: Date.now() });
    if (request.method() !== "GET") return answer.status(403, "Not available")(route);
    if (api !== null) {
      if (headers["x-pelloquin-session"] !== this.key) return answer.status(403, "Reopen Pelloquin")(route);
      const reply = this.answers[api];
      if (!reply) return answer.status(404, "404 page not found")(route);
      return reply(route);
    }
    const file = staticRoutes[url.pathname];
    if (!file) return answer.status(404, "404 page not found")(route);
    return route.fulfill({
      status: 200,
      headers: { ...securityHeaders, "Content-Type": file[1] },
      body: fs.readFileSync(path.join(webRoot, file[0])),
    });
  }
}

// Collects console errors, uncaught exceptions and content-security-policy
// violations of every page in a context.
async function watchProblems(context) {
  const problems = [];
  await context.addInitScript(() => {
    document.addEventListener("securitypolicyviolation", (event) => {
      console.error(`CSP violation: ${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  const watch = (page) => {
    page.on("pageerror", (error) => problems.push("page error: " + error.message));
    page.on("console", (message) => {
      if (message.type() !== "error") return;
      // Statuses and failed connections that a test scripts on purpose.
      if (/^Failed to load resource: (the server responded with a status of \d+|net::ERR_)/.test(message.text())) return;
      problems.push("console: " + message.text());
    });
  };
  context.on("page", watch);
  return problems;
}

// Records in the page every API path it passes to fetch, at the call. A test
// that checks that a request was not made reads these at once: the page's
// timers and event handlers call fetch synchronously, so nothing is in flight
// that the list could still miss. window.pelloquinInFlight counts the
// requests whose answer the page has not yet taken in (its status, and the
// body of a success), but for the presence stream, which stays open.
async function recordRequests(context) {
  await context.addInitScript(() => {
    const started = [];
    let inFlight = 0;
    const fetchNow = window.fetch;
    window.fetch = function (input, init) {
      const api = typeof input === "string" && input.startsWith("/api/") ? input.slice(5) : null;
      if (api !== null) started.push(api);
      const answered = fetchNow.call(this, input, init);
      if (api !== null && api !== "presence") {
        inFlight += 1;
        const settled = () => { inFlight -= 1; };
        answered.then((response) => {
          if (!response.ok) return settled();
          const json = response.json;
          response.json = function () {
            const body = json.call(this);
            body.then(settled, settled);
            return body;
          };
          return undefined;
        }, settled);
      }
      return answered;
    };
    Object.defineProperty(window, "pelloquinRequests", { value: started });
    Object.defineProperty(window, "pelloquinInFlight", { get: () => inFlight });
  });
}

// The API requests the page has started ("usage/claude", "presence"…), in order.
const pageRequests = (page, name) =>
  page.evaluate((n) => window.pelloquinRequests.filter((api) => n === undefined || api === n), name);

// Waits for a task of the page's own, so that what it was handed before has
// been dealt with. A message, not a timer: it runs under the fake clock too.
const pageTask = (page) => page.evaluate(() => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => resolve();
  channel.port2.postMessage(0);
}));

// Waits until the page has the whole answer to an API request (its resource
// timing entry), then for a task of its own, so the page has dealt with it.
// Not under Playwright's fake clock, whose `performance` lists no entries.
async function answerReached(page, name) {
  await until(() => page.evaluate((n) => performance.getEntriesByType("resource").some((e) => e.name.endsWith("/api/" + n)), name),
    { what: `the answer to ${name} to reach the page` });
  await pageTask(page);
}

// Records in the page every text the live region is given (window.pelloquinSpoken),
// so that a test can tell what a screen reader was told, and that it was told nothing.
async function recordSpeech(context) {
  await context.addInitScript(() => {
    const spoken = [];
    Object.defineProperty(window, "pelloquinSpoken", { value: spoken });
    document.addEventListener("DOMContentLoaded", () => {
      const region = document.getElementById("announcement");
      if (!region) return;
      new MutationObserver(() => { if (region.textContent) spoken.push(region.textContent); })
        .observe(region, { childList: true, characterData: true, subtree: true });
    });
  });
}

const spoken = (page) => page.evaluate(() => [...window.pelloquinSpoken]);

// Waits until the page has taken in every answer it waits for (the presence
// stream aside) and dealt with it, so that what it does next, such as its
// next check, hangs on its clock alone.
async function answersTaken(page, what = "the next step") {
  await until(() => page.evaluate(() => window.pelloquinInFlight === 0), { timeout: 10000, what: `the page's answers before ${what}` });
  await pageTask(page);
}

// Whether the page waits for no answer (the presence stream aside) and its
// refresh button is no longer busy: a load that was asked for has ended. A
// load not yet begun is idle too, so a test waits first for its request.
const idle = (page) => page.evaluate(() => window.pelloquinInFlight === 0 && !document.getElementById("refresh").hasAttribute("aria-disabled"));

// Runs a frozen page clock on in steps of `step` ms until `check` holds, for
// at most `within` ms of page time: for waits whose timer the page sets only
// once an answer has reached it. The clock moves only while no answer is on
// its way to the page (the presence stream aside), so the page sees its
// answers come at once in its own time however slowly a loaded machine
// delivers them; a request left unanswered fails the wait after 10 s.
async function runClockUntil(page, check, { step = 250, what = "condition", within = 120000 } = {}) {
  for (let ran = 0; ; ran += step) {
    await answersTaken(page, what);
    if (await check()) return;
    if (ran >= within) throw new Error(`timed out waiting for ${what} within ${within} ms of page time`);
    await page.clock.runFor(step);
  }
}

// A fresh context with the fake server (or the real one) and a page.
async function openPage(browser, { server, contextOptions = {}, beforeLoad } = {}) {
  const context = await browser.newContext({ viewport: { width: 762, height: 675 }, ...contextOptions });
  const problems = await watchProblems(context);
  await recordRequests(context);
  await recordSpeech(context);
  if (server) await server.attach(context);
  const page = await context.newPage();
  if (beforeLoad) await beforeLoad(page);
  return { context, page, problems };
}

// Polls from node, so the page's own clock may be frozen meanwhile.
async function until(check, { timeout = 5000, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 15));
  }
}

const text = (page, selector) => page.locator(selector).first().textContent();
const isHidden = (page, id) => page.evaluate((i) => document.getElementById(i).hidden, id);

async function untilText(page, selector, expected, timeout) {
  let seen;
  await until(async () => {
    seen = await text(page, selector);
    return expected instanceof RegExp ? expected.test(seen) : seen === expected;
  }, { timeout, what: `${selector} to read ${expected}` }).catch((error) => {
    error.message += ` (it reads ${JSON.stringify(seen)})`;
    throw error;
  });
}

// Fakes the page's clock and stops it, so that its timers fire only when a
// test runs the clock on. Returns the page's Unix second at the stop. The stop
// lies 5 s ahead of the start: the clock runs meanwhile, and on a loaded
// machine a second can pass between the two calls.
async function freezeClock(page, startMs = Math.floor(Date.now() / 1000) * 1000) {
  const stopMs = startMs + 5000;
  await page.clock.install({ time: startMs });
  await page.clock.pauseAt(stopMs);
  return Math.floor(stopMs / 1000);
}

// Waits until every style transition and script animation has finished, so
// boxes and colours are measured at rest.
const animationsDone = (page) => page.evaluate(() => Promise.all(
  document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity).map((a) => a.finished.catch(() => {})),
));

// Lets a test hide and show the page as a minimised window would:
// `window.setPageHidden(true)` in the page, before its scripts run.
function controllablePageVisibility(context) {
  return context.addInitScript(() => {
    let hidden = false;
    Object.defineProperty(Document.prototype, "visibilityState", { configurable: true, get: () => (hidden ? "hidden" : "visible") });
    Object.defineProperty(Document.prototype, "hidden", { configurable: true, get: () => hidden });
    window.setPageHidden = (value) => { hidden = value; document.dispatchEvent(new Event("visibilitychange")); };
  });
}

module.exports = {
  animationsDone, answer, answerReached, answersTaken, controllablePageVisibility, deferred, eachEngine, engines, FakeServer, freezeClock, idle, launch, openPage, pageRequests,
  realAddress, runClockUntil, sampleKey, securityHeaders, spoken, staticRoutes, text, isHidden, until, untilText, webRoot,
};
