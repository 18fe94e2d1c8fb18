"use strict";
// How the page takes, keeps and loses its session key.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { FakeServer, answer, deferred, eachEngine, openPage, sampleKey, text, until, untilText } = require("./support/harness");
const { threeMeters } = require("./support/readings");

eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  const now = () => Math.floor(Date.now() / 1000);
  const detachedTitle = "Open the Pelloquin app";

  function readyServer(options = {}) {
    return new FakeServer({ tools: { antigravity: false, claude: true, codex: false }, usage: { claude: threeMeters(now()) }, ...options });
  }

  test("a well-formed key in the fragment is used, stored and taken out of the address", async () => {
    const server = readyServer();
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    await untilText(page, "#statusLabel", "Signed in");
    const usage = server.apiCalls("usage/claude");
    assert.equal(usage.length, 1);
    assert.equal(usage[0].session, sampleKey);
    assert.equal(page.url(), server.origin + "/");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("pqSession")), sampleKey);
    await page.goBack();
    // Chromium goes back to its first blank page; Firefox has no earlier entry.
    assert.ok(!page.url().includes(sampleKey), "the address with the key is not in the history");
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("after a reload the key comes from session storage", async () => {
    const server = readyServer();
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    await untilText(page, "#statusLabel", "Signed in");
    await page.reload();
    await untilText(page, "#statusLabel", "Signed in");
    assert.equal(server.apiCalls("usage/claude").length, 2);
    assert.ok(server.apiCalls().every((call) => call.session === sampleKey));
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Start-up sends its first requests, then stores the key, and only then
  // takes it out of the address: a reload at any moment (the window reloads a
  // page whose renderer stopped) finds the key in one or the other.
  test("a reload right after start-up keeps the key and gets the readings", async () => {
    const server = readyServer();
    const held = deferred();
    server.setUsage("claude", answer.after(held.promise, answer.json(threeMeters(now()))));
    const { context, page, problems } = await openPage(browser, { server });
    await context.addInitScript(() => {
      const steps = [];
      Object.defineProperty(window, "pelloquinKeySteps", { value: steps });
      const store = Storage.prototype.setItem;
      Storage.prototype.setItem = function (name, value) {
        store.call(this, name, value);
        steps.push(`stored ${name} after ${window.pelloquinRequests.join(", ")}`);
      };
      const replace = History.prototype.replaceState;
      History.prototype.replaceState = function (...args) {
        steps.push(`address replaced with ${sessionStorage.getItem("pqSession")} stored`);
        return replace.apply(this, args);
      };
    });
    await page.goto(server.address());
    assert.deepEqual(await page.evaluate(() => [...window.pelloquinKeySteps]), [
      "stored pqSession after tools, usage/claude, presence",
      `address replaced with ${sampleKey} stored`,
    ]);
    assert.equal(await page.locator("#ready").isVisible(), false, "no reading has arrived yet");
    await page.reload();
    held.resolve();
    await untilText(page, "#statusLabel", "Signed in");
    assert.equal(server.apiCalls("usage/claude").length, 2);
    assert.ok(server.apiCalls().every((call) => call.session === sampleKey));
    assert.equal(page.url(), server.origin + "/");
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Malformed fragments are ignored: a key stored earlier in the tab is used if
  // there is one, otherwise the page has no key and sends nothing.
  const malformed = [
    ["42 characters", sampleKey.slice(0, 42)],
    ["44 characters", sampleKey + "A"],
    ["a plus sign", "+" + sampleKey.slice(1)],
    ["a slash", sampleKey.slice(0, 42) + "/"],
    ["an escaped character", "%41" + sampleKey.slice(3)],
  ];

  for (const [what, fragment] of malformed) {
    test(`a fragment with ${what} is ignored`, async () => {
      const server = readyServer();
      const { context, page, problems } = await openPage(browser, { server });

      await page.goto(server.address(fragment));
      await untilText(page, "#emptyTitle", detachedTitle);
      assert.equal(server.apiCalls().length, 0, "a page without a key sends no API request");
      assert.equal(page.url(), server.origin + "/", "the fragment is removed all the same");
      assert.equal(await text(page, "#emptyText"), "Launch Pelloquin.exe on this PC to check usage for your local tools.");
      assert.equal(await page.locator("#tryAgain").isVisible(), false);
      assert.equal(await page.locator("#setup").isVisible(), true);

      // The same tab, with a good key stored by an earlier load (a change of
      // path, so that each address loads the page anew).
      await page.goto(server.origin + "/index.html#" + sampleKey);
      await untilText(page, "#statusLabel", "Signed in");
      await page.goto(server.origin + "/#" + fragment);
      await untilText(page, "#statusLabel", "Signed in");
      assert.ok(server.apiCalls().every((call) => call.session === sampleKey));
      assert.equal(await page.evaluate(() => sessionStorage.getItem("pqSession")), sampleKey);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("a page served under another host name holds no key and sends nothing", async () => {
    const server = readyServer({ host: "localhost" });
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    await untilText(page, "#emptyTitle", detachedTitle);
    assert.equal(server.apiCalls().length, 0);
    assert.equal(page.url(), server.origin + "/");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("pqSession")), null);
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Any 403 ends the session: the key and its stored copy are forgotten, the
  // detached state shows, and neither the presence loop nor the checks go on.
  const refusals = [
    ["a page of an earlier launch, reloaded", { key: "A".repeat(43) }, null],
    ["a 403 on a usage check while meters are shown", {}, "usage"],
    ["a 403 on the presence stream", {}, "presence"],
  ];

  for (const [what, serverOptions, refusedLater] of refusals) {
    test(`${what} detaches the page and stops every loop`, async () => {
      const server = readyServer(serverOptions);
      if (refusedLater === "presence") {
        let calls = 0;
        server.answers.presence = (route) => (++calls === 1 ? answer.json(".\n")(route) : answer.status(403, "Reopen Pelloquin")(route));
      }
      const { context, page, problems } = await openPage(browser, { server });
      await page.clock.install();
      await page.goto(server.origin + "/#" + sampleKey);
      if (serverOptions.key === undefined) {
        await untilText(page, "#statusLabel", "Signed in");
        if (refusedLater === "usage") {
          server.setUsage("claude", answer.status(403, "Reopen Pelloquin"));
          await page.click("#refresh");
        } else {
          await page.clock.runFor(3600);
        }
      }
      await untilText(page, "#emptyTitle", detachedTitle);
      assert.equal(await page.evaluate(() => sessionStorage.getItem("pqSession")), null);
      assert.equal(await page.locator("#ready").isVisible(), false);

      const before = server.apiCalls().length;
      await page.clock.runFor(5 * 60 * 1000);
      await new Promise((r) => setTimeout(r, 100));
      assert.equal(server.apiCalls().length, before, "no request after the session ended");
      assert.equal(await text(page, "#emptyTitle"), detachedTitle);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});
