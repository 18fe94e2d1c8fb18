"use strict";
// The page's controls and loops: tabs and their keys, shared requests, the
// quick card, the help dialog, the presence retry and a hidden page.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { FakeServer, answer, answerReached, controllablePageVisibility, deferred, freezeClock, eachEngine, openPage, pageRequests, runClockUntil, text, until, untilText } = require("./support/harness");
const { ready, threeMeters } = require("./support/readings");

eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  const now = () => Math.floor(Date.now() / 1000);
  const tools = ["claude", "codex", "antigravity"];

  function allMissing(options) {
    const server = new FakeServer(options);
    for (const id of tools) server.setUsage(id, { state: "missing", checkedAt: now() });
    return server;
  }

  async function visit(server, options) {
    const opened = await openPage(browser, { server, ...options });
    await opened.page.goto(server.address());
    return opened;
  }

  const selected = (page) => page.getAttribute("#toolPicker", "data-active");

  test("arrow keys, Home and End move the selection along the tabs, wrapping around", async () => {
    const server = allMissing();
    const { context, page, problems } = await visit(server);
    await untilText(page, "#emptyTitle", "Claude Code CLI not found");
    await page.focus("#tab-claude");
    await page.evaluate(() => {
      window.prevented = [];
      document.addEventListener("keydown", (event) => window.prevented.push(event.defaultPrevented));
    });
    const steps = [
      ["ArrowRight", "codex", true],
      ["ArrowRight", "antigravity", true],
      ["ArrowRight", "claude", true],
      ["ArrowLeft", "antigravity", true],
      ["Home", "claude", true],
      ["End", "antigravity", true],
      ["ArrowDown", "antigravity", false],
      ["a", "antigravity", false],
    ];
    for (const [key, expected, handled] of steps) {
      await page.keyboard.press(key);
      assert.equal(await selected(page), expected, `${key} selects ${expected}`);
      assert.equal(await page.evaluate(() => document.activeElement.id), `tab-${expected}`);
      assert.equal(await page.evaluate(() => window.prevented.at(-1)), handled, `${key} default suppressed: ${handled}`);
    }
    const tabIndexes = await page.$$eval('[role="tab"]', (tabs) => tabs.map((t) => [t.id, t.tabIndex, t.getAttribute("aria-selected")]));
    assert.deepEqual(tabIndexes, [["tab-claude", -1, "false"], ["tab-codex", -1, "false"], ["tab-antigravity", 0, "true"]]);
    await untilText(page, "#emptyTitle", "Antigravity CLI not found");
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("clicking the tab already selected starts no new request", async () => {
    const server = allMissing();
    const { context, page, problems } = await visit(server);
    await untilText(page, "#emptyTitle", "Claude Code CLI not found");
    await page.click("#tab-claude");
    await page.click("#tab-codex");
    await untilText(page, "#emptyTitle", "Codex not found");
    await page.click("#tab-codex");
    assert.deepEqual((await pageRequests(page)).filter((api) => api.startsWith("usage/")), ["usage/claude", "usage/codex"]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("switching away and back before the answer shares one request and shows the last selection", async () => {
    const claudeGate = deferred();
    const server = new FakeServer({ tools: { antigravity: true, claude: true, codex: true } });
    const t = now();
    server.setUsage("claude", answer.after(claudeGate.promise, answer.json(threeMeters(t))));
    server.setUsage("antigravity", ready(t, [{ label: "Gemini Pro", remaining: 3 }]));
    const { context, page, problems } = await visit(server);
    await untilText(page, "#emptyTitle", "Checking Claude Code…");
    await page.click("#tab-antigravity");
    await until(async () => (await page.$$eval(".metric h2", (hs) => hs.map((h) => h.textContent))).join() === "Gemini Pro", { what: "Antigravity meters" });
    await page.click("#tab-claude");
    await untilText(page, "#emptyTitle", "Checking Claude Code…");
    claudeGate.resolve();
    await until(async () => (await page.$$eval(".metric h2", (hs) => hs.length)) === 3, { what: "Claude meters" });
    assert.equal(server.apiCalls("usage/claude").length, 1, "the second visit reuses the request in flight");
    assert.equal(await selected(page), "claude");
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("a slower answer for an earlier selection never replaces a newer one", async () => {
    const claudeGate = deferred();
    const codexGate = deferred();
    const t = now();
    const server = new FakeServer();
    server.setUsage("claude", answer.after(claudeGate.promise, answer.json(threeMeters(t))));
    server.setUsage("codex", answer.after(codexGate.promise, answer.json({ state: "signedOut", checkedAt: t })));
    const { context, page, problems } = await visit(server);
    await untilText(page, "#emptyTitle", "Checking Claude Code…");
    await page.click("#tab-codex");
    claudeGate.resolve();
    await until(() => server.apiCalls("usage/codex").length === 1, { what: "the Codex request" });
    await answerReached(page, "usage/claude");
    assert.equal(await text(page, "#emptyTitle"), "Checking Codex…");
    assert.equal(await page.locator("#empty").isVisible(), true, "the Claude answer is thrown away");
    assert.equal(await page.locator("#ready").isVisible(), false);
    codexGate.resolve();
    await untilText(page, "#emptyTitle", "Not signed in");
    assert.equal(await page.locator("#ready").isVisible(), false);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the quick card opens on hover and focus, pins on click and closes by its rules", async () => {
    const server = new FakeServer({ usage: { claude: threeMeters(now()) } });
    const { context, page, problems } = await visit(server);
    await untilText(page, "#statusLabel", "Signed in");
    const open = async () => !(await page.evaluate(() => document.getElementById("quickCard").hidden));
    const expanded = () => page.getAttribute("#quickTrigger", "aria-expanded");

    await page.hover("#quickTrigger");
    assert.equal(await open(), true, "hover opens");
    assert.equal(await expanded(), "true");
    assert.match(await text(page, "#quickRows"), /5-hour limit · 37.5% remaining/);
    await page.mouse.move(5, 5);
    assert.equal(await open(), false, "leaving closes an unpinned card");
    assert.equal(await expanded(), "false");

    await page.click("#quickTrigger");
    await page.mouse.move(5, 300);
    assert.equal(await open(), true, "a click pins it open");
    await page.click("#quickTrigger");
    assert.equal(await open(), false, "a second click closes it");

    await page.click("#quickTrigger");
    await page.mouse.click(5, 600);
    assert.equal(await open(), false, "a press outside closes it");

    await page.focus("#quickTrigger");
    assert.equal(await open(), true, "focus opens");
    await page.keyboard.press("Escape");
    assert.equal(await open(), false, "Escape closes");
    assert.equal(await page.evaluate(() => document.activeElement.id), "quickTrigger");

    await page.keyboard.press("Shift+Tab");
    await page.focus("#quickTrigger");
    assert.equal(await open(), true);
    await page.keyboard.press("Shift+Tab");
    assert.equal(await page.evaluate(() => document.activeElement.id), "refresh");
    assert.equal(await open(), false, "focus leaving the area closes it");
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the help dialog opens with the selected tool's section and closes by button or backdrop", async () => {
    const server = allMissing({ tools: { antigravity: false, claude: false, codex: true } });
    const { context, page, problems } = await visit(server);
    await untilText(page, "#emptyTitle", "Codex not found");
    const openSections = () => page.$$eval("#guide details", (ds) => ds.filter((d) => d.open).map((d) => d.id));
    const dialogOpen = () => page.evaluate(() => document.getElementById("guide").open && document.querySelector("dialog:modal") !== null);

    for (const opener of ["#help", "#setup", "#footAction"]) {
      await page.click(opener);
      assert.equal(await dialogOpen(), true, `${opener} opens the dialog`);
      assert.deepEqual(await openSections(), ["details-codex"]);
      await page.click("#guideTitle");
      assert.equal(await dialogOpen(), true, "a click inside keeps it open");
      await page.click("#closeHelp");
      assert.equal(await dialogOpen(), false);
    }

    await page.click("#help");
    await page.click("#details-claude summary");
    assert.deepEqual(await openSections(), ["details-claude", "details-codex"]);
    const box = await page.locator("#guide").boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height + 15);
    assert.equal(await dialogOpen(), false, "a click on the backdrop closes it");
    await page.click("#footAction");
    assert.deepEqual(await openSections(), ["details-codex"], "each opening shows only the selected tool's section");
    assert.deepEqual(problems, []);
    await context.close();
  });

  // A presence request that gets no answer at all means the program has
  // stopped, which the page says; it keeps trying all the same.
  const presenceEnds = [
    ["ends", answer.json(".\n"), "Claude Code CLI not found"],
    ["fails with 500", answer.status(500), "Claude Code CLI not found"],
    ["fails to connect", answer.refused(), "Pelloquin has stopped"],
  ];

  for (const [what, reply, title] of presenceEnds) {
    test(`a presence stream that ${what} is retried 3.5 seconds later`, async () => {
      const server = allMissing({ presence: reply });
      const { context, page, problems } = await openPage(browser, { server });
      await freezeClock(page);
      await page.goto(server.address());
      await untilText(page, "#emptyTitle", title);
      assert.equal((await pageRequests(page, "presence")).length, 1);
      await page.clock.runFor(3400);
      assert.equal((await pageRequests(page, "presence")).length, 1, "not before 3.5 seconds");
      await page.clock.runFor(150);
      await until(() => server.apiCalls("presence").length === 2, { what: "the second presence request" });
      // The page sets its next retry once the answer has reached it, as after the first.
      await runClockUntil(page, () => server.apiCalls("presence").length === 3, { what: "the third presence request" });
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("a hidden page makes no request but the presence stream and checks at once when shown", async () => {
    const server = new FakeServer({ usage: { claude: threeMeters(now()) }, presence: answer.json(".\n") });
    const { context, page, problems } = await openPage(browser, { server });
    await controllablePageVisibility(context);
    await page.clock.install();
    await page.goto(server.address());
    await untilText(page, "#statusLabel", "Signed in");
    const before = (await pageRequests(page)).length;
    await page.evaluate(() => window.setPageHidden(true));
    await page.clock.runFor(5 * 60 * 1000);
    const during = (await pageRequests(page)).slice(before);
    assert.ok(during.length > 0, "the presence stream goes on");
    assert.deepEqual([...new Set(during)], ["presence"]);
    await page.evaluate(() => window.setPageHidden(false));
    await until(() => server.apiCalls("usage/claude").length === 2, { what: "a check as soon as the page is visible" });
    assert.deepEqual(problems, []);
    await context.close();
  });
});
