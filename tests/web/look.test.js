"use strict";
// How the page looks: screenshots at the widths it is designed for (written to
// tests/web/screenshots/ for a person to look at), with layout checks that a
// broken style sheet fails, and the reduced-motion, forced-colours and
// no-script forms.
const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { FakeServer, animationsDone, answer, eachEngine, openPage, text, untilText } = require("./support/harness");
const { brightestIn, contrastBetween, contrastInside, differingPixels, inkContrast } = require("./support/pixels");
const { threeMeters } = require("./support/readings");

const shots = path.join(__dirname, "screenshots");
fs.mkdirSync(shots, { recursive: true });
eachEngine((engine) => {
  let browser;
  before(async () => { browser = await engine.launch(); });
  after(() => browser.close());

  const now = () => Math.floor(Date.now() / 1000);

  function server() {
    const s = new FakeServer({ usage: { claude: threeMeters(now()), codex: { state: "missing", checkedAt: now() } } });
    return s;
  }

  async function visit(width, contextOptions = {}, from = browser) {
    const s = server();
    const opened = await openPage(from, { server: s, contextOptions: { viewport: { width, height: 675 }, ...contextOptions } });
    await opened.page.goto(s.address());
    return { ...opened, server: s };
  }

  const box = (page, selector) => page.locator(selector).first().boundingBox();

  for (const width of [762, 635, 460, 400, 350]) {
    test(`at ${width} px wide the card fits and its parts do not collide`, async () => {
      const { context, page, problems } = await visit(width);
      await untilText(page, "#statusLabel", "Signed in");
      await animationsDone(page);
      await page.screenshot({ path: path.join(shots, `ready-${width}-${engine.name}.png`) });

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
      await page.screenshot({ path: path.join(shots, `quick-${width}-${engine.name}.png`) });
      const card = await box(page, "#quickCard");
      assert.ok(card.x >= 0 && card.x + card.width <= width, "the quick card stays inside the viewport");
      assert.ok(card.width <= Math.min(340, width - 54) + 0.5, "the quick card keeps to its width");
      const figure = await box(page, ".metric:nth-child(1) strong");
      const covers = card.x < figure.x + figure.width && figure.x < card.x + card.width && card.y < figure.y + figure.height && figure.y < card.y + card.height;
      assert.ok(!covers, "the quick card leaves the first row's figure in view");

      await page.click("#tab-codex");
      await untilText(page, "#emptyTitle", "Codex not found");
      await animationsDone(page);
      await page.screenshot({ path: path.join(shots, `empty-${width}-${engine.name}.png`) });
      const emptyPanel = await box(page, ".panel");
      assert.ok(Math.abs(emptyPanel.height - panel.height) < 1, "the card keeps its height between meters and an empty state");
      const tryAgain = await box(page, "#tryAgain");
      assert.ok(tryAgain.x >= panel.x && tryAgain.x + tryAgain.width <= panel.x + panel.width, "the actions stay in the card");

      await page.click("#help");
      await animationsDone(page);
      await page.screenshot({ path: path.join(shots, `help-${width}-${engine.name}.png`) });
      const dialog = await box(page, "#guide");
      assert.ok(dialog.width <= Math.min(500, width - 32) + 0.5 && dialog.height <= 675 - 50 + 0.5, "the dialog fits the window");
      assert.deepEqual(problems, []);
      await context.close();
    });
  }

  test("with reduced motion the pill moves at once and nothing spins", async () => {
    const still = await engine.launch({ reducedMotion: true });
    const { context, page, problems, server: s } = await visit(762, {}, still);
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
    await page.screenshot({ path: path.join(shots, `reduced-motion-${engine.name}.png`) });
    assert.deepEqual(problems, []);
    await context.close();
    await still.close();
  });

  // In forced colours every label and icon must stand out from what is behind
  // it, measured in the pixels drawn, and the dialog must hide the page.
  const tabLabels = ["#tab-claude span", "#tab-codex span", "#tab-antigravity span"];
  const mustStandOut = {
    ready: [...tabLabels, "#help .icon", "#refresh .icon", "#quickTrigger .icon", "#footAction", "#statusLabel", ".metric h2"],
    empty: [...tabLabels, "#help .icon", "#tryAgain", "#setup", "#footAction", "#emptyTitle"],
    dialog: ["#closeHelp .icon", "#guideTitle", ".dialogContent > p", "#details-claude summary span", "#details-codex p"],
  };

  // The dialog within its rounded corners.
  async function dialogInside(page) {
    const { x, y, width, height } = await box(page, "#guide");
    const inset = 24;
    return page.screenshot({ clip: { x: Math.ceil(x + inset), y: Math.ceil(y + inset), width: Math.floor(width - 2 * inset), height: Math.floor(height - 2 * inset) } });
  }

  async function readable(page, state) {
    const faint = [];
    for (const selector of mustStandOut[state]) {
      const contrast = await inkContrast(page, selector);
      if (contrast < 3) faint.push(`${selector} (${contrast.toFixed(2)})`);
    }
    assert.deepEqual(faint, [], `in the ${state} state these stand out too little`);
  }

  test("in forced colours every tab label, button and the dialog's text stand out, and the dialog hides the page", async () => {
    const forced = await engine.launch({ forcedColors: true });
    try {
      const s = server();
      s.setUsage("codex", { state: "missing", checkedAt: now() });
      const { context, page, problems } = await openPage(forced, { server: s });
      await page.goto(s.address());
      await untilText(page, "#statusLabel", "Signed in");
      await animationsDone(page);
      const look = await page.evaluate(() => ({
        pill: getComputedStyle(document.querySelector(".pill")).display,
        track: getComputedStyle(document.querySelector(".metric .track")).borderTopWidth,
      }));
      assert.deepEqual(look, { pill: "none", track: "1px" });
      await page.screenshot({ path: path.join(shots, `forced-colors-ready-${engine.name}.png`) });
      await readable(page, "ready");
      const fill = await box(page, ".metric:nth-child(1) .fill");
      assert.ok(fill && fill.width > 0, "the fill is drawn");
      // Inside the track's border: the fill against the rest of the track.
      const track = await box(page, ".metric:nth-child(1) .track");
      const inside = await page.screenshot({ clip: { x: Math.ceil(track.x + 4), y: Math.ceil(track.y + 3), width: Math.floor(track.width - 8), height: Math.max(1, Math.floor(track.height - 6)) } });
      assert.ok(contrastInside(inside) >= 3, `the fill stands out in its track (${contrastInside(inside).toFixed(2)})`);

      // The dialog over the meters, then over an empty state: an opaque dialog
      // looks the same over both.
      await page.click("#help");
      await animationsDone(page);
      const overMeters = await dialogInside(page);
      await page.click("#closeHelp");
      await page.click("#tab-codex");
      await untilText(page, "#emptyTitle", "Codex not found");
      await animationsDone(page);
      await page.screenshot({ path: path.join(shots, `forced-colors-empty-${engine.name}.png`) });
      await readable(page, "empty");
      await page.click("#tab-claude");
      await untilText(page, "#statusLabel", "Signed in");
      s.setUsage("claude", { state: "missing", checkedAt: now() });
      await page.click("#refresh");
      await untilText(page, "#emptyTitle", "Claude Code CLI not found");
      await page.click("#help");
      await animationsDone(page);
      await page.screenshot({ path: path.join(shots, `forced-colors-dialog-${engine.name}.png`) });
      await readable(page, "dialog");
      const overEmpty = await dialogInside(page);
      assert.equal(differingPixels(overMeters, overEmpty), 0, "nothing of the page shows through the dialog");
      assert.deepEqual(problems, []);
      await context.close();
    } finally {
      await forced.close();
    }
  });

  // Measured on the pixels drawn: small text reads at 4.5:1, and the empty
  // part of a track stands out from its card at 3:1.
  test("the footer's text and an empty track stand out from what is behind them", async () => {
    const { context, page, problems } = await visit(762);
    await untilText(page, "#statusLabel", "Signed in");
    await animationsDone(page);
    for (const selector of [".footNote", "#footAction"]) {
      const contrast = await inkContrast(page, selector);
      assert.ok(contrast >= 4.5, `${selector} reads at ${contrast.toFixed(2)}:1`);
    }
    // The first meter is at 37.5 %: its track's right end is empty.
    const track = await box(page, ".metric:nth-child(1) .track");
    const end = track.x + track.width * 0.8;
    const contrast = await contrastBetween(page, [end, track.y + track.height / 2], [end, track.y - 4]);
    assert.ok(contrast >= 3, `the empty track stands out at ${contrast.toFixed(2)}:1`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("the help dialog's scrollbar is dark when its text overflows", async () => {
    const { context, page, problems } = await visit(1024, { viewport: { width: 1024, height: 420 } });
    await untilText(page, "#statusLabel", "Signed in");
    await page.click("#help");
    await animationsDone(page);
    const content = await page.evaluate(() => {
      const element = document.querySelector(".dialogContent");
      const r = element.getBoundingClientRect();
      return { overflows: element.scrollHeight > element.clientHeight, right: r.right, top: r.top, height: r.height, bar: element.offsetWidth - element.clientWidth };
    });
    assert.ok(content.overflows, "the help's text overflows at 420 px high");
    await page.screenshot({ path: path.join(shots, `help-scroll-${engine.name}.png`) });
    const bar = Math.max(content.bar, 8);
    const brightest = await brightestIn(page, { x: Math.floor(content.right - bar), y: Math.ceil(content.top + 4), width: bar, height: Math.floor(content.height - 8) });
    assert.ok(brightest < 0.3, `the scrollbar is dark (its brightest luminance is ${brightest.toFixed(2)})`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  // Wherever the lines wrap, the program's option stays whole on one line.
  test("the setup command never breaks inside its option", async () => {
    const s = new FakeServer({ tools: { antigravity: false, claude: true, codex: false, program: "C:\\Users\\Ann Lee\\Apps\\Pelloquin\\Pelloquin.exe" },
      usage: { claude: { state: "unavailable", checkedAt: now() } } });
    const { context, page, problems } = await openPage(browser, { server: s, contextOptions: { viewport: { width: 762, height: 675 } } });
    await page.goto(s.address());
    await untilText(page, "#emptyTitle", "Signed in · Usage unavailable");
    const optionLines = (id) => page.evaluate((codeId) => {
      const code = document.getElementById(codeId);
      const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const at = node.textContent.indexOf("--claude-statusline");
        if (at < 0) continue;
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + "--claude-statusline".length);
        return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size;
      }
      return 0;
    }, id);
    const broken = [];
    for (let width = 300; width <= 762; width += 6) {
      await page.setViewportSize({ width, height: 675 });
      if ((await optionLines("setupCode")) !== 1) broken.push(width);
    }
    assert.deepEqual(broken, [], "widths at which the option breaks");
    await page.setViewportSize({ width: 320, height: 675 });
    await page.click("#setup");
    assert.equal(await optionLines("guideSetupCode"), 1, "in the help too");
    assert.deepEqual(problems, []);
    await context.close();
  });

  test("with scripts disabled the static frame and the no-script note show", async () => {
    const scriptless = await engine.launch({ scripts: false });
    const { context, page, problems } = await visit(762, {}, scriptless);
    await page.waitForLoadState("load");
    assert.equal(await text(page, "#emptyTitle"), "Checking your tools…");
    await page.screenshot({ path: path.join(shots, `no-script-${engine.name}.png`) });
    for (const selector of [".brand", "#help", "#toolPicker", "footer", ".noScript"]) {
      assert.equal(await page.locator(selector).first().isVisible(), true, `${selector} is visible`);
    }
    assert.equal(await page.locator("#ready").isVisible(), false);
    await page.screenshot({ path: path.join(shots, `no-script-${engine.name}.png`) });
    assert.deepEqual(problems, []);
    await context.close();
    await scriptless.close();
  });
});
