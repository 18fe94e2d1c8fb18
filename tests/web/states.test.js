"use strict";
// What the page shows for each answer: the tool it starts with, the meters of
// a ready reading, the empty states and their texts, and failed requests.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { FakeServer, answer, answerReached, deferred, eachEngine, openPage, text, isHidden, until, untilText } = require("./support/harness");
const { ready, threeMeters } = require("./support/readings");

eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  const now = () => Math.floor(Date.now() / 1000);

  async function visit(server) {
    const opened = await openPage(browser, { server });
    await opened.page.goto(server.address());
    return opened;
  }

  const startCases = [
    ["the first installed tool in the order Claude, Codex, Antigravity", answer.json({ antigravity: true, claude: false, codex: true }), "codex"],
    ["Antigravity when it is the only one installed", answer.json({ antigravity: true, claude: false, codex: false }), "antigravity"],
    ["Claude when none is installed", answer.json({ antigravity: false, claude: false, codex: false }), "claude"],
    ["Claude when the tools request fails", answer.status(500), "claude"],
    ["Claude when the tools answer is not JSON", answer.json("<html>"), "claude"],
  ];

  const missingTitles = { claude: "Claude Code CLI not found", codex: "Codex not found", antigravity: "Antigravity CLI not found" };

  // Claude's reading is asked for beside the tools answer. Where another tool
  // is picked, Claude's answer comes last and must not replace it; where
  // Claude is picked, the first load takes that one request.
  for (const [what, tools, expected] of startCases) {
    test(`starts with ${what}`, async () => {
      const claudeGate = deferred();
      const server = new FakeServer();
      server.answers.tools = tools;
      for (const id of ["codex", "antigravity"]) server.setUsage(id, { state: "missing", checkedAt: now() });
      const claudeMissing = answer.json({ state: "missing", checkedAt: now() });
      server.setUsage("claude", expected === "claude" ? claudeMissing : answer.after(claudeGate.promise, claudeMissing));
      const { context, page, problems } = await visit(server);
      await untilText(page, "#emptyTitle", missingTitles[expected]);
      claudeGate.resolve();
      // Once the page has Claude's answer, it still shows the tool it picked.
      await answerReached(page, "usage/claude");
      assert.equal(await text(page, "#emptyTitle"), missingTitles[expected]);
      const usageCalls = expected === "claude" ? ["usage/claude"] : ["usage/claude", "usage/" + expected];
      assert.deepEqual(server.apiCalls().filter((c) => c.api.startsWith("usage/")).map((c) => c.api).sort(), usageCalls.sort());
      assert.equal(await page.getAttribute("#toolPicker", "data-active"), expected);
      assert.equal(await page.getAttribute(`#tab-${expected}`, "aria-selected"), "true");
      assert.equal(await page.getAttribute(`#tab-${expected}`, "tabindex"), "0");
      assert.equal(await page.getAttribute("#content", "aria-labelledby"), `tab-${expected}`);
      assert.equal(await page.getAttribute("#emptyGlyph", "href"), `#${expected}`);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("a ready reading is drawn as meters with their values, bars and reset lines", async () => {
    const t = now();
    const server = new FakeServer({ usage: { claude: threeMeters(t) } });
    const { context, page, problems } = await visit(server);
    await untilText(page, "#statusLabel", "Signed in");
    assert.equal(await isHidden(page, "empty"), true);
    const meters = await page.$$eval(".metric", (blocks) => blocks.map((b) => ({
      title: b.querySelector("h2").textContent,
      value: b.querySelector("strong").textContent,
      bold: b.querySelector("strong b").textContent,
      full: b.classList.contains("full"),
      barHidden: b.querySelector(".track").hidden,
      name: b.querySelector(".track").getAttribute("aria-label"),
      now: b.querySelector(".track").getAttribute("aria-valuenow"),
      valueText: b.querySelector(".track").getAttribute("aria-valuetext"),
      level: b.querySelector(".fill").style.getPropertyValue("--level"),
      timingHidden: b.querySelector(".timing").hidden,
      reset: b.querySelector("time").textContent,
      dateTime: b.querySelector("time").getAttribute("datetime"),
    })));
    assert.deepEqual(meters, [
      { title: "5-hour limit", value: "37.5% remaining", bold: "37.5%", full: false, barHidden: false, name: "5-hour limit remaining",
        now: "37.5", valueText: "37.5% remaining", level: "0.375", timingHidden: false, reset: "Resets in 1h 30m",
        dateTime: new Date((t + 5400) * 1000).toISOString() },
      { title: "Weekly limit", value: "100% remaining", bold: "100%", full: true, barHidden: false, name: "Weekly limit remaining",
        now: "100", valueText: "100% remaining", level: "1", timingHidden: false, reset: "Resets in 1d 1h",
        dateTime: new Date((t + 90000) * 1000).toISOString() },
      { title: "Premium requests", value: "1,234 remaining", bold: "1,234", full: false, barHidden: true, name: "Premium requests remaining",
        now: "0", valueText: "1,234 remaining", level: "0", timingHidden: true, reset: "", dateTime: null },
    ]);
    assert.deepEqual(await page.$$eval("#quickRows > *", (lines) => lines.map((l) => [l.textContent, l.querySelector("strong").textContent])), [
      ["5-hour limit · 37.5% remaining", "37.5% remaining"],
      ["Weekly limit · 100% remaining", "100% remaining"],
      ["Premium requests · 1,234 remaining", "1,234 remaining"],
    ]);
    assert.equal(await text(page, "#updated"), "Just now");
    // The local date and time tooltips follow once the meters are painted.
    await until(async () => /^Reading: ./.test(await page.getAttribute("#updated", "title") || ""), { what: "the reading's tooltip" });
    assert.deepEqual(await page.$$eval(".metric time", (times) => times.map((time) => time.title)), await page.evaluate((second) => [
      new Date((second + 5400) * 1000).toLocaleString(), new Date((second + 90000) * 1000).toLocaleString(), ""], t));
    assert.deepEqual(problems, []);
    await context.close();
  });

  // The page holds back its first paint of the card until the first answer
  // is shown, for 200 ms at most, so a slow tool still shows its loading state.
  test("before its first answer the page shows only its background, then the loading state if the answer is slow", async () => {
    const gate = deferred();
    const server = new FakeServer({ usage: { claude: answer.after(gate.promise, answer.json(threeMeters(now()))) } });
    const { context, page, problems } = await openPage(browser, { server });
    await context.addInitScript(() => {
      document.addEventListener("DOMContentLoaded", () => {
        window.seenAtParse = getComputedStyle(document.querySelector(".column")).display;
      });
    });
    await page.goto(server.address());
    assert.equal(await page.evaluate(() => window.seenAtParse), "none", "the card waits for the first answer");
    await until(() => page.locator("#emptyTitle").isVisible(), { what: "the loading state to show while the answer is out" });
    assert.equal(await text(page, "#emptyTitle"), "Checking Claude Code…");
    for (const selector of ["#toolPicker", "#help", "footer"]) assert.equal(await page.locator(selector).first().isVisible(), true, selector);
    gate.resolve();
    await untilText(page, "#statusLabel", "Signed in");
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("Codex meters show their own reading, and a redraw reuses the meter blocks", async () => {
    const t = now();
    const server = new FakeServer({ tools: { antigravity: false, claude: false, codex: true } });
    server.setUsage("codex", ready(t, [
      { label: "5-hour limit", remaining: 12.345, resetsAt: t + 3000 },
      { label: "Weekly limit", remaining: 0, resetsAt: t + 60000 },
      { label: "Daily limit", remaining: 44 },
    ]));
    const { context, page, problems } = await visit(server);
    await untilText(page, "#statusLabel", "Limit reached · resets in 16h 40m");
    const values = () => page.$$eval(".metric strong b", (bs) => bs.map((b) => b.textContent));
    assert.deepEqual(await values(), ["12.3%", "0%", "44%"]);
    assert.deepEqual(await page.$$eval(".metric .track", (ts) => ts.map((t) => t.getAttribute("aria-valuenow"))), ["12.345", "0", "44"]);

    await page.evaluate(() => { document.querySelector(".metric").dataset.marker = "first"; });
    server.setUsage("codex", ready(t, [{ label: "5-hour limit", remaining: 80, resetsAt: t + 3000 }]));
    await page.click("#refresh");
    await until(async () => (await values()).join() === "80%", { what: "the refreshed value" });
    assert.equal(await page.$$eval(".metric", (bs) => bs.length), 1);
    assert.equal(await page.getAttribute(".metric", "data-marker"), "first", "the block is reused so its bar animates from the old level");
    await untilText(page, "#announcement", "Codex usage refreshed.");
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Titles and texts of the empty states, per tool where they differ.
  const emptyCases = [
    ["claude", { state: "signedOut" }, "Not signed in", "Sign in to Claude Code through its app or CLI, then check again."],
    ["codex", { state: "signedOut" }, "Not signed in", "Sign in to Codex in the ChatGPT desktop app or through its CLI, then check again."],
    ["antigravity", { state: "signedOut" }, "Not signed in", "Sign in to Antigravity through its app or CLI, then check again."],
    ["claude", { state: "missing" }, "Claude Code CLI not found", "Install the command-line app and sign in there to see your usage. A browser login alone isn’t enough."],
    ["codex", { state: "missing" }, "Codex not found", "Install the ChatGPT desktop app for Windows or the standalone Codex CLI, then sign in and check again."],
    ["antigravity", { state: "missing" }, "Antigravity CLI not found", "Install the command-line app and sign in there to see your usage. A browser login alone isn’t enough."],
    ["claude", { state: "unavailable" }, "Signed in · Usage unavailable", "Connect Claude Code’s status line to share your latest usage. No numbers are shown until it reports a reading."],
    ["codex", { state: "unavailable" }, "Signed in · Usage unavailable", "This account didn’t report any supported usage windows. Check the setup guide for compatible sign-in options."],
    ["antigravity", { state: "error" }, "Couldn’t check Antigravity", "The command-line app didn’t respond with a valid reading. Check your connection and try again."],
    ["codex", { state: "sleeping" }, "Usage unavailable", "Check your tool and try again."],
    // Ready answers that lack what a ready reading must carry.
    ["claude", { state: "ready", rows: [{ label: "5-hour limit", remaining: 50 }] }, "Signed in · Usage unavailable", null],
    ["claude", { state: "ready", rows: [], accountTag: "k3Vb9QmT2xLr8NpW4yZc1A" }, "Signed in · Usage unavailable", null],
    ["codex", { state: "ready", rows: [{ label: "", remaining: 50 }, { label: "x", remaining: 101 }], accountTag: "k3Vb9QmT2xLr8NpW4yZc1A" }, "Signed in · Usage unavailable", null],
    ["claude", { rows: [{ label: "5-hour limit", remaining: 50 }] }, "Couldn’t check Claude Code", null],
  ];

  for (const id of ["claude", "codex", "antigravity"]) {
    test(`empty states for ${id} have their titles, texts and actions`, async () => {
      const cases = emptyCases.filter(([tool]) => tool === id);
      const server = new FakeServer({ tools: { antigravity: id === "antigravity", claude: id === "claude", codex: id === "codex" } });
      server.setUsage(id, { checkedAt: now(), ...cases[0][1] });
      const { context, page, problems } = await visit(server);
      let calls = 0;
      for (const [, view, title, body] of cases) {
        server.setUsage(id, { checkedAt: now(), ...view });
        calls += 1;
        if (calls > 1) await page.click("#tryAgain");
        await until(async () => server.apiCalls("usage/" + id).length === calls && (await text(page, "#emptyTitle")) === title,
          { what: `${JSON.stringify(view)} to show ${title}` });
        if (body !== null) assert.equal(await text(page, "#emptyText"), body);
        assert.equal(await page.locator("#tryAgain").isVisible(), true);
        assert.equal(await page.locator("#setup").isVisible(), true);
        assert.equal(await page.getAttribute("#empty", "class"), "empty");
        assert.equal(await isHidden(page, "ready"), true);
        assert.equal(await page.getAttribute("#content", "aria-busy"), null);
        assert.equal(await text(page, "#announcement"), `${{ claude: "Claude Code", codex: "Codex", antigravity: "Antigravity" }[id]}: ${title}`);
      }
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  // Requests that get an answer other than a 403 or a reading show the error
  // state; those that get none at all, the stopped one (below).
  const failures = [
    ["500", answer.status(500)],
    ["a body that is not JSON", answer.json("Not JSON at all")],
    ["a JSON null", answer.json("null\n")],
  ];

  test("failed usage requests show the error state", async () => {
    const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: false } });
    server.setUsage("claude", failures[0][1]);
    const { context, page, problems } = await visit(server);
    for (const [index, [what, reply]] of failures.entries()) {
      server.setUsage("claude", reply);
      if (index > 0) {
        await page.click("#tryAgain");
      }
      await until(async () => server.apiCalls("usage/claude").length === index + 1 && (await text(page, "#emptyTitle")) === "Couldn’t check Claude Code",
        { what: `${what} to show the error state` });
      assert.equal(await page.locator("#tryAgain").isVisible(), true, what);
    }
    assert.deepEqual(problems, []);
    await context.close();
  });

  const valuesShown = (page) => page.$$eval(".metric strong", (values) => values.map((v) => v.textContent));
  const asOfClock = /^as of ([A-Z][a-z]{2} \d{1,2}, )?\d{1,2}:\d\d [AP]M$/;

  // A check that fails keeps the last figures on screen, dimmed, with the
  // time they were taken and what failed; the next good check clears that.
  // A tool failing behind its app server (Codex's -32603) reaches the page
  // as the state "error".
  const keptFailures = [
    ["the tool's failure", answer.json({ state: "error", checkedAt: now() })],
    ["a 500", answer.status(500)],
    ["a body that is not JSON", answer.json("Not JSON at all")],
  ];

  test("a failed check keeps the last figures with when they were taken and says the check failed", async () => {
    const t = now();
    const server = new FakeServer({ tools: { antigravity: false, claude: false, codex: true }, usage: { codex: threeMeters(t) } });
    const { context, page, problems } = await visit(server);
    await untilText(page, "#statusLabel", "Signed in");
    const figures = await valuesShown(page);
    let calls = 1;
    for (const [what, reply] of keptFailures) {
      server.setUsage("codex", reply);
      await page.click("#refresh");
      calls += 1;
      await untilText(page, "#statusLabel", "Couldn’t check Codex just now");
      assert.equal(server.apiCalls("usage/codex").length, calls, what);
      assert.deepEqual(await valuesShown(page), figures, `${what}: the figures stay`);
      assert.equal(await page.getAttribute("#ready", "class"), "stale", what);
      assert.match(await text(page, "#updated"), asOfClock, what);
      assert.equal(await text(page, "#failNote"), "The command-line app didn’t respond with a valid reading. Check your connection and try again.");
      assert.equal(await page.evaluate(() => document.title), "37.5% · Codex · Pelloquin", `${what}: the title keeps its figure`);
      assert.equal(await text(page, "#announcement"), "Codex: Couldn’t check Codex just now.", what);

      server.setUsage("codex", ready(t, [{ label: "5-hour limit", remaining: 37.5 }]));
      await page.click("#refresh");
      calls += 1;
      await untilText(page, "#statusLabel", "Signed in");
      assert.equal(await page.getAttribute("#ready", "class"), "", `${what}: a good check shows fresh figures`);
      assert.equal(await isHidden(page, "failNote"), true);
      assert.equal(await text(page, "#updated"), "Just now");
      server.setUsage("codex", threeMeters(t));
      await page.click("#refresh");
      calls += 1;
      await until(async () => (await valuesShown(page)).length === 3, { what: "three meters again" });
    }
    // An answer that is not a failure forgets the figures: a failure after it
    // has none to keep.
    server.setUsage("codex", { state: "signedOut", checkedAt: t });
    await page.click("#refresh");
    await untilText(page, "#emptyTitle", "Not signed in");
    server.setUsage("codex", { state: "error", checkedAt: t });
    await page.click("#tryAgain");
    await untilText(page, "#emptyTitle", "Couldn’t check Codex");
    assert.equal(await isHidden(page, "ready"), true);
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Once the program has stopped, nothing answers on the loopback address: the
  // page says so whether a check or the presence stream finds out first, and
  // keeps the figures it had. It keeps its key and goes on checking, so a
  // server that only dropped one connection brings fresh meters back.
  const stops = [
    ["a usage check is refused", "usage", answer.refused()],
    ["a usage check has its connection reset", "usage", answer.networkFailure()],
    ["the presence stream is refused", "presence", answer.refused()],
  ];

  for (const [what, failing, reply] of stops) {
    test(`when ${what} the page keeps the figures and says Pelloquin has stopped`, async () => {
      const t = now();
      const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: false }, usage: { claude: threeMeters(t) } });
      let presenceCalls = 0;
      server.answers.presence = (route) => (++presenceCalls === 1 ? answer.json(".\n")(route) : reply(route));
      const { context, page, problems } = await openPage(browser, { server });
      await page.clock.install();
      await page.goto(server.address());
      await untilText(page, "#statusLabel", "Signed in");
      const figures = await valuesShown(page);
      if (failing === "usage") {
        server.setUsage("claude", reply);
        server.answers.presence = answer.openStream();
        await page.click("#refresh");
      } else {
        await page.clock.runFor(3600);
      }
      await untilText(page, "#statusLabel", "Pelloquin has stopped");
      assert.equal(await text(page, "#failNote"),
        "Start Pelloquin.exe again to see your usage: it opens a new window, or, started with --no-browser, prints a new address to open.");
      assert.deepEqual(await valuesShown(page), figures);
      assert.equal(await page.getAttribute("#ready", "class"), "stale");
      assert.match(await text(page, "#updated"), asOfClock);
      assert.equal(await text(page, "#announcement"), "Claude Code: Pelloquin has stopped.");
      assert.equal(await page.evaluate(() => sessionStorage.getItem("pqSession")), server.key, "the key is kept");

      server.setUsage("claude", threeMeters(t));
      server.answers.presence = answer.openStream();
      await page.clock.runFor(61_000);
      await untilText(page, "#statusLabel", "Signed in", 10000);
      assert.equal(await page.getAttribute("#ready", "class"), "");
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("when the first check finds Pelloquin stopped the page says so and how to reopen it", async () => {
    const server = new FakeServer({ tools: { antigravity: false, claude: true, codex: false }, usage: { claude: answer.refused() } });
    const { context, page, problems } = await visit(server);
    await untilText(page, "#emptyTitle", "Pelloquin has stopped");
    assert.equal(await text(page, "#emptyText"),
      "Start Pelloquin.exe again to see your usage: it opens a new window, or, started with --no-browser, prints a new address to open.");
    assert.equal(await page.evaluate(() => document.getElementById("emblemMark").hasAttribute("hidden")), true, "no tool emblem");
    assert.equal(await isHidden(page, "emblemApp"), false, "Pelloquin's own mark instead");
    assert.equal(await page.locator("#ready").isVisible(), false);
    assert.equal(await page.locator("#tryAgain").isVisible(), false);
    assert.equal(await page.locator("#setup").isVisible(), true);
    assert.equal(await text(page, "#announcement"), "Claude Code: Pelloquin has stopped");
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("while a reading is on its way the empty state spins and the content is busy", async () => {
    const gate = deferred();
    const server = new FakeServer({ tools: { antigravity: false, claude: false, codex: true } });
    server.setUsage("codex", answer.after(gate.promise, answer.json(threeMeters(now()))));
    const { context, page, problems } = await visit(server);
    await until(async () => (await page.getAttribute("#empty", "class")) === "empty loading", { what: "the loading state" });
    assert.equal(await text(page, "#emptyTitle"), "Checking Codex…");
    assert.equal(await isHidden(page, "emptyActions"), true);
    assert.equal(await page.getAttribute("#content", "aria-busy"), "true");
    assert.equal(await page.getAttribute("#refresh", "class"), "iconButton busy");
    gate.resolve();
    await untilText(page, "#statusLabel", "Signed in");
    assert.equal(await page.getAttribute("#content", "aria-busy"), null);
    assert.equal(await page.getAttribute("#refresh", "class"), "iconButton");
    assert.equal(await page.getAttribute("#refresh", "aria-disabled"), null);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
