// Starts the page and runs its checks: when it asks the server for a
// tool's reading or for every tool at a glance, and what it does with the
// answer (start-up, loads, automatic checks, tool selection, the session's
// end).
import { apiReading, hasKey, keepKey, local, onSessionEnd, presence, takeKey } from "./api.js";
import { beginStarting, draw, el, empty, endStarting, failureTexts, forgetGlance, keepFocus, reveal, say, setBusy, showGlance, showPending, showSelection, updateTime, watchReducedMotion } from "./draw.js";
import { checkEverySeconds, delay, displayNames, isSecond, isSoundRow, lowerFirst, makeNumberFormat, now, order, planName, prettyTime, state, valueOf, warningOf } from "./state.js";
import { watchSummary } from "./summary.js";

// The loading state shows only for an answer slower than this, and once
// shown it stays at least this long, so it never flashes.
const loadingAfterMs = 500;
const loadingAtLeastMs = 1000;

let loadingTimer = 0;
let loadingShownAt = 0;
// Per tool, per row label: the warning level last shown (0 none, 1 low,
// 2 reached), so that crossing into one is announced once.
const warned = new Map();
// The requests that start-up sends before the rest of the page is set up.
let asked = null;
// Per tool, the last sound reading shown: a check that fails (the tool or
// its service failing, or the program stopping) keeps it on screen, dimmed.
// Any other answer forgets it.
const known = new Map();
const isFailure = (word) => word === "error" || word === "stopped";

// The tabs at a glance ("/api/glance" runs no tool) are asked at start-up,
// after each usage answer and, while the page is visible, at most once a
// check interval on its own.
let glanceAsking = false;
// A glance asked while another was on its way: its answer may predate what
// made this one wanted, so one more follows.
let glanceAgain = false;
let nextGlance = Infinity;

// A hidden page asks nothing but its presence: a glance wanted meanwhile is
// asked as soon as the page shows again.
function askGlance() {
  if (!hasKey()) return;
  if (document.visibilityState === "hidden") {
    nextGlance = 0;
    return;
  }
  if (glanceAsking) {
    glanceAgain = true;
    return;
  }
  glanceAsking = true;
  nextGlance = Infinity;
  local("glance")
    .then((response) => response.json())
    .then(showGlance, () => { /* the figures shown stay */ })
    .finally(() => {
      glanceAsking = false;
      nextGlance = now() + checkEverySeconds;
      if (glanceAgain) {
        glanceAgain = false;
        askGlance();
      }
    });
}

// A 403 means this page belongs to an earlier launch: it stops everything.
function detach() {
  state.revision += 1;
  known.clear();
  state.nextCheck = Infinity;
  setBusy(false);
  forgetGlance();
  empty("detached");
}

// The program has gone away while the page is open. The key stays and the
// loops go on, so a page whose program only missed a beat comes back.
function stopped() {
  if (state.phase === "stopped") return;
  state.revision += 1;
  state.nextCheck = now() + checkEverySeconds;
  setBusy(false);
  if (known.has(state.tool)) showFailure(state.tool, "stopped");
  else empty("stopped");
}

function stopLoadingTimer() {
  clearTimeout(loadingTimer);
  loadingTimer = 0;
}

// The view on screen stays while its own tool is checked again; another
// tool's view gives way to a blank one at once, and a slow answer brings
// the loading state.
function showChecking(chosen, { soft, direction, mine }) {
  const inPlace = state.shown.tool === chosen && state.phase !== "pending" && state.phase !== "loading" && (soft || !state.current);
  if (!inPlace) {
    // A spinner already turning goes on for the new tool.
    if (state.phase === "loading") empty("loading", { direction });
    else showPending(chosen);
  }
  if (!state.current && state.phase !== "loading") {
    loadingTimer = setTimeout(() => {
      loadingTimer = 0;
      if (mine !== state.revision) return;
      empty("loading");
      loadingShownAt = Date.now();
    }, loadingAfterMs);
  }
}

// Reads the selected tool again. `soft` keeps the meters on screen while
// it runs; `direction` (-1, 0, 1) slides the new view in from that side;
// `early`, when given, is the reading already asked for at start-up;
// `automatic` is a check the page made on its own, which speaks only when
// it changed what is shown.
async function load({ soft = false, direction = 0, early = null, automatic = false } = {}) {
  state.revision += 1;
  const mine = state.revision;
  const chosen = state.tool;
  state.nextCheck = Infinity;
  stopLoadingTimer();
  if (!hasKey()) {
    empty("detached", { direction, userAsked: !automatic });
    return;
  }
  showChecking(chosen, { soft, direction, mine });
  setBusy(true);
  const answer = await (early || apiReading(chosen));
  // The program has just recorded this answer, whatever the page does with it.
  if (answer?.state !== "detached" && answer?.state !== "stopped") askGlance();
  if (mine !== state.revision) return;
  stopLoadingTimer();
  if (state.phase === "loading") {
    const left = loadingShownAt + loadingAtLeastMs - Date.now();
    if (left > 0) {
      await delay(left);
      if (mine !== state.revision) return;
    }
  }
  setBusy(false);
  const view = answer && typeof answer === "object" ? answer : {};
  const word = typeof view.state === "string" && view.state !== "" ? view.state : "error";
  state.nextCheck = word === "detached" ? Infinity : now() + checkEverySeconds;
  const rows = Array.isArray(view.rows) ? view.rows.filter(isSoundRow) : [];
  const tagged = typeof view.accountTag === "string" && view.accountTag !== "";
  if (isFailure(word) && known.has(chosen)) {
    showFailure(chosen, word, { direction, userAsked: !automatic });
    return;
  }
  if (word !== "ready" || !tagged || rows.length === 0) {
    known.delete(chosen);
    empty(word === "ready" ? "unavailable" : word, { direction, userAsked: !automatic });
    return;
  }
  showReading(chosen, { ...view, rows }, { soft, direction, automatic });
}

// Puts a reading's meters on screen: its `failed` is "" for a fresh reading, or
// the failure word of the check that found the last one.
function showMeters(current, phase, direction) {
  const wasShown = state.current !== null;
  keepFocus(() => {
    state.current = current;
    state.phase = phase;
    el.ready.hidden = false;
    el.empty.hidden = true;
    el.content.removeAttribute("aria-busy");
    showSelection();
    draw();
  });
  endStarting();
  if (!wasShown) reveal(el.ready, direction);
}

// The last figures stay, dimmed, and the status says what failed. Windows
// that reset meanwhile wait for the next minute's check: another failure
// would otherwise be asked again every second.
function showFailure(chosen, word, { direction = 0, userAsked = false } = {}) {
  const before = state.shown;
  showMeters({ ...known.get(chosen), failed: word }, word, direction);
  state.shown = { tool: chosen, state: word, figures: "" };
  if (userAsked || before.tool !== chosen || before.state !== word) say(displayNames.get(chosen) + ": " + failureTexts(word)[0] + ".");
}

// Puts a sound reading on screen and says what changed.
function showReading(chosen, view, { soft, direction, automatic }) {
  const before = state.shown;
  const current = { ...view, checkedAt: isSecond(view.checkedAt) ? view.checkedAt : 0, plan: planName(view.plan), failed: "" };
  known.set(chosen, current);
  showMeters(current, "ready", direction);
  const rows = state.current.rows;
  const figures = rows.map((row) => row.label + "\u0000" + valueOf(row).text).join("\u0001");
  state.shown = { tool: chosen, state: "ready", figures };
  const name = displayNames.get(chosen);
  const news = [];
  const crossed = crossings(chosen).map((words) => name + ", " + words + ".");
  if ((soft && !automatic) || (automatic && (before.tool !== chosen || before.state !== "ready"))) {
    news.push(name + " usage refreshed.");
  } else if (automatic && before.figures !== figures && !crossed.length) {
    news.push(name + " usage changed: " + rows.map((row) => row.label + " " + valueOf(row).text).join(", ") + ".");
  }
  say([...news, ...crossed].join(" "));
}

// The warnings that the rows on screen have just reached, once each: a
// window that leaves a warning can cross into it again later.
function crossings(id) {
  if (!warned.has(id)) warned.set(id, new Map());
  const levels = warned.get(id);
  const texts = [];
  const second = now();
  for (const row of state.current.rows) {
    const level = warningOf(row);
    if (level > (levels.get(row.label) || 0)) {
      const reset = isSecond(row.resetsAt) ? ", " + lowerFirst(prettyTime(row.resetsAt - second)) : "";
      texts.push(row.label + (level === 2 ? ": limit reached" + reset : ": running low, " + valueOf(row).text));
    }
    levels.set(row.label, level);
  }
  return texts;
}

function windowHasReset(second) {
  const current = state.current;
  return !!current && !current.failed && current.rows.some((row) => Number.isInteger(row.resetsAt) && row.resetsAt > 0 && row.resetsAt <= second);
}

// Every second and whenever the page's visibility changes.
function tick() {
  if (document.visibilityState === "hidden") return;
  const second = now();
  if (second >= nextGlance) askGlance();
  if (state.nextCheck !== Infinity && (second >= state.nextCheck || windowHasReset(second))) {
    load({ soft: true, automatic: true });
    return;
  }
  updateTime();
}

function selectTool(id) {
  if (id === state.tool || !displayNames.has(id)) return;
  const direction = Math.sign(order.indexOf(id) - order.indexOf(state.tool));
  state.tool = id;
  showSelection();
  load({ direction });
}

// Start-up picks the first installed tool in the order of `names`, which
// is Claude whenever Claude is installed, so Claude's reading is asked for
// beside the tools answer rather than after it, and the first load takes it
// if Claude is the one picked. The presence stream follows those two
// requests, then the key's storage (`keepKey`), and the number format is
// made while their answers are on their way.
function ask() {
  if (!hasKey()) return;
  state.revision += 1;
  state.nextCheck = Infinity;
  const tools = local("tools").then((response) => response.json()).catch(() => null);
  const early = apiReading(order[0]);
  presence();
  asked = { mine: state.revision, tools, early };
}

async function start() {
  showSelection();
  askGlance();
  if (asked) {
    makeNumberFormat();
    const installed = await asked.tools;
    if (asked.mine !== state.revision) return;
    if (installed && typeof installed === "object") {
      state.tool = order.find((id) => installed[id] === true) || "claude";
      if (typeof installed.program === "string") state.program = installed.program;
      showSelection();
    }
  }
  load({ early: asked && state.tool === order[0] ? asked.early : null });
}

// Right arrow, Left arrow (both wrapping around), Home and End move between
// the tabs and select the one they reach.
function onTabKey(event) {
  const index = el.tabs.indexOf(event.currentTarget);
  const last = el.tabs.length - 1;
  const targets = {
    ArrowRight: index === last ? 0 : index + 1,
    ArrowLeft: index === 0 ? last : index - 1,
    Home: 0,
    End: last,
  };
  if (!(event.key in targets)) return;
  event.preventDefault();
  const target = el.tabs[targets[event.key]];
  target.focus();
  selectTool(target.dataset.tool);
}

// The window opens the page on a tool by posting {"tool": id}; the page
// selects that tab as a click would. Any other message is ignored.
function watchWindowMessages() {
  const webview = window.chrome?.webview;
  if (!webview || typeof webview.addEventListener !== "function") return;
  webview.addEventListener("message", (event) => {
    const data = event.data;
    if (!data || typeof data !== "object" || Array.isArray(data)) return;
    const keys = Object.keys(data);
    if (keys.length !== 1 || keys[0] !== "tool" || !order.includes(data.tool)) return;
    selectTool(data.tool);
  });
}

function watchControls() {
  for (const tab of el.tabs) {
    tab.addEventListener("click", () => selectTool(tab.dataset.tool));
    tab.addEventListener("keydown", onTabKey);
  }
  // Presses on a busy button do nothing: the check they ask for is running.
  el.tryAgain.addEventListener("click", () => { if (!state.busy) load(); });
  el.refresh.addEventListener("click", () => { if (!state.busy) load({ soft: true }); });
}

beginStarting();
onSessionEnd({ detached: detach, stopped });
takeKey();
ask();
keepKey();
watchReducedMotion();
watchSummary();
watchControls();
watchWindowMessages();
setInterval(tick, 1000);
document.addEventListener("visibilitychange", tick);
start();
