"use strict";
// What the figures say at a glance: low and reached windows in words and in
// forced colours, an old reading with its time, the plan, the document title,
// one digit system per row, a reset time no date can hold, and Claude's setup
// lines.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FakeServer, animationsDone, eachEngine, freezeClock, idle, openPage, runClockUntil, spoken, text, until, untilText } = require("./support/harness");
const { differingPixels } = require("./support/pixels");
const { ready, threeMeters } = require("./support/readings");

const shots = path.join(__dirname, "screenshots");
fs.mkdirSync(shots, { recursive: true });

// A Unix second at which the page's clock is stopped: 12:00:05 UTC.
const noon = Date.UTC(2026, 11, 19, 12, 0, 0);

eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  const now = () => Math.floor(Date.now() / 1000);
  async function frozenVisit(makeServer, { at = noon, contextOptions, from = browser } = {}) {
    const opened = await openPage(from, { contextOptions });
    const t = await freezeClock(opened.page, at);
    const server = makeServer(t);
    await server.attach(opened.context);
    await opened.page.goto(server.address());
    return { ...opened, server, t };
  }

  const rowsShown = (page) => page.$$eval(".metric", (blocks) => blocks.map((b) => ({
    label: b.querySelector("h2").textContent,
    look: ["low", "reached"].filter((c) => b.classList.contains(c)).join(),
    timing: b.querySelector(".timing").hidden ? "" : b.querySelector(".timing").textContent,
  })));

  // Readings, and the rows and the status they show. How near its limit a
  // row is comes from the program, as its "level".
  const warningCases = [
    ["a low window", (t) => [{ label: "5-hour limit", remaining: 60, resetsAt: t + 3600 }, { label: "Weekly limit", remaining: 20, resetsAt: t + 7200, level: "low" }],
      "Running low", [["5-hour limit", "", "Resets in 1h"], ["Weekly limit", "low", "Running low · resets in 2h"]]],
    ["a window at its limit", (t) => [{ label: "5-hour limit", remaining: 0, resetsAt: t + 7200, level: "reached" }, { label: "Weekly limit", remaining: 15, level: "low" }],
      "Limit reached · resets in 2h", [["5-hour limit", "reached", "Limit reached · resets in 2h"], ["Weekly limit", "low", "Running low"]]],
    ["two windows at their limits, the status giving the later reset", (t) => [{ label: "5-hour limit", remaining: 0.04, resetsAt: t + 7200, level: "reached" }, { label: "Weekly limit", remaining: 0, resetsAt: t + 3 * 86400, level: "reached" }],
      "Limit reached · resets in 3d", [["5-hour limit", "reached", "Limit reached · resets in 2h"], ["Weekly limit", "reached", "Limit reached · resets in 3d"]]],
    ["no uses left", () => [{ label: "Premium requests", remaining: 0, available: 0, level: "reached" }],
      "Limit reached", [["Premium requests", "reached", "Limit reached"]]],
    ["room left at 20.1 %", (t) => [{ label: "5-hour limit", remaining: 20.1, resetsAt: t + 60 * 60 }],
      "Signed in", [["5-hour limit", "", "Resets in 1h"]]],
    // The page keeps no thresholds of its own: the program's word decides.
    ["45 % that the program calls low", (t) => [{ label: "5-hour limit", remaining: 45, resetsAt: t + 60 * 60, level: "low" }],
      "Running low", [["5-hour limit", "low", "Running low · resets in 1h"]]],
    ["a level word the page does not know", (t) => [{ label: "5-hour limit", remaining: 5, resetsAt: t + 60 * 60, level: "toString" }],
      "Signed in", [["5-hour limit", "", "Resets in 1h"]]],
  ];

  test("low and reached windows say so in their rows and in the status", async () => {
    const { context, page, problems, server, t } = await frozenVisit((start) => new FakeServer({ usage: { claude: ready(start, warningCases[0][1](start)) } }));
    for (const [index, [what, rows, status, expected]] of warningCases.entries()) {
      server.setUsage("claude", ready(t, rows(t)));
      if (index > 0) await page.click("#refresh");
      await until(async () => server.apiCalls("usage/claude").length === index + 1 && idle(page), { what });
      assert.equal(await text(page, "#statusLabel"), status, what);
      assert.deepEqual((await rowsShown(page)).map((r) => [r.label, r.look, r.timing]), expected, what);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("crossing into low and into reached is announced once, and again after the window left it", async () => {
    const { context, page, problems, server, t } = await frozenVisit((start) => new FakeServer({ usage: { claude: ready(start, [{ label: "5-hour limit", remaining: 50, resetsAt: start + 7200 }]) } }));
    await until(() => idle(page), { what: "the first answer" });
    const steps = [
      [18, "low", ["Claude Code, 5-hour limit: running low, 18% remaining."]],
      [18, "low", []],
      [0, "reached", ["Claude Code, 5-hour limit: limit reached, resets in 2h."]],
      [0, "reached", []],
      [100, undefined, ["Claude Code usage changed: 5-hour limit 100% remaining."]],
      [10, "low", ["Claude Code, 5-hour limit: running low, 10% remaining."]],
    ];
    for (const [index, [remaining, level, told]] of steps.entries()) {
      const before = (await spoken(page)).length;
      server.setUsage("claude", ready(t, [{ label: "5-hour limit", remaining, resetsAt: t + 7200 + 60 * (index + 1), level }]));
      await runClockUntil(page, () => server.apiCalls("usage/claude").length === index + 2, { what: `check ${index + 2}` });
      await until(() => idle(page), { what: `answer ${index + 2}` });
      assert.deepEqual((await spoken(page)).slice(before), told, `at ${remaining} %`);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("in forced colours low and reached tracks differ in shape and their words stand out", async () => {
    const forced = await engine.launch({ forcedColors: true });
    try {
      const t = now();
      const server = new FakeServer({ usage: { claude: ready(t, [
        { label: "Normal", remaining: 50, resetsAt: t + 3600 },
        { label: "Low", remaining: 15, resetsAt: t + 3600, level: "low" },
        { label: "Reached", remaining: 0, resetsAt: t + 7200, level: "reached" },
      ]) } });
      const { context, page, problems } = await openPage(forced, { server });
      await page.goto(server.address());
      await untilText(page, "#statusLabel", "Limit reached · resets in 2h");
      await animationsDone(page);
      await page.screenshot({ path: path.join(shots, `forced-colors-warnings-${engine.name}.png`) });
      // The end of each track, where no fill reaches: only the track's own edge.
      const ends = [];
      for (const index of [1, 2, 3]) {
        const box = await page.locator(`.metric:nth-child(${index}) .track`).boundingBox();
        ends.push(await page.screenshot({ clip: { x: Math.floor(box.x + box.width * 0.6), y: Math.floor(box.y), width: 60, height: Math.ceil(box.height) } }));
      }
      assert.ok(differingPixels(ends[0], ends[1]) > 0, "a low track differs from a normal one");
      assert.ok(differingPixels(ends[0], ends[2]) > 0, "a reached track differs from a normal one");
      assert.ok(differingPixels(ends[1], ends[2]) > 0, "a reached track differs from a low one");
      const { inkContrast } = require("./support/pixels");
      for (const selector of [".metric:nth-child(2) .alert", ".metric:nth-child(3) .alert", "#statusLabel"]) {
        assert.ok(await inkContrast(page, selector) >= 3, `${selector} stands out`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await forced.close();
    }
  });

  // Claude's reading is shown from its snapshot until its windows reset; one
  // older than 15 minutes says when it was taken, with the day unless today.
  const ageCases = [
    ["14 minutes", noon / 1000 + 5 - 14 * 60, "Resets in 1h"],
    ["40 minutes", noon / 1000 + 5 - 40 * 60, "Resets in 1h · as of 11:20 AM"],
    ["a day", Date.UTC(2026, 11, 18, 9, 42, 0) / 1000, "Resets in 1h · as of Dec 18, 9:42 AM"],
  ];

  test("an old reading says when it was taken", async () => {
    const { context, page, problems, server, t } = await frozenVisit((start) => new FakeServer({ usage: { claude: ready(ageCases[0][1], [{ label: "5-hour limit", remaining: 40, resetsAt: start + 3600 }]) } }));
    assert.equal(await page.evaluate(() => Intl.DateTimeFormat().resolvedOptions().timeZone), "UTC", "the page runs in UTC (tests/web/run.sh)");
    for (const [index, [age, checkedAt, timing]] of ageCases.entries()) {
      server.setUsage("claude", ready(checkedAt, [{ label: "5-hour limit", remaining: 40, resetsAt: t + 3600 }]));
      if (index > 0) await page.click("#refresh");
      await until(async () => server.apiCalls("usage/claude").length === index + 1 && idle(page), { what: age });
      assert.deepEqual((await rowsShown(page)).map((r) => r.timing), [timing], age);
      assert.equal(await text(page, ".metric strong b"), "40%");
    }
    await page.screenshot({ path: path.join(shots, `as-of-${engine.name}.png`) });
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Codex's own limits of a model come after the main rows under its name;
  // a reached one names the credits left, and the name is text, never markup.
  const model = "<img src=x onerror=alert(1)>";
  test("extra limits are drawn as rows of their own, with their warnings, the credits beside a reached one and the title's figure", async () => {
    const rows = (t) => [
      { label: "5-hour limit", remaining: 64, resetsAt: t + 7800 },
      { label: "Weekly limit", remaining: 81, resetsAt: t + 3 * 86400 },
      { label: model + " · 5-hour limit", remaining: 0, resetsAt: t + 7800, level: "reached" },
      { label: "GPT-5 mini · Weekly limit", remaining: 12.5, resetsAt: t + 86400, level: "low" },
    ];
    const credits = { balance: "120", unlimited: false };
    const { context, page, problems } = await frozenVisit((t) => new FakeServer({ tools: { antigravity: false, claude: false, codex: true },
      usage: { codex: ready(t, rows(t), { plan: "plus", credits }) } }));
    await untilText(page, "#statusLabel", "Limit reached · 120 credits left · resets in 2h 10m");
    assert.deepEqual((await rowsShown(page)).map((r) => [r.label, r.look, r.timing]), [
      ["5-hour limit", "", "Resets in 2h 10m"],
      ["Weekly limit", "", "Resets in 3d"],
      [model + " · 5-hour limit", "reached", "Limit reached · 120 credits left · resets in 2h 10m"],
      ["GPT-5 mini · Weekly limit", "low", "Running low · resets in 1d"],
    ]);
    assert.equal(await page.evaluate(() => document.querySelectorAll("img:not(.brand img):not(#emblemApp)").length), 0, "no markup from a label");
    assert.equal(await page.evaluate(() => document.title), "0% · Codex · Pelloquin");
    assert.equal(await page.getAttribute(".metric:nth-child(3) .track", "aria-valuetext"), "0% remaining, limit reached");
    assert.deepEqual(await spoken(page), [`Codex, ${model} · 5-hour limit: limit reached, resets in 2h 10m. Codex, GPT-5 mini · Weekly limit: running low, 12.5% remaining.`]);
    await page.click("#quickTrigger");
    assert.deepEqual(await page.$$eval(".quickRow", (lines) => lines.map((l) => l.textContent)), [
      "5-hour limit · 64% remaining", "Weekly limit · 81% remaining", model + " · 5-hour limit · 0% remaining", "GPT-5 mini · Weekly limit · 12.5% remaining", "Credits · 120 left",
    ]);
    await page.screenshot({ path: path.join(shots, `extra-limits-${engine.name}.png`) });
    assert.deepEqual(problems, []);
    await context.close();
  });

  // The balance as the tool wrote it, in the locale's format and never
  // rounded; nothing when there is none to show.
  const creditCases = [
    [{ balance: "120", unlimited: false }, "Signed in · 120 credits"],
    [{ balance: "1", unlimited: false }, "Signed in · 1 credit"],
    [{ balance: "12345678901234567890.125", unlimited: false }, "Signed in · 12,345,678,901,234,567,890.125 credits"],
    [{ balance: "0.05", unlimited: false }, "Signed in · 0.05 credits"],
    [{ unlimited: true }, "Signed in · Unlimited credits"],
    [{ unlimited: false }, "Signed in"],
    [{ balance: 120, unlimited: false }, "Signed in"],
    [{ balance: "1e3", unlimited: false }, "Signed in"],
    [undefined, "Signed in"],
  ];

  test("the status carries the credits a reading reports", async () => {
    const t = now();
    const server = new FakeServer({ tools: { antigravity: false, claude: false, codex: true }, usage: { codex: threeMeters(t) } });
    const { context, page, problems } = await openPage(browser, { server });
    for (const [index, [credits, status]] of creditCases.entries()) {
      server.setUsage("codex", { ...threeMeters(t), ...(credits !== undefined && { credits }) });
      if (index === 0) await page.goto(server.address());
      else await page.click("#refresh");
      await until(async () => server.apiCalls("usage/codex").length === index + 1 && idle(page), { what: `credits ${JSON.stringify(credits)}` });
      assert.equal(await text(page, "#statusLabel"), status, JSON.stringify(credits));
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  const planCases = [
    ["max", "Signed in · Max"],
    ["pro", "Signed in · Pro"],
    ["plus", "Signed in · Plus"],
    ["team", "Signed in · Team"],
    ["max_5x", "Signed in · Max 5x"],
    ["unknown", "Signed in"],
    [undefined, "Signed in"],
    [42, "Signed in"],
    ["<b>max</b>", "Signed in"],
  ];

  test("the status names the plan the tool reports", async () => {
    const t = now();
    const server = new FakeServer({ usage: { claude: threeMeters(t) } });
    const { context, page, problems } = await openPage(browser, { server });
    for (const [index, [plan, status]] of planCases.entries()) {
      server.setUsage("claude", { ...threeMeters(t), ...(plan !== undefined && { plan }) });
      if (index === 0) await page.goto(server.address());
      else await page.click("#refresh");
      await until(async () => server.apiCalls("usage/claude").length === index + 1 && idle(page), { what: `plan ${plan}` });
      assert.equal(await text(page, "#statusLabel"), status, `plan ${JSON.stringify(plan)}`);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the document title leads with the selected tool's lowest percent left", async () => {
    const t = now();
    const server = new FakeServer({ usage: {
      claude: ready(t, [{ label: "5-hour limit", remaining: 80 }, { label: "Weekly limit", remaining: 58 }, { label: "Requests", remaining: 0, available: 3 }]),
      codex: { state: "signedOut", checkedAt: t },
      antigravity: ready(t, [{ label: "Requests", remaining: 0, available: 3 }]),
    } });
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    const title = () => page.evaluate(() => document.title);
    await until(async () => (await title()) === "58% · Claude Code · Pelloquin", { what: "Claude's title" });
    await page.click("#tab-codex");
    await untilText(page, "#emptyTitle", "Not signed in");
    assert.equal(await title(), "Pelloquin");
    await page.click("#tab-antigravity");
    await until(async () => (await title()) === "Antigravity · Pelloquin", { what: "a title without a percent row" });
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Firefox's own default locale is its build's; there the test gives the
  // page's formats the locale instead.
  async function inLocale(locale) {
    if (engine.name === "chromium") return { contextOptions: { locale } };
    return { beforeLoad: (page) => page.context.addInitScript((tag) => {
      const NumberFormat = Intl.NumberFormat;
      Intl.NumberFormat = function (locales, options) { return new NumberFormat(locales ?? tag, options); };
      for (const name of ["toLocaleString", "toLocaleTimeString", "toLocaleDateString"]) {
        const original = Date.prototype[name];
        Date.prototype[name] = function (locales, options) { return original.call(this, locales ?? tag, options); };
      }
    }, locale) };
  }

  test("in ar-EG every number of a row is in one digit system", async () => {
    const t = now();
    const server = new FakeServer({ usage: { claude: ready(t - 40 * 60, [
      { label: "Session limit", remaining: 37.5, resetsAt: t + 90 * 60 },
      { label: "Weekly limit", remaining: 12, resetsAt: t + 1500 * 60 },
    ]) } });
    const { context, page, problems } = await openPage(browser, { server, ...(await inLocale("ar-EG")) });
    await page.goto(server.address());
    await until(() => page.locator(".metric").first().isVisible(), { what: "the meters" });
    // Once the first meters are painted the resets also say their clock time.
    await until(() => page.$$eval(".metric .clock", (clocks) => clocks.every((c) => c.textContent !== "")), { what: "the reset clock times" });
    const texts = await page.$$eval(".metric", (blocks) => blocks.map((b) => b.textContent));
    texts.push(await text(page, "#updated"), await page.evaluate(() => document.title));
    for (const shown of texts) {
      assert.doesNotMatch(shown, /[0-9%]/, `no Latin digit or percent sign in ${shown}`);
      assert.match(shown, /[٠-٩]/, `Arabic-Indic digits in ${shown}`);
    }
    assert.match(await text(page, ".metric strong b"), /^٣٧٫٥\s?٪/, "the locale's percent sign");
    assert.deepEqual(problems, []);
    await context.close();
  });

  // At noon, so that the sound row's reset an hour later falls on the same day.
  test("a reset time that no date can hold leaves its row out and the rest is drawn", async () => {
    const { context, page, problems } = await frozenVisit((t) => new FakeServer({ usage: { claude: ready(t, [
      { label: "Beyond dates", remaining: 50, resetsAt: 9e15 },
      { label: "Just beyond", remaining: 50, resetsAt: 8.64e12 + 1 },
      { label: "Not an integer", remaining: 50, resetsAt: 1.5e300 },
      { label: "Weekly limit", remaining: 60, resetsAt: t + 3600 },
    ]) } }));
    await untilText(page, "#statusLabel", "Signed in");
    const shown = await rowsShown(page);
    assert.deepEqual(shown.map((r) => r.label), ["Weekly limit"]);
    assert.match(shown[0].timing, /^Resets in 1h( · \d{1,2}:\d\d [AP]M)?$/);
    assert.deepEqual(problems, [], "nothing throws");
    await context.close();
  });

  // Where Claude has no reading, the page shows the settings lines that make
  // Claude Code run this program, with its own path from the tools answer.
  const setupCases = [
    ["C:\\Program Files\\Pelloquin\\Pelloquin.exe", "C:/\"Program Files\"/Pelloquin/Pelloquin.exe --claude-statusline"],
    ["C:\\Users\\Ann Lee\\Apps\\Pelloquin\\Pelloquin.exe", "C:/Users/\"Ann Lee\"/Apps/Pelloquin/Pelloquin.exe --claude-statusline"],
    ["D:\\Tools\\Pelloquin\\Pelloquin.exe", "D:/Tools/Pelloquin/Pelloquin.exe --claude-statusline"],
  ];

  for (const [program, command] of setupCases) {
    test(`Claude's setup lines carry the program's path ${program}`, async () => {
      const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: true, program }, usage: {
        claude: { state: "unavailable", checkedAt: now() },
        codex: { state: "unavailable", checkedAt: now() },
      } });
      const { context, page, problems } = await openPage(browser, { server });
      await page.goto(server.address());
      await untilText(page, "#emptyTitle", "Signed in · Usage unavailable");
      assert.match(await text(page, "#emptyText"), /add these lines to Claude Code’s settings file, %USERPROFILE%\\\.claude\\settings\.json/);
      const lines = await text(page, "#setupCode");
      assert.deepEqual(JSON.parse("{" + lines + "}"), { statusLine: { type: "command", command } });
      assert.equal(lines.split("\n")[0], "\"statusLine\": {");
      await page.screenshot({ path: path.join(shots, `setup-lines-${engine.name}.png`) });
      await page.click("#setup");
      assert.equal(await page.locator("#guideSetup").isVisible(), true, "the help shows them too");
      assert.equal(await text(page, "#guideSetupCode"), lines);
      await page.click("#closeHelp");
      await page.click("#tab-codex");
      await until(async () => (await text(page, "#emptyText")).startsWith("This account didn’t report"), { what: "Codex's text" });
      assert.equal(await page.locator("#setupLines").isVisible(), false, "only Claude has the lines");
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("without the program's path Claude's text points at the status line as before", async () => {
    const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: false }, usage: { claude: { state: "unavailable", checkedAt: now() } } });
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    await untilText(page, "#emptyTitle", "Signed in · Usage unavailable");
    assert.equal(await text(page, "#emptyText"), "Connect Claude Code’s status line to share your latest usage. No numbers are shown until it reports a reading.");
    assert.equal(await page.locator("#setupLines").isVisible(), false);
    await page.click("#setup");
    assert.equal(await page.locator("#guideSetup").isVisible(), false, "the help keeps to README.txt");
    assert.deepEqual(problems, []);
    await context.close();
  });
});
