"use strict";
// How the page looks: screenshots at the widths it is designed for (written to
// tests/web/screenshots/ for a person to look at), with layout checks that a
// broken style sheet fails, and the reduced-motion, forced-colours and
// no-script forms.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FakeServer, animationsDone, answer, launch, openPage, text, untilText } = require("./support/harness");
const { threeMeters } = require("./support/readings");

const shots = path.join(__dirname, "screenshots");
let browser;
before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  browser = await launch();
});
after(() => browser.close());

const now = () => Math.floor(Date.now() / 1000);

function server() {
  const s = new FakeServer({ usage: { claude: threeMeters(now()), codex: { state: "missing", checkedAt: now() } } });
  return s;
}

async function visit(width, contextOptions = {}) {
  const s = server();
  const opened = await openPage(browser, { server: s, contextOptions: { viewport: { width, height: 675 }, ...contextOptions } });
  await opened.page.goto(s.address());
  return { ...opened, server: s };
}

const box = (page, selector) => page.locator(selector).first().boundingBox();

for (const width of [762, 635, 460, 400, 350]) {
  test(`at ${width} px wide the card fits and its parts do not collide`, async () => {
    const { context, page, problems } = await visit(width);
    await untilText(page, "#statusLabel", "Signed in");
    await animationsDone(page);
    await page.screenshot({ path: path.join(shots, `ready-${width}.png`) });

    const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.equal(overflow, 0, "no sideways scrolling");
    const mark = await box(page, "#tab-codex .mark");
    const label = await box(page, "#tab-codex span");
    if (width <= 460) {
      assert.ok(label.y >= mark.y + mark.height - 1, "tab labels sit under their marks");
    } else {
      assert.ok(label.x >= mark.x + mark.width - 1, "tab labels sit beside their marks");
    }
    for (const index of [0, 1, 2]) {
      const title = await box(page, `.metric:nth-child(${index + 1}) h2`);
      const value = await box(page, `.metric:nth-child(${index + 1}) strong`);
      const overlapsSideways = title.x + title.width > value.x + 0.5;
      const overlapsDown = title.y + title.height > value.y + 0.5 && value.y + value.height > title.y + 0.5;
      assert.ok(!(overlapsSideways && overlapsDown), `meter ${index} title and value do not overlap`);
    }
    const panel = await box(page, ".panel");
    const fill = await box(page, ".metric:nth-child(1) .fill");
    const track = await box(page, ".metric:nth-child(1) .track");
    assert.ok(Math.abs(fill.width - 0.375 * track.width) < 1.5, "the fill is its level times the track");
    assert.ok(panel.x >= 0 && panel.x + panel.width <= width, "the card is inside the viewport");

    await page.click("#quickTrigger");
    await animationsDone(page);
    await page.screenshot({ path: path.join(shots, `quick-${width}.png`) });
    const card = await box(page, "#quickCard");
    assert.ok(card.x >= 0 && card.x + card.width <= width, "the quick card stays inside the viewport");
    assert.ok(card.width <= Math.min(340, width - 54) + 0.5, "the quick card keeps to its width");

    await page.click("#tab-codex");
    await untilText(page, "#emptyTitle", "Codex not found");
    await animationsDone(page);
    await page.screenshot({ path: path.join(shots, `empty-${width}.png`) });
    const emptyPanel = await box(page, ".panel");
    assert.ok(Math.abs(emptyPanel.height - panel.height) < 1, "the card keeps its height between meters and an empty state");
    const tryAgain = await box(page, "#tryAgain");
    assert.ok(tryAgain.x >= panel.x && tryAgain.x + tryAgain.width <= panel.x + panel.width, "the actions stay in the card");

    await page.click("#help");
    await animationsDone(page);
    await page.screenshot({ path: path.join(shots, `help-${width}.png`) });
    const dialog = await box(page, "#guide");
    assert.ok(dialog.width <= Math.min(500, width - 32) + 0.5 && dialog.height <= 675 - 50 + 0.5, "the dialog fits the window");
    assert.deepEqual(problems, []);
    await context.close();
  });
}

test("with reduced motion the pill moves at once and nothing spins", async () => {
  const { context, page, problems, server: s } = await visit(762, { reducedMotion: "reduce" });
  await untilText(page, "#statusLabel", "Signed in");
  let release;
  s.setUsage("claude", answer.after(new Promise((r) => { release = r; }), answer.json(threeMeters(now()))));
  await page.click("#refresh");
  const spin = await page.evaluate(() => getComputedStyle(document.querySelector("#refresh .icon")).animationName);
  assert.equal(spin, "none", "the busy refresh icon does not spin");
  release();
  await page.click("#tab-codex");
  assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector(".pill")).transitionDuration), "0s");
  const tab = await box(page, "#tab-codex");
  const pill = await box(page, ".pill");
  assert.ok(Math.abs(pill.x - tab.x) < 1.5, `the pill is already under Codex (${pill.x} against ${tab.x})`);
  await untilText(page, "#emptyTitle", "Codex not found");
  assert.equal(await page.evaluate(() => document.getAnimations().length), 0, "no script or style animation runs");
  await page.screenshot({ path: path.join(shots, "reduced-motion.png") });
  assert.deepEqual(problems, []);
  await context.close();
});

test("in forced colours the selected tab and the meter fills stay visible", async () => {
  const { context, page, problems } = await visit(762, { forcedColors: "active" });
  await untilText(page, "#statusLabel", "Signed in");
  await animationsDone(page);
  const look = await page.evaluate(() => {
    const css = (selector, property) => getComputedStyle(document.querySelector(selector))[property];
    return {
      pill: css(".pill", "display"),
      selected: css('[role="tab"][aria-selected="true"]', "backgroundColor"),
      unselected: css('[role="tab"][aria-selected="false"]', "backgroundColor"),
      fill: css(".metric .fill", "backgroundColor"),
      track: css(".metric .track", "borderTopWidth"),
    };
  });
  assert.equal(look.pill, "none");
  assert.notEqual(look.selected, look.unselected);
  assert.notEqual(look.selected, "rgba(0, 0, 0, 0)");
  assert.notEqual(look.fill, "rgba(0, 0, 0, 0)");
  assert.equal(look.track, "1px");
  await page.screenshot({ path: path.join(shots, "forced-colors.png") });
  assert.deepEqual(problems, []);
  await context.close();
});

test("with scripts disabled the static frame and the no-script note show", async () => {
  const { context, page, problems } = await visit(762, { javaScriptEnabled: false });
  await page.waitForLoadState("load");
  assert.equal(await text(page, "#emptyTitle"), "Checking your tools…");
  await page.screenshot({ path: path.join(shots, "no-script.png") });
  for (const selector of [".brand", "#help", "#toolPicker", "footer", ".noScript"]) {
    assert.equal(await page.locator(selector).first().isVisible(), true, `${selector} is visible`);
  }
  assert.equal(await page.locator("#ready").isVisible(), false);
  await page.screenshot({ path: path.join(shots, "no-script.png") });
  assert.deepEqual(problems, []);
  await context.close();
});
