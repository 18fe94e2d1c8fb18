"use strict";
// Every tool's tab at a glance: its lowest figure and level from what the
// program already knows, when the page asks for that, how it looks, and the
// window's message that opens the page on a tool.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FakeServer, animationsDone, answer, answersTaken, controllablePageVisibility, deferred, eachEngine, freezeClock, idle, openPage, pageRequests, until, untilText } = require("./support/harness");
const { contrastInside } = require("./support/pixels");
const { knownTools, ready, threeMeters } = require("./support/readings");

const shots = path.join(__dirname, "screenshots");
fs.mkdirSync(shots, { recursive: true });

// Per tab: its figure as drawn, the name a screen reader reads (its label
// unless the tab names itself), and its mark.
const tabsShown = (page) => page.$$eval('[role="tab"]', (tabs) => tabs.map((tab) => {
  const glance = tab.querySelector(".glance");
  const name = tab.getAttribute("aria-label") ?? tab.querySelector("span").textContent;
  return [tab.dataset.tool, glance.textContent, name, glance.querySelector("use")?.getAttribute("href") || ""];
}));

const knownShown = [
  ["claude", "12.5%", "Claude, 12.5% remaining, running low", "#lowMark"],
  ["codex", "0%", "Codex, 0% remaining, limit reached", "#reachedMark"],
  ["antigravity", "1,234", "Antigravity, 1,234 remaining", ""],
];

const untilTabs = (page, expected, what) => until(async () => JSON.stringify(await tabsShown(page)) === JSON.stringify(expected), { what })
  .catch(async (error) => {
    error.message += ` (the tabs show ${JSON.stringify(await tabsShown(page))})`;
    throw error;
  });

// The page has had the whole answer to its latest glance request (its
// resource timing entry), then a task of its own to deal with it. Not under
// a fake clock, whose `performance` lists no entries.
async function glanceAnswered(page, count) {
  await until(() => page.evaluate((n) => performance.getEntriesByType("resource").filter((e) => e.name.endsWith("/api/glance")).length >= n, count),
    { what: `glance answer ${count}` });
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  const now = () => Math.floor(Date.now() / 1000);

  test("every tool's tab shows its lowest figure and level without switching or running another tool", async () => {
    const t = now();
    const held = deferred();
    const server = new FakeServer({ usage: { claude: answer.after(held.promise, answer.json(threeMeters(t))) }, glance: knownTools(t) });
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    // The figures come from what the program knows, before any usage answer.
    await untilTabs(page, knownShown, "the known figures on every tab");
    held.resolve();
    await until(() => idle(page), { what: "Claude's meters" });
    assert.equal(await page.getAttribute("#toolPicker", "data-active"), "claude");
    assert.deepEqual(server.apiCalls().filter((call) => call.api.startsWith("usage/")).map((call) => call.api), ["usage/claude"]);
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Claude's entry, as the program may send it, and what its tab then shows;
  // each differs from the one before, so the tab visibly follows each answer.
  const entryCases = [
    ["not read yet", { id: "claude" }, ["", "Claude"]],
    ["room left", { id: "claude", state: "ready", checkedAt: 1, lowest: { label: "Weekly limit", remaining: 80 } }, ["80%", "Claude, 80% remaining"]],
    ["a failed check", { id: "claude", state: "error", checkedAt: 1 }, ["", "Claude"]],
    ["at its limit", { id: "claude", state: "ready", level: "reached", lowest: { label: "5-hour limit", remaining: 0.04, level: "reached" } }, ["0%", "Claude, 0% remaining, limit reached"]],
    ["a lowest row no meter could draw", { id: "claude", state: "ready", lowest: { label: "5-hour limit", remaining: 140 } }, ["", "Claude"]],
    ["a level word the page does not know", { id: "claude", state: "ready", level: "__proto__", lowest: { label: "5-hour limit", remaining: 3, level: "__proto__" } }, ["3%", "Claude, 3% remaining"]],
    ["signed out", { id: "claude", state: "signedOut" }, ["", "Claude"]],
  ];

  test("a tab follows its tool's entry; answers of the wrong shape leave the figures, an ended session takes them", async () => {
    const t = now();
    const server = new FakeServer({ usage: { claude: threeMeters(t) }, glance: knownTools(t) });
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    await untilTabs(page, knownShown, "the known figures");
    for (const [what, entry, [drawn, name]] of entryCases) {
      server.setGlance({ tools: [entry, ...knownTools(t).tools.slice(1)] });
      await page.click("#refresh");
      await until(async () => {
        const [claude] = await tabsShown(page);
        return claude[1] === drawn && claude[2] === name;
      }, { what });
      assert.deepEqual((await tabsShown(page)).slice(1), knownShown.slice(1), `${what}: the other tabs keep theirs`);
    }

    server.setGlance(knownTools(t));
    await page.click("#refresh");
    await untilTabs(page, knownShown, "the known figures again");
    // Answers that say nothing leave the figures; one that knows none of
    // the tools shows none.
    const nothingKnown = knownShown.map(([id, , name]) => [id, "", name.split(",")[0], ""]);
    const wrong = [
      [answer.json("not json"), knownShown], [answer.json({ tools: "claude" }), knownShown], [answer.json(null), knownShown], [answer.status(500), knownShown],
      [answer.json({ tools: [{ id: "__proto__", state: "ready", lowest: { label: "x", remaining: 1 } }, 7, null, { id: "Claude" }] }), nothingKnown],
    ];
    for (const [index, [reply, expected]] of wrong.entries()) {
      const asked = (await pageRequests(page, "glance")).length;
      server.setGlance(reply);
      await page.click("#refresh");
      await until(async () => (await pageRequests(page, "glance")).length > asked && idle(page), { what: `wrong answer ${index}` });
      await glanceAnswered(page, asked + 1);
      assert.deepEqual(await tabsShown(page), expected, `wrong answer ${index}`);
    }

    // A page whose session has ended shows no figures of it.
    server.setGlance(knownTools(t));
    await page.click("#refresh");
    await untilTabs(page, knownShown, "the known figures before the session ends");
    server.setGlance(answer.status(403, "Reopen Pelloquin"));
    await page.click("#refresh");
    await until(async () => (await page.locator("#emptyTitle").first().textContent()) === "Open the Pelloquin app", { what: "the detached state" });
    assert.deepEqual(await tabsShown(page), nothingKnown);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the glance is asked at start-up, after each usage answer and once a check interval, never while hidden", async () => {
    const server = new FakeServer({ usage: { claude: threeMeters(now()) } });
    const { context, page, problems } = await openPage(browser, { server });
    await controllablePageVisibility(context);
    const t = await freezeClock(page);
    const first = deferred();
    server.setUsage("claude", answer.after(first.promise, answer.json(threeMeters(t))));
    server.setGlance(knownTools(t));
    const asked = async () => (await pageRequests(page, "glance")).length;
    await page.goto(server.address());
    await untilTabs(page, knownShown, "the figures from the start-up glance");
    assert.equal(await asked(), 1, "one glance at start-up");

    first.resolve();
    await until(async () => (await asked()) === 2 && idle(page), { what: "a glance after the usage answer" });
    await answersTaken(page);

    // The next check's usage answer is held: the glance comes on its own
    // schedule, with the check, and not again before the next interval.
    const second = deferred();
    server.setUsage("claude", answer.after(second.promise, answer.json(threeMeters(t))));
    const later = knownTools(t);
    later.tools[1] = { id: "codex", state: "ready", checkedAt: t + 60, lowest: { label: "Weekly limit", remaining: 40 } };
    server.setGlance(later);
    await page.clock.runFor(61 * 1000);
    assert.equal(await asked(), 3, "the glance of the next interval");
    assert.equal((await pageRequests(page, "usage/claude")).length, 2, "with the check, whose answer is held");
    await untilTabs(page, [knownShown[0], ["codex", "40%", "Codex, 40% remaining", ""], knownShown[2]], "Codex's new figure");
    await page.clock.runFor(45 * 1000);
    assert.equal(await asked(), 3, "no glance within the interval");

    await page.evaluate(() => window.setPageHidden(true));
    second.resolve();
    await until(() => idle(page), { what: "the held usage answer" });
    await page.clock.runFor(5 * 60 * 1000);
    assert.equal(await asked(), 3, "a hidden page asks no glance");
    await page.evaluate(() => window.setPageHidden(false));
    await until(async () => (await asked()) === 4, { what: "the glance wanted while hidden, once shown" });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the window's message opens the page on a tool as a click would, and any other message is ignored", async () => {
    const t = now();
    const server = new FakeServer({ usage: { claude: threeMeters(t), codex: { state: "missing", checkedAt: t }, antigravity: ready(t, [{ label: "Gemini Pro", remaining: 3 }]) } });
    const { context, page, problems } = await openPage(browser, { server });
    // The embedded browser's web message channel, as WebView2 gives it.
    await context.addInitScript(() => {
      const webview = new EventTarget();
      window.chrome = window.chrome || {};
      Object.defineProperty(window.chrome, "webview", { value: webview, configurable: true });
      window.pelloquinPost = (data) => webview.dispatchEvent(new MessageEvent("message", { data }));
    });
    await page.goto(server.address());
    await until(() => idle(page), { what: "Claude's meters" });
    const ignored = ["codex", '{"tool":"codex"}', null, 7, ["codex"], {}, { tool: "Codex" }, { tool: "codex", focus: true },
      { tool: ["codex"] }, { tool: "__proto__" }, { tool: "toString" }, { Tool: "codex" }];
    for (const data of ignored) {
      await page.evaluate((d) => window.pelloquinPost(d), data);
      assert.equal(await page.getAttribute("#toolPicker", "data-active"), "claude", JSON.stringify(data));
    }
    assert.deepEqual(await pageRequests(page, "usage/codex"), [], "no message but the window's own starts a load");

    await page.evaluate(() => window.pelloquinPost({ tool: "codex" }));
    assert.equal(await page.getAttribute("#tab-codex", "aria-selected"), "true");
    assert.equal(await page.getAttribute("#content", "aria-labelledby"), "tab-codex");
    await until(async () => (await page.locator("#emptyTitle").first().textContent()) === "Codex not found", { what: "Codex's state" });
    await page.evaluate(() => window.pelloquinPost({ tool: "antigravity" }));
    await until(async () => (await page.$$eval(".metric h2", (hs) => hs.map((h) => h.textContent))).join() === "Gemini Pro", { what: "Antigravity's meters" });
    assert.deepEqual(problems, []);
    await context.close();
  });

  // 381 px is the 762 px window at 200 % zoom, where the tabs stack their parts.
  for (const width of [762, 381]) {
    test(`at ${width} px the figures fit their tabs and the rail keeps its height when they arrive`, async () => {
      const t = now();
      const held = deferred();
      const server = new FakeServer({ usage: { claude: threeMeters(t) }, glance: answer.after(held.promise, answer.json(knownTools(t))) });
      const { context, page, problems } = await openPage(browser, { server, contextOptions: { viewport: { width, height: 675 } } });
      await page.goto(server.address());
      // The glance is held: the meters are drawn meanwhile.
      await untilText(page, "#statusLabel", "Signed in");
      const rail = async () => (await page.locator("#toolPicker").boundingBox()).height;
      const without = await rail();
      held.resolve();
      await untilTabs(page, knownShown, "the figures");
      await animationsDone(page);
      await page.screenshot({ path: path.join(shots, `glance-${width}-${engine.name}.png`) });
      assert.ok(Math.abs((await rail()) - without) < 0.5, `the rail is ${await rail()} px high, ${without} px before the figures`);
      for (const id of ["claude", "codex", "antigravity"]) {
        const tab = await page.locator(`#tab-${id}`).boundingBox();
        const glance = await page.locator(`#glance-${id}`).boundingBox();
        assert.ok(glance.x >= tab.x && glance.x + glance.width <= tab.x + tab.width + 0.5, `${id}'s figure lies inside its tab`);
        assert.ok(glance.y >= tab.y && glance.y + glance.height <= tab.y + tab.height + 0.5, `${id}'s figure lies inside its tab`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("in forced colours the figures and their marks stand out on the selected tab and the others", async () => {
    const forced = await engine.launch({ forcedColors: true });
    try {
      const t = now();
      const server = new FakeServer({ usage: { claude: threeMeters(t) }, glance: knownTools(t) });
      const { context, page, problems } = await openPage(forced, { server });
      await page.goto(server.address());
      await untilTabs(page, knownShown, "the figures");
      await animationsDone(page);
      await page.screenshot({ path: path.join(shots, `forced-colors-glance-${engine.name}.png`) });
      const faint = [];
      for (const selector of ["#glance-claude", "#glance-claude .glanceMark", "#glance-codex", "#glance-codex .glanceMark", "#glance-antigravity"]) {
        const box = await page.locator(selector).boundingBox();
        const clip = { x: Math.floor(box.x), y: Math.floor(box.y), width: Math.ceil(box.width), height: Math.ceil(box.height) };
        const contrast = contrastInside(await page.screenshot({ clip }));
        if (contrast < 3) faint.push(`${selector} (${contrast.toFixed(2)})`);
      }
      assert.deepEqual(faint, [], "these stand out too little");
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await forced.close();
    }
  });
});
