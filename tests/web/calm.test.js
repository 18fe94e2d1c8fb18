"use strict";
// A page kept open all day: the focus stays where the user put it, the live
// region speaks only when something happened, a busy answer is asked again,
// and the loading state never flashes.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { FakeServer, answer, deferred, eachEngine, freezeClock, idle, openPage, pageRequests, realAddress, runClockUntil, spoken, text, until, untilText } = require("./support/harness");
const { ready, threeMeters } = require("./support/readings");

eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  const now = () => Math.floor(Date.now() / 1000);
  const focused = (page) => page.evaluate(() => document.activeElement.id);
  // The control pressed by keyboard, the view its answer brings, and where the
  // focus must then be: on the same control, or on the one that replaced it.
  const focusCases = [
    ["Refresh", "#refresh", (t) => threeMeters(t), (t) => threeMeters(t), "refresh"],
    ["Refresh", "#refresh", (t) => threeMeters(t), (t) => ({ state: "signedOut", checkedAt: t }), "tryAgain"],
    ["Check again", "#tryAgain", (t) => ({ state: "error", checkedAt: t }), (t) => ({ state: "error", checkedAt: t }), "tryAgain"],
    ["Check again", "#tryAgain", (t) => ({ state: "error", checkedAt: t }), (t) => threeMeters(t), "refresh"],
  ];

  for (const [name, selector, first, next, expected] of focusCases) {
    test(`${name} pressed by keyboard keeps the focus while busy, then on ${expected} after ${next(0).state}`, async () => {
      const gate = deferred();
      const t = now();
      const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: false }, usage: { claude: first(t) } });
      const { context, page, problems } = await openPage(browser, { server });
      await page.goto(server.address());
      await until(() => page.locator(selector).isVisible(), { what: `${selector} to show` });
      server.setUsage("claude", answer.after(gate.promise, answer.json(next(t))));
      await page.focus(selector);
      await page.keyboard.press("Enter");
      await until(() => server.apiCalls("usage/claude").length === 2, { what: "the check" });
      // Long enough for the loading state of an empty view to show.
      if (selector === "#tryAgain") await until(async () => (await page.getAttribute("#empty", "class")) === "empty loading", { what: "the loading state" });
      assert.equal(await focused(page), selector.slice(1), "the busy control keeps the focus");
      assert.equal(await page.getAttribute(selector, "aria-disabled"), "true");
      await page.keyboard.press("Enter");
      assert.equal((await pageRequests(page, "usage/claude")).length, 2, "a press while busy asks nothing");
      gate.resolve();
      await until(() => idle(page), { what: "the answer" });
      assert.equal(await focused(page), expected);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("an automatic check keeps the focus on Refresh", async () => {
    const { context, page, problems } = await openPage(browser, {});
    const t = await freezeClock(page);
    const server = new FakeServer({ usage: { claude: threeMeters(t) } });
    await server.attach(context);
    await page.goto(server.address());
    await untilText(page, "#statusLabel", "Signed in");
    await page.focus("#refresh");
    await runClockUntil(page, () => server.apiCalls("usage/claude").length === 2, { what: "the automatic check" });
    await until(() => idle(page), { what: "its answer" });
    assert.equal(await focused(page), "refresh");
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Automatic checks whose answers are the same say nothing; a change of
  // figure or of state is told.
  const silentCases = [
    ["meters", (t) => threeMeters(t), (t) => ready(t, [{ label: "5-hour limit", remaining: 30, resetsAt: t + 5400 }]),
      ["Claude Code usage changed: 5-hour limit 30% remaining."]],
    ["an empty state", (t) => ({ state: "signedOut", checkedAt: t }), (t) => ({ state: "missing", checkedAt: t }),
      ["Claude Code: Claude Code CLI not found"]],
  ];

  for (const [what, same, changed, told] of silentCases) {
    test(`automatic checks of unchanged ${what} say nothing; a change is told`, async () => {
      const { context, page, problems } = await openPage(browser, {});
      const t = await freezeClock(page);
      const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: false }, usage: { claude: same(t) } });
      await server.attach(context);
      await page.goto(server.address());
      await until(() => idle(page), { what: "the first answer" });
      const first = (await spoken(page)).length;
      for (const calls of [2, 3]) {
        // Answers that differ only in their check time.
        server.setUsage("claude", same(t + calls * 60));
        await runClockUntil(page, () => server.apiCalls("usage/claude").length === calls, { what: `automatic check ${calls}` });
        await until(() => idle(page), { what: `the answer to check ${calls}` });
      }
      assert.deepEqual((await spoken(page)).slice(first), [], "nothing is said for unchanged answers");
      server.setUsage("claude", changed(t + 240));
      await runClockUntil(page, () => server.apiCalls("usage/claude").length === 4, { what: "the check with a change" });
      await until(async () => (await spoken(page)).length > first, { what: "the change to be told" });
      assert.deepEqual((await spoken(page)).slice(first), told);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("a busy answer is asked again after a short wait and the reading is shown", async () => {
    const { context, page, problems } = await openPage(browser, {});
    const t = await freezeClock(page);
    const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: false } });
    let calls = 0;
    server.setUsage("claude", (route) => (++calls <= 2 ? answer.status(429)(route) : answer.json(threeMeters(t))(route)));
    await server.attach(context);
    await context.addInitScript(() => {
      window.pelloquinTitles = [];
      document.addEventListener("DOMContentLoaded", () => {
        const title = document.getElementById("emptyTitle");
        new MutationObserver(() => window.pelloquinTitles.push(title.textContent)).observe(title, { childList: true, characterData: true, subtree: true });
      });
    });
    await page.goto(server.address());
    await until(() => server.apiCalls("usage/claude").length === 1, { what: "the first request" });
    await page.clock.runFor(900);
    assert.equal((await pageRequests(page, "usage/claude")).length, 1, "not asked again at once");
    await runClockUntil(page, async () => (await text(page, "#statusLabel")) === "Signed in", { what: "the reading after two busy answers" });
    assert.equal(calls, 3);
    assert.ok(!(await page.evaluate(() => window.pelloquinTitles)).some((title) => title.startsWith("Couldn’t check")), "no error is shown meanwhile");
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("a tool that stays busy past the usage deadline shows that it couldn't be checked", async () => {
    const { context, page, problems } = await openPage(browser, {});
    const start = await freezeClock(page);
    const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: false }, usage: { claude: answer.status(429) } });
    await server.attach(context);
    await page.goto(server.address());
    await runClockUntil(page, async () => (await text(page, "#emptyTitle")) === "Couldn’t check Claude Code", { step: 500, what: "the error state" });
    const calls = server.apiCalls("usage/claude").length;
    assert.ok(calls >= 3 && calls <= 8, `asked a few times (${calls})`);
    const waited = await page.evaluate(() => Math.floor(Date.now() / 1000)) - start;
    // The waits end within the server's 13 s usage deadline; the clock runs on
    // in steps of half a second, which may add one step per answer.
    assert.ok(waited >= 10 && waited <= 13 + calls * 0.5, `within the usage deadline (${waited} s)`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the loading state shows only for an answer slower than half a second", async () => {
    for (const slow of [false, true]) {
      const gate = deferred();
      const { context, page, problems } = await openPage(browser, {});
      const t = await freezeClock(page);
      const server = new FakeServer({ usage: { claude: answer.after(gate.promise, answer.json(threeMeters(t))) } });
      await server.attach(context);
      await context.addInitScript(() => {
        window.pelloquinLoadingSeen = false;
        document.addEventListener("DOMContentLoaded", () => {
          const empty = document.getElementById("empty");
          new MutationObserver(() => { if (empty.classList.contains("loading") && !empty.hidden) window.pelloquinLoadingSeen = true; })
            .observe(empty, { attributes: true });
        });
      });
      await page.goto(server.address());
      // The load has begun once its blank view is up; its loading timer with it.
      await until(async () => (await page.getAttribute("#empty", "class")) === "empty pending", { what: "the load to begin" });
      await page.clock.runFor(450);
      assert.equal(await page.locator("#emptyTitle").isVisible(), false, "nothing to read before half a second");
      if (slow) {
        await page.clock.runFor(100);
        await until(() => page.locator("#emptyTitle").isVisible(), { what: "the loading text" });
        assert.equal(await text(page, "#emptyTitle"), "Checking Claude Code…");
      }
      gate.resolve();
      await runClockUntil(page, async () => (await text(page, "#statusLabel")) === "Signed in", { what: "the meters" });
      assert.equal(await page.evaluate(() => window.pelloquinLoadingSeen), slow);
      assert.deepEqual(problems, []);
      await context.close();
    }
  });

  // scripts/test.sh serves the page from Pelloquin.exe under Wine with no tool
  // installed: an empty state with "Check again".
  test("on the real server Check again keeps the focus and unchanged automatic checks say nothing",
    { skip: realAddress ? false : "set PELLOQUIN_ADDRESS to run against a real server" }, async () => {
      const { context, page, problems } = await openPage(browser, {});
      await freezeClock(page);
      await page.goto(realAddress);
      await until(async () => (await page.getAttribute("#empty", "class")) === "empty" && page.locator("#tryAgain").isVisible(),
        { timeout: 20000, what: "the first answer" });
      const title = await text(page, "#emptyTitle");
      await page.focus("#tryAgain");
      await page.keyboard.press("Enter");
      await runClockUntil(page, async () => (await pageRequests(page, "usage/claude")).length === 2 && idle(page), { step: 1000, what: "the answer to Check again" });
      assert.equal(await focused(page), "tryAgain");
      const before = (await spoken(page)).length;
      for (const calls of [3, 4]) {
        await runClockUntil(page, async () => (await pageRequests(page, "usage/claude")).length === calls && idle(page), { step: 1000, what: `automatic check ${calls}` });
      }
      assert.equal(await text(page, "#emptyTitle"), title);
      assert.deepEqual((await spoken(page)).slice(before), [], "nothing is said for unchanged answers");
      assert.deepEqual(problems, []);
      await context.close();
    });

  test("once shown, the loading text stays long enough to read", async () => {
    const gate = deferred();
    const server = new FakeServer({ usage: { claude: answer.after(gate.promise, answer.json(threeMeters(now()))) } });
    const { context, page, problems } = await openPage(browser, { server });
    await context.addInitScript(() => {
      window.pelloquinTimes = {};
      document.addEventListener("DOMContentLoaded", () => {
        const empty = document.getElementById("empty");
        const meters = document.getElementById("ready");
        new MutationObserver(() => {
          const times = window.pelloquinTimes;
          if (times.loading === undefined && empty.classList.contains("loading")) times.loading = performance.now();
          if (times.ready === undefined && !meters.hidden) times.ready = performance.now();
        }).observe(document.getElementById("content"), { attributes: true, subtree: true });
      });
    });
    await page.goto(server.address());
    await until(() => page.evaluate(() => window.pelloquinTimes.loading !== undefined), { what: "the loading state" });
    gate.resolve();
    await untilText(page, "#statusLabel", "Signed in");
    const { loading, ready: shown } = await page.evaluate(() => window.pelloquinTimes);
    assert.ok(shown - loading >= 950, `the loading text stayed ${Math.round(shown - loading)} ms`);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
