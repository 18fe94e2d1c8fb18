"use strict";
// axe-core finds no serious or critical violation in any state of the page,
// and every view has one level-1 heading.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { FakeServer, animationsDone, answer, deferred, eachEngine, openPage, until, untilText } = require("./support/harness");
const { threeMeters } = require("./support/readings");

const axeSource = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  const now = () => Math.floor(Date.now() / 1000);

  // Evaluated through the debugging protocol, so the page's content security
  // policy (which forbids inline scripts) stays in force for the page itself.
  async function seriousViolations(page) {
    await page.evaluate(axeSource);
    await animationsDone(page);
    const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  }

  // The level-1 headings a reader meets in the view on screen: within the
  // modal dialog when one is open (the page behind it is inert).
  const headingOnes = (page) => page.evaluate(() => {
    const scope = document.querySelector("dialog:modal") || document;
    return [...scope.querySelectorAll("h1")]
      .filter((h) => h.getClientRects().length > 0 && getComputedStyle(h).visibility !== "hidden")
      .map((h) => h.textContent);
  });

  async function check(page, problems, what) {
    assert.deepEqual(await seriousViolations(page), [], what);
    assert.equal((await headingOnes(page)).length, 1, `one h1 in the ${what} view: ${JSON.stringify(await headingOnes(page))}`);
    assert.deepEqual(problems, []);
  }

  test("the loading state", async () => {
    const gate = deferred();
    const server = new FakeServer({ usage: { claude: answer.after(gate.promise, answer.json(threeMeters(now()))) } });
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    await untilText(page, "#emptyTitle", "Checking Claude Code…");
    await until(() => page.locator("#emptyTitle").isVisible(), { what: "the loading state to show" });
    await check(page, problems, "loading");
    gate.resolve();
    await context.close();
  });

  test("the meters, with the quick card open, and the help dialog", async () => {
    const server = new FakeServer({ usage: { claude: threeMeters(now()) } });
    const { context, page, problems } = await openPage(browser, { server });
    await page.goto(server.address());
    await untilText(page, "#statusLabel", "Signed in");
    await check(page, problems, "ready");
    await page.click("#quickTrigger");
    await check(page, problems, "quick card");
    await page.click("#help");
    await check(page, problems, "help dialog");
    await context.close();
  });

  test("every empty state", async () => {
    const states = [
      ["signedOut", "Not signed in"],
      ["missing", "Claude Code CLI not found"],
      ["unavailable", "Signed in · Usage unavailable"],
      ["error", "Couldn’t check Claude Code"],
      ["somethingNew", "Usage unavailable"],
    ];
    const server = new FakeServer();
    const { context, page, problems } = await openPage(browser, { server });
    for (const [index, [state, title]] of states.entries()) {
      server.setUsage("claude", { state, checkedAt: now() });
      if (index === 0) await page.goto(server.address());
      else await page.click("#tryAgain");
      await untilText(page, "#emptyTitle", title);
      await check(page, problems, state);
    }
    server.setUsage("claude", answer.status(403, "Reopen Pelloquin"));
    await page.click("#tryAgain");
    await untilText(page, "#emptyTitle", "Open the Pelloquin app");
    await check(page, problems, "detached");
    await context.close();
  });
});
