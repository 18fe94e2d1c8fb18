"use strict";
// Time on the page, under a frozen clock that the tests run on: the check-time
// and reset texts, and the automatic checks.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { FakeServer, answer, answersTaken, deferred, freezeClock, eachEngine, openPage, pageRequests, text, until, untilText } = require("./support/harness");
const { ready } = require("./support/readings");

eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  async function frozenVisit(makeServer) {
    const opened = await openPage(browser, {});
    const t = await freezeClock(opened.page);
    const server = makeServer(t);
    await server.attach(opened.context);
    await opened.page.goto(server.address());
    return { ...opened, server, t };
  }

  const resetTexts = (page) => page.$$eval(".metric time", (times) => times.map((time) => time.textContent));

  test("reset times read in days, hours and minutes, rounded up", async () => {
    const cases = [
      [59, "Resets in 1m"],
      [61, "Resets in 2m"],
      [60 * 60, "Resets in 1h"],
      [90 * 60, "Resets in 1h 30m"],
      [1440 * 60 - 1, "Resets in 1d"],
      [1500 * 60, "Resets in 1d 1h"],
      [2 * 1440 * 60 + 59 * 60, "Resets in 2d"],
    ];
    const { context, page, problems } = await frozenVisit((t) => new FakeServer({
      usage: { claude: ready(t, cases.map(([ahead], i) => ({ label: `Window ${i}`, remaining: 50, resetsAt: t + ahead }))) },
    }));
    await untilText(page, "#statusLabel", "Signed in");
    assert.deepEqual(await resetTexts(page), cases.map(([, expected]) => expected));
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Once the first meters are painted, a reset also reads as a clock time:
  // today's alone, in the coming week with its weekday, later with its date.
  test("a reset also reads as the clock time it comes at", async () => {
    const opened = await openPage(browser, {});
    const t = await freezeClock(opened.page, Date.UTC(2026, 11, 19, 12, 0, 0));
    const cases = [
      [130 * 60, "Resets in 2h 10m · 2:10 PM"],
      [86400, "Resets in 1d · Sun 12:00 PM"],
      [10 * 86400, "Resets in 10d · Dec 29, 12:00 PM"],
    ];
    const server = new FakeServer({ usage: { claude: ready(t, cases.map(([ahead], i) => ({ label: `Window ${i}`, remaining: 50, resetsAt: t + ahead }))) } });
    await server.attach(opened.context);
    await opened.page.goto(server.address());
    const { context, page, problems } = opened;
    await untilText(page, "#statusLabel", "Signed in");
    const timings = () => page.$$eval(".metric .timing", (lines) => lines.map((line) => line.textContent));
    await until(async () => {
      await page.clock.runFor(50);
      return (await timings()).every((line) => line.includes(" · "));
    }, { what: "the clock times" });
    assert.deepEqual(await timings(), cases.map(([, expected]) => expected));
    assert.deepEqual(problems, []);
    await context.close();
  });

  // A failed check keeps figures whose window has reset: the page waits for
  // its next minute's check rather than asking again every second.
  test("kept figures of a window that reset are checked again a minute later, not every second", async () => {
    const { context, page, problems, server, t } = await frozenVisit((start) => new FakeServer({ usage: { claude: ready(start, [{ label: "5-hour limit", remaining: 40, resetsAt: start + 10 }]) } }));
    await untilText(page, "#statusLabel", "Signed in");
    server.setUsage("claude", { state: "error", checkedAt: t });
    await page.clock.runFor(11_000);
    await untilText(page, "#statusLabel", "Couldn’t check Claude Code just now");
    assert.deepEqual(await pageRequests(page, "usage/claude"), ["usage/claude", "usage/claude"]);
    for (let second = 0; second < 30; second += 1) await page.clock.runFor(1000);
    assert.equal((await pageRequests(page, "usage/claude")).length, 2, "no check while the minute runs");
    await page.clock.runFor(31_000);
    await until(async () => (await pageRequests(page, "usage/claude")).length === 3, { what: "the next minute's check" });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the check time reads Just now, then whole minutes, also beyond an hour", async () => {
    const ages = [
      [-30, "Just now"],
      [0, "Just now"],
      [59, "Just now"],
      [60, "1 min ago"],
      [75 * 60, "75 min ago"],
      [150 * 60 + 59, "150 min ago"],
    ];
    let server;
    const { context, page, problems, t } = await frozenVisit((start) => {
      server = new FakeServer({ usage: { claude: ready(start - ages[0][0], [{ label: "Weekly limit", remaining: 50 }]) } });
      return server;
    });
    for (const [index, [age, expected]] of ages.entries()) {
      server.setUsage("claude", ready(t - age, [{ label: "Weekly limit", remaining: 50 }]));
      if (index > 0) await page.click("#refresh");
      await until(async () => server.apiCalls("usage/claude").length === index + 1 && (await page.getAttribute("#refresh", "aria-disabled")) === null, { what: `load ${index + 1}` });
      assert.equal(await text(page, "#updated"), expected, `checked ${age} s ago`);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the check-time text moves on with the clock between checks", async () => {
    const { context, page, problems } = await frozenVisit((t) => new FakeServer({ usage: { claude: ready(t, [{ label: "Weekly limit", remaining: 50, resetsAt: t + 3600 }]) } }));
    await untilText(page, "#updated", "Just now");
    assert.deepEqual(await resetTexts(page), ["Resets in 1h"]);
    await page.clock.runFor(59_000);
    assert.equal(await text(page, "#updated"), "Just now");
    assert.deepEqual(await resetTexts(page), ["Resets in 1h"], "59 m 1 s rounds up to the hour");
    await page.clock.runFor(2_000);
    await untilText(page, "#updated", "1 min ago");
    assert.deepEqual(await resetTexts(page), ["Resets in 59m"]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Every state but detached is checked again 60 seconds after its load ended.
  const recheckCases = [
    ["a shown reading", (t) => answer.json(ready(t, [{ label: "Weekly limit", remaining: 50 }]))],
    ["the error state", () => answer.status(500)],
    ["the signed-out state", (t) => answer.json({ state: "signedOut", checkedAt: t })],
  ];

  for (const [what, reply] of recheckCases) {
    test(`${what} is checked again 60 seconds later, and then every 60 seconds`, async () => {
      let server;
      const { context, page, problems } = await frozenVisit((t) => {
        server = new FakeServer({ usage: { claude: reply(t) } });
        return server;
      });
      await until(() => server.apiCalls("usage/claude").length === 1, { what: "the first load" });
      await answersTaken(page, "the first load");
      await page.clock.runFor(59_000);
      assert.equal((await pageRequests(page, "usage/claude")).length, 1, "not before 60 seconds");
      await page.clock.runFor(1_000);
      await until(() => server.apiCalls("usage/claude").length === 2, { what: "the check at 60 seconds" });
      await answersTaken(page, "the check at 60 seconds");
      await page.clock.runFor(60_000);
      await until(() => server.apiCalls("usage/claude").length === 3, { what: "the next check" });
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("a window that resets starts a soft check at once, keeping its meter on screen meanwhile", async () => {
    const gate = deferred();
    let server;
    const { context, page, problems, t } = await frozenVisit((start) => {
      server = new FakeServer({ usage: { claude: ready(start, [{ label: "5-hour limit", remaining: 40, resetsAt: start + 59 }]) } });
      return server;
    });
    await untilText(page, ".metric time", "Resets in 1m");
    server.setUsage("claude", answer.after(gate.promise, answer.json(ready(t + 60, [{ label: "5-hour limit", remaining: 100, resetsAt: t + 60 + 18000 }]))));
    await page.clock.runFor(58_000);
    assert.equal((await pageRequests(page, "usage/claude")).length, 1);
    await page.clock.runFor(1_000);
    await until(() => server.apiCalls("usage/claude").length === 2, { what: "the check when the window reset" });
    await page.clock.runFor(1_000);
    assert.equal(await text(page, ".metric time"), "Checking next window…");
    assert.equal(await page.locator(".metric").isVisible(), true);
    assert.equal(await page.getAttribute("#refresh", "class"), "iconButton busy");
    gate.resolve();
    await untilText(page, ".metric time", "Resets in 5h");
    assert.equal(await text(page, ".metric strong b"), "100%");
    assert.equal(await text(page, "#announcement"), "Claude Code usage changed: 5-hour limit 100% remaining.", "the automatic check tells what changed");
    assert.deepEqual(problems, []);
    await context.close();
  });
});
