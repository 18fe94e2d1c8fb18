// Drawing what the page shows: the meters and their texts (also the last
// ones after a failed check), the status and title, the empty states, the
// tab rail and each tab's figure at a glance, busy buttons, entrance
// animations and announcements. Texts go through textContent, never through
// markup.
import { closeQuick, fillSetupLines } from "./summary.js";
import { clockAt, creditsOf, displayNames, formatNumber, formatPercent, isSecond, isSoundRow, lowerFirst, now, order, prettyTime, state, takenAt, valueOf, warningOf, warningOfLevel, warningWords } from "./state.js";

const $ = (id) => document.getElementById(id);

export const el = {
  picker: $("toolPicker"),
  tabs: [...document.querySelectorAll('[role="tab"]')],
  content: $("content"),
  empty: $("empty"),
  emptyGlyph: $("emptyGlyph"),
  emptyTitle: $("emptyTitle"),
  emptyText: $("emptyText"),
  emptyActions: $("emptyActions"),
  tryAgain: $("tryAgain"),
  setup: $("setup"),
  ready: $("ready"),
  status: $("status"),
  statusLabel: $("statusLabel"),
  updated: $("updated"),
  refresh: $("refresh"),
  quickRows: $("quickRows"),
  meters: $("meters"),
  rowTemplate: $("row"),
  announcement: $("announcement"),
  readyTitle: $("readyTitle"),
  emblemMark: $("emblemMark"),
  emblemApp: $("emblemApp"),
  setupLines: $("setupLines"),
  setupCode: $("setupCode"),
  failNote: $("failNote"),
};

// A reading older than this says when it was taken.
const staleAfterSeconds = 15 * 60;
// Announcements leave the live region after this, so that nothing stale is
// found there later.
const sayForMs = 7000;
const curve = "cubic-bezier(.2,.8,.25,1)";

// Until the first answer is shown, or for 200 ms at most, the page shows
// only its background: the browser's first layout of the page's text is its
// costliest, and a loading state replaced by the meters a moment later would
// only flicker. A slow answer still shows the loading state.
const root = document.documentElement;
let startingTimer = 0;
export function beginStarting() {
  root.classList.add("starting");
  startingTimer = setTimeout(() => root.classList.remove("starting"), 200);
}
export function endStarting() {
  clearTimeout(startingTimer);
  root.classList.remove("starting");
}

let sayTimer = 0;
export function say(text) {
  if (!text) return;
  clearTimeout(sayTimer);
  el.announcement.textContent = text;
  sayTimer = setTimeout(() => { el.announcement.textContent = ""; }, sayForMs);
}

// Busy buttons stay focusable, so the focus stays where the user put it.
export function setBusy(value) {
  state.busy = value;
  el.refresh.classList.toggle("busy", value);
  for (const button of [el.refresh, el.tryAgain]) {
    if (value) button.setAttribute("aria-disabled", "true");
    else button.removeAttribute("aria-disabled");
  }
}

// When the focus was on a control of the content that the new view hid, it
// moves to the control that took its place.
export function keepFocus(change) {
  const focused = document.activeElement;
  const inside = focused && el.content.contains(focused);
  change();
  if (!inside || !focused.closest("[hidden]")) return;
  let target = el.content;
  if (!el.ready.hidden) target = el.refresh;
  else if (!el.emptyActions.hidden) target = el.tryAgain.hidden ? el.setup : el.tryAgain;
  target.focus();
}

export function showSelection() {
  el.picker.dataset.active = state.tool;
  for (const tab of el.tabs) {
    const selected = tab.dataset.tool === state.tool;
    tab.setAttribute("aria-selected", String(selected));
    tab.tabIndex = selected ? 0 : -1;
  }
  el.content.setAttribute("aria-labelledby", "tab-" + state.tool);
}

// The tabs at a glance: each tool's lowest figure and its level, from what
// the program already knows of every tool ("/api/glance").
const svg = "http://www.w3.org/2000/svg";
const glanceMarks = ["", "lowMark", "reachedMark"];
// Per tool, what its tab shows, so an unchanged answer touches nothing.
const glanceShown = new Map();

// The figure a tool's entry gives its tab, or null when there is none to show.
function figureOf(entry) {
  if (!entry || entry.state !== "ready" || !isSoundRow(entry.lowest)) return null;
  const { bold } = valueOf(entry.lowest);
  return { bold, warning: warningOfLevel(entry.level) };
}

// The figure is drawn in the tab; its name, which screen readers read,
// says it in words: "Claude, 12.5% remaining, running low".
function drawTab(id, figure) {
  const key = figure ? figure.bold + "\u0000" + figure.warning : "";
  if ((glanceShown.get(id) || "") === key) return;
  glanceShown.set(id, key);
  const tab = $("tab-" + id);
  const place = $("glance-" + id);
  place.classList.toggle("low", !!figure && figure.warning === 1);
  place.classList.toggle("reached", !!figure && figure.warning === 2);
  if (!figure) {
    tab.removeAttribute("aria-label");
    place.replaceChildren();
    return;
  }
  const words = figure.warning ? ", " + warningWords(figure.warning).toLowerCase() : "";
  tab.setAttribute("aria-label", tab.querySelector("span").textContent + ", " + figure.bold + " remaining" + words);
  if (!figure.warning) {
    place.replaceChildren(figure.bold);
    return;
  }
  const mark = document.createElementNS(svg, "svg");
  mark.setAttribute("class", "glanceMark");
  const use = document.createElementNS(svg, "use");
  use.setAttribute("href", "#" + glanceMarks[figure.warning]);
  mark.append(use);
  place.replaceChildren(mark, figure.bold);
}

// An answer of the wrong shape leaves the figures shown.
export function showGlance(answer) {
  const tools = answer && typeof answer === "object" && Array.isArray(answer.tools) ? answer.tools : null;
  if (!tools) return;
  for (const id of order) {
    drawTab(id, figureOf(tools.find((entry) => entry && typeof entry === "object" && entry.id === id)));
  }
}

// A page whose session has ended shows no figures of it.
export function forgetGlance() {
  for (const id of order) drawTab(id, null);
}

// Script animations: at most one per element, none under reduced motion.
const running = new Map();
const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)");

function cancelAnimation(element) {
  const animation = running.get(element);
  if (animation) animation.cancel();
  running.delete(element);
}

export function reveal(element, direction) {
  cancelAnimation(element);
  if (reducedMotion.matches || typeof element.animate !== "function") return;
  const animation = element.animate([
    { opacity: 0.76, transform: `translate(${10 * direction}px, 5px)` },
    { opacity: 1, transform: "none" },
  ], { duration: 200, easing: curve });
  running.set(element, animation);
  animation.finished.then(() => { if (running.get(element) === animation) running.delete(element); }, () => {});
}

export function watchReducedMotion() {
  reducedMotion.addEventListener("change", () => {
    if (!reducedMotion.matches) return;
    for (const element of [...running.keys()]) cancelAnimation(element);
  });
}

export function clearMeters() {
  state.current = null;
  closeQuick();
  cancelAnimation(el.ready);
  el.ready.hidden = true;
  el.ready.classList.remove("stale");
  el.failNote.hidden = true;
  el.meters.replaceChildren();
  el.quickRows.replaceChildren();
  el.statusLabel.textContent = "";
  el.updated.textContent = "";
  el.updated.removeAttribute("title");
}

let drawnOnce = false;
// Local date and time tooltips wait until the first meters are painted: the
// first date format costs a fresh Chromium page several ms more.
let tooltipsReady = false;

function quickLine(label, value) {
  const line = document.createElement("span");
  line.className = "quickRow";
  const strong = document.createElement("strong");
  strong.textContent = value;
  line.append(label + " · ", strong);
  return line;
}

// One meter block for a row, and its line in the quick card. A window at
// its limit names the credits left beside its words.
function drawRow(block, row, credits) {
  const { counted, level, bold, text: valueText } = valueOf(row);
  const warning = warningOf(row);
  block.classList.toggle("full", !counted && level === 100);
  block.classList.toggle("low", warning === 1);
  block.classList.toggle("reached", warning === 2);
  block.querySelector("h2").textContent = row.label;
  const value = block.querySelector("strong");
  const number = document.createElement("b");
  number.textContent = bold;
  value.replaceChildren(number, " remaining");

  const track = block.querySelector(".track");
  track.hidden = counted;
  track.setAttribute("aria-label", row.label + " remaining");
  track.setAttribute("aria-valuenow", String(level));
  track.setAttribute("aria-valuetext", valueText + (warning ? ", " + warningWords(warning).toLowerCase() : ""));
  block.querySelector(".fill").style.setProperty("--level", String(level / 100));

  const time = block.querySelector("time");
  const resetsAt = isSecond(row.resetsAt) ? row.resetsAt : 0;
  const creditsLeft = warning === 2 && credits ? " · " + credits.left : "";
  block.querySelector(".alert").textContent = warning ? warningWords(warning) + creditsLeft : "";
  if (resetsAt) {
    time.dataset.reset = String(resetsAt);
    time.dateTime = new Date(resetsAt * 1000).toISOString();
  } else {
    delete time.dataset.reset;
    time.removeAttribute("datetime");
    time.removeAttribute("title");
    time.textContent = "";
  }
  return quickLine(row.label, valueText);
}

export function draw() {
  const second = now();
  el.readyTitle.textContent = displayNames.get(state.tool) + " usage";
  const { rows, failed } = state.current;
  const credits = creditsOf(state.current.credits);
  el.ready.classList.toggle("stale", failed !== "");
  el.failNote.hidden = failed === "";
  el.failNote.textContent = failed ? failureTexts(failed)[1] : "";
  while (el.meters.children.length > rows.length) el.meters.lastElementChild.remove();
  while (el.meters.children.length < rows.length) {
    el.meters.append(el.rowTemplate.content.firstElementChild.cloneNode(true));
  }
  const lines = rows.map((row, index) => drawRow(el.meters.children[index], row, credits));
  if (credits) lines.push(quickLine("Credits", credits.figure));
  el.quickRows.replaceChildren(...lines);
  updateTime(second);
  setTooltips();
  if (!drawnOnce) {
    drawnOnce = true;
    performance.mark("pelloquin:meters-drawn");
    // After the frame that paints the meters.
    requestAnimationFrame(() => setTimeout(() => {
      tooltipsReady = true;
      setTooltips();
      updateTime();
    }, 0));
  }
}

// The tool's status: signed in, with its plan and credits, unless a window
// is low or at its limit; a limit also says what credits are left and when
// the last window at its limit resets. After a failed check it says so.
function statusText(second) {
  const current = state.current;
  if (current.failed) return failureTexts(current.failed)[0];
  const credits = creditsOf(current.credits);
  let worst = 0;
  let resets = 0;
  let resetKnown = true;
  for (const row of current.rows) {
    const warning = warningOf(row);
    worst = Math.max(worst, warning);
    if (warning !== 2) continue;
    if (isSecond(row.resetsAt)) resets = Math.max(resets, row.resetsAt);
    else resetKnown = false;
  }
  const reset = resetKnown && resets ? " · " + lowerFirst(prettyTime(resets - second)) : "";
  if (worst === 2) return "Limit reached" + (credits ? " · " + credits.left : "") + reset;
  if (worst === 1) return "Running low" + (credits ? " · " + credits.text : "");
  return ["Signed in", current.plan, credits?.text].filter(Boolean).join(" · ");
}

function setTooltips() {
  const current = state.current;
  if (!tooltipsReady || !current) return;
  const localTime = (second) => new Date(second * 1000).toLocaleString();
  if (Number.isInteger(current.checkedAt) && current.checkedAt > 0) el.updated.title = "Reading: " + localTime(current.checkedAt);
  for (const time of el.meters.querySelectorAll("time[data-reset]")) time.title = localTime(Number(time.dataset.reset));
}

// Every number goes through the locale's number format, so a row never
// mixes two digit systems.
export function updateTime(second = now()) {
  const current = state.current;
  if (!current) return;
  el.status.className = "indicator";
  const worst = Math.max(0, ...current.rows.map(warningOf));
  if (current.failed) el.status.classList.add("failed");
  else if (worst) el.status.classList.add(worst === 2 ? "reached" : "low");
  const status = statusText(second);
  if (el.statusLabel.textContent !== status) el.statusLabel.textContent = status;
  const title = titleText();
  if (document.title !== title) document.title = title;
  const checkedAt = current.checkedAt;
  if (checkedAt && current.failed) {
    el.updated.textContent = "as of " + takenAt(checkedAt);
  } else if (checkedAt) {
    const age = Math.max(0, second - checkedAt);
    el.updated.textContent = age < 60 ? "Just now" : formatNumber(Math.floor(age / 60)) + " min ago";
  }
  // After a failed check the head says when the figures were taken.
  const old = checkedAt && !current.failed && second - checkedAt > staleAfterSeconds;
  const asOf = old ? "as of " + takenAt(checkedAt) : "";
  for (const block of el.meters.children) drawTiming(block, second, asOf);
}

// A row's timing line: its warning, when it resets (in time left and, once
// the first meters are painted, as a clock time) and an old reading's time.
function drawTiming(block, second, asOf) {
  const time = block.querySelector("time");
  const alert = block.querySelector(".alert").textContent;
  const resetsAt = time.dataset.reset ? Number(time.dataset.reset) : 0;
  let reset = resetsAt ? prettyTime(resetsAt - second) : "";
  if (reset && alert) reset = lowerFirst(reset);
  time.textContent = reset;
  const clock = tooltipsReady && resetsAt > second ? clockAt(resetsAt) : "";
  block.querySelector(".clock").textContent = clock ? " · " + clock : "";
  const parts = [alert, reset, asOf].filter(Boolean);
  block.querySelector(".alertSep").textContent = alert && reset ? " · " : "";
  block.querySelector(".asOf").textContent = asOf && parts.length > 1 ? " · " + asOf : asOf;
  block.querySelector(".timing").hidden = parts.length === 0;
}

// The selected tool's lowest percent left leads the title, so a browser tab
// or the taskbar shows it.
function titleText() {
  const name = displayNames.get(state.tool);
  const levels = state.current.rows.filter((row) => typeof row.available !== "number").map((row) => row.remaining);
  if (!levels.length) return name + " · Pelloquin";
  return formatPercent(Math.min(...levels)) + " · " + name + " · Pelloquin";
}

// The empty states that stand in for meters: checking, a tool's advice, an
// ended session and a stopped program.
function emptyTexts(word, id) {
  const name = displayNames.get(id);
  const codex = id === "codex";
  switch (word) {
    case "loading":
      return ["Checking " + name + "…", ""];
    case "signedOut":
      return ["Not signed in", codex
        ? "Sign in to Codex in the ChatGPT desktop app or through its CLI, then check again."
        : "Sign in to " + name + " through its app or CLI, then check again."];
    case "missing":
      return [codex ? "Codex not found" : name + " CLI not found", codex
        ? "Install the ChatGPT desktop app for Windows or the standalone Codex CLI, then sign in and check again."
        : "Install the command-line app and sign in there to see your usage. A browser login alone isn’t enough."];
    case "unavailable":
      if (id === "claude" && state.program) {
        return ["Signed in · Usage unavailable", "Connect Claude Code’s status line to share your latest usage: add these lines to Claude Code’s settings file, %USERPROFILE%\\.claude\\settings.json, then restart Claude Code."];
      }
      return ["Signed in · Usage unavailable", id === "claude"
        ? "Connect Claude Code’s status line to share your latest usage. No numbers are shown until it reports a reading."
        : "This account didn’t report any supported usage windows. Check the setup guide for compatible sign-in options."];
    case "error":
      return ["Couldn’t check " + name,
        "The command-line app didn’t respond with a valid reading. Check your connection and try again."];
    case "detached":
      return ["Open the Pelloquin app", "Launch Pelloquin.exe on this PC to check usage for your local tools."];
    case "stopped":
      return ["Pelloquin has stopped", "Start Pelloquin.exe again to see your usage: it opens a new window, or, started with --no-browser, prints a new address to open."];
    default:
      return ["Usage unavailable", "Check your tool and try again."];
  }
}

// What the status and the note under it say when a check failed while the
// last figures stay on screen: "error" or "stopped".
export function failureTexts(word) {
  if (word === "stopped") return emptyTexts("stopped", state.tool);
  return ["Couldn’t check " + displayNames.get(state.tool) + " just now", emptyTexts("error", state.tool)[1]];
}

// The empty state's emblem: the tool's mark, or Pelloquin's own once the
// program is gone.
function showEmblem(id, word) {
  const own = word === "stopped";
  el.emblemMark.toggleAttribute("hidden", own);
  el.emblemApp.hidden = !own;
  el.emptyGlyph.setAttribute("href", "#" + id);
}

// A blank view while a tool's first answer is awaited, before the loading
// state shows.
export function showPending(id) {
  state.phase = "pending";
  keepFocus(() => {
    clearMeters();
    el.empty.hidden = false;
    el.empty.className = "empty pending";
    showEmblem(id, "loading");
    el.emptyActions.hidden = true;
    el.setupLines.hidden = true;
    el.emptyTitle.textContent = emptyTexts("loading", id)[0];
    el.emptyText.textContent = "";
    el.content.setAttribute("aria-busy", "true");
  });
  document.title = "Pelloquin";
}

// `userAsked`: the answer to the user's own action, which is always spoken;
// otherwise only a state other than the one shown before is.
export function empty(word, { direction = 0, userAsked = false } = {}) {
  const loading = word === "loading";
  const tool = state.tool;
  state.phase = word;
  keepFocus(() => {
    // A "Check again" that holds the focus stays while the tool is checked.
    const actionsFocused = el.emptyActions.contains(document.activeElement) && !el.emptyActions.hidden;
    clearMeters();
    el.empty.hidden = false;
    el.empty.className = loading ? "empty loading" : "empty";
    showEmblem(tool, word);
    el.emptyActions.hidden = loading && !actionsFocused;
    el.tryAgain.hidden = word === "detached" || word === "stopped";
    const [title, text] = emptyTexts(word, tool);
    el.emptyTitle.textContent = title;
    el.emptyText.textContent = text;
    const setup = word === "unavailable" && tool === "claude" && state.program !== "";
    el.setupLines.hidden = !setup;
    if (setup) fillSetupLines(el.setupCode, state.program);
    if (loading) el.content.setAttribute("aria-busy", "true");
    else el.content.removeAttribute("aria-busy");
    showSelection();
  });
  if (!loading || direction) reveal(el.empty, direction);
  if (loading) return;
  document.title = "Pelloquin";
  endStarting();
  const title = el.emptyTitle.textContent;
  const changed = state.shown.tool !== tool || state.shown.state !== word;
  state.shown = { tool, state: word, figures: "" };
  if (userAsked || changed) say(displayNames.get(tool) + ": " + title);
}
