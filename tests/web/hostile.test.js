"use strict";
// Against a real server only (PELLOQUIN_ADDRESS): the page it serves works in
// both engines under its real headers and is readable in forced colours, and
// pages of other origins, including a foreign host name that resolves to the
// loopback address, get nothing but 403. The last two run in Chromium only:
// they read the raw answers that the browser keeps from the page through its
// debugging protocol, and map a foreign name to the loopback address with a
// Chromium switch.
const http = require("node:http");
const { describe, test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { eachEngine, launch, openPage, realAddress, securityHeaders, until } = require("./support/harness");
const { inkContrast } = require("./support/pixels");

const skip = realAddress ? false : "set PELLOQUIN_ADDRESS=http://127.0.0.1:PORT/#KEY to run against a real server";
const server = realAddress ? new URL(realAddress) : null;

// The hostile page comes from a server of its own on this machine, reached
// under a foreign name: the situation of a rebinding attack.
function hostileServer(page) {
  const evil = http.createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(page);
  });
  return new Promise((resolve) => evil.listen(0, "127.0.0.1", () => resolve(evil)));
}

const firstAnswer = (page) => until(() => page.evaluate(() => {
  const title = document.getElementById("emptyTitle");
  return (title && !title.textContent.startsWith("Checking ")) || document.getElementById("ready")?.hidden === false;
}), { timeout: 20000, what: "the page's first answer" });

eachEngine((engine) => {
  test("the page served by the real server loads under its headers without a console error", { skip }, async () => {
    const browser = await engine.launch();
    try {
      const { context, page, problems } = await openPage(browser, {});
      const response = await page.goto(realAddress);
      const headers = response.headers();
      for (const [name, value] of Object.entries(securityHeaders)) assert.equal(headers[name.toLowerCase()], value, name);
      await firstAnswer(page);
      assert.equal(page.url(), server.origin + "/");
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await browser.close();
    }
  });

  // scripts/test.sh serves it from Pelloquin.exe under Wine, with no tool
  // installed: the empty state with both its buttons.
  test("in forced colours the real page's tabs and buttons are visible", { skip }, async () => {
    const browser = await engine.launch({ forcedColors: true });
    try {
      const { context, page, problems } = await openPage(browser, {});
      await page.goto(realAddress);
      await firstAnswer(page);
      await page.screenshot({ path: `${__dirname}/screenshots/real-forced-colors-${engine.name}.png` });
      const faint = [];
      const visible = ["#tab-claude span", "#tab-codex span", "#tab-antigravity span", "#help .icon", "#tryAgain", "#setup", "#footAction"];
      for (const selector of visible) {
        const contrast = await inkContrast(page, selector);
        if (contrast < 3) faint.push(`${selector} (${contrast.toFixed(2)})`);
      }
      assert.deepEqual(faint, []);
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await browser.close();
    }
  });
});

describe("chromium only", () => {
  let browser;
  before(async () => {
    if (!skip) browser = await launch(["--host-resolver-rules=MAP evil.test 127.0.0.1"]);
  });
  after(() => browser && browser.close());

  test("a page of another origin is refused for images, forms, no-cors and guessed-key fetches", { skip }, async () => {
    const { context, page } = await openPage(browser, {});
    const target = server.origin;
    // The browser blocks these answers before the page sees them (resource
    // policy, frame options, failed preflight), so their statuses are read from
    // the raw responses in the debugging protocol.
    const cdp = await context.newCDPSession(page);
    await cdp.send("Network.enable");
    // Events are kept by request and joined to their addresses when read: a
    // response's extra information may arrive before the request's own event.
    const urls = new Map();
    const rawStatuses = [];
    const rawCorsErrors = [];
    cdp.on("Network.requestWillBeSent", (event) => urls.set(event.requestId, event.request.url));
    cdp.on("Network.loadingFailed", (event) => {
      if (event.corsErrorStatus) rawCorsErrors.push([event.requestId, event.corsErrorStatus.corsError]);
    });
    cdp.on("Network.responseReceivedExtraInfo", (event) => rawStatuses.push([event.requestId, event.statusCode]));
    const api = (id) => urls.has(id) && urls.get(id).startsWith(target + "/api/");
    const pathOf = (id) => new URL(urls.get(id)).pathname;
    const statusesNow = () => rawStatuses.filter(([id]) => api(id)).map(([id, status]) => [pathOf(id), status]);
    const corsErrorsNow = () => rawCorsErrors.filter(([id]) => urls.has(id)).map(([id, error]) => [pathOf(id), error]);
    const evil = await hostileServer(`<!doctype html><iframe name="sink"></iframe>
        <img src="${target}/api/usage/claude">
        <form id="f" method="get" action="${target}/api/usage/codex" target="sink"></form>
        <script>
          document.getElementById("f").submit();
          window.outcomes = Promise.all([
            fetch("${target}/api/usage/antigravity", { mode: "no-cors" }).then((r) => "opaque " + r.type, (e) => "failed"),
            fetch("${target}/api/tools", { headers: { "X-Pelloquin-Session": "${"A".repeat(43)}" } }).then((r) => "read " + r.status, (e) => "failed"),
          ]);
        </script>`);
    try {
      await page.goto(`http://evil.test:${evil.address().port}/`);
      const outcomes = await page.evaluate(() => window.outcomes);
      // The no-cors answer is blocked outright (its resource policy is
      // same-origin); the fetch with a custom header fails its preflight.
      assert.deepEqual(outcomes, ["failed", "failed"]);
      // A 403 comes from the gate, before any route (and so any provider) runs.
      const expected = ["/api/usage/antigravity", "/api/usage/claude", "/api/usage/codex"];
      const answered = () => new Set(statusesNow().map(([p]) => p));
      await until(() => expected.every((p) => answered().has(p)) && corsErrorsNow().length > 0, {
        timeout: 20000,
        what: "an answer to every attempt",
      });
      const corsErrors = corsErrorsNow();
      for (const [pathName, status] of statusesNow()) assert.equal(status, 403, `${pathName} is refused`);
      assert.deepEqual(corsErrors.map(([p]) => p), ["/api/tools"]);
      assert.match(corsErrors[0][1], /^Preflight/, "the guessed key never gets past the preflight");
    } finally {
      evil.closeAllConnections();
      evil.close();
      await context.close();
    }
  });

  test("a foreign host name that resolves to the loopback address is refused", { skip }, async () => {
    const { context, page } = await openPage(browser, {});
    const rebound = `http://evil.test:${server.port}`;
    const response = await page.goto(rebound + "/");
    assert.equal(response.status(), 403);
    assert.equal(await response.text(), "Not available\n");
    const api = await page.evaluate(async (key) => {
      const r = await fetch("/api/tools", { headers: { "X-Pelloquin-Session": key } });
      return [r.status, await r.text()];
    }, server.hash.slice(1));
    assert.deepEqual(api, [403, "Not available\n"], "even with the right key");
    await context.close();
  });
});
