// The tabs at a glance: each tool's lowest figure and its level, from what
// the program already knows of every tool ("/api/glance" runs none). Asked
// at start-up, after each usage answer and, while the page is visible, at
// most once a check interval on its own.
import { hasKey, local } from "./api.js";
import { checkEverySeconds, isSoundRow, now, order, valueOf, warningOfLevel, warningWords } from "./state.js";

const svg = "http://www.w3.org/2000/svg";
const marks = ["", "lowMark", "reachedMark"];

let asking = false;
// A glance asked while another was on its way: its answer may predate what
// made this one wanted, so one more follows.
let askAgain = false;
let nextGlance = Infinity;
// Per tool, what its tab shows, so an unchanged answer touches nothing.
const shown = new Map();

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
  if ((shown.get(id) || "") === key) return;
  shown.set(id, key);
  const tab = document.getElementById("tab-" + id);
  const place = document.getElementById("glance-" + id);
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
  use.setAttribute("href", "#" + marks[figure.warning]);
  mark.append(use);
  place.replaceChildren(mark, figure.bold);
}

function showGlance(answer) {
  const tools = answer && typeof answer === "object" && Array.isArray(answer.tools) ? answer.tools : null;
  if (!tools) return;
  for (const id of order) {
    drawTab(id, figureOf(tools.find((entry) => entry && typeof entry === "object" && entry.id === id)));
  }
}

// A hidden page asks nothing but its presence: a glance wanted meanwhile is
// asked as soon as the page shows again.
export function askGlance() {
  if (!hasKey()) return;
  if (document.visibilityState === "hidden") {
    nextGlance = 0;
    return;
  }
  if (asking) {
    askAgain = true;
    return;
  }
  asking = true;
  nextGlance = Infinity;
  local("glance")
    .then((response) => response.json())
    .then(showGlance, () => { /* the figures shown stay */ })
    .finally(() => {
      asking = false;
      nextGlance = now() + checkEverySeconds;
      if (askAgain) {
        askAgain = false;
        askGlance();
      }
    });
}

// Run by the page's tick while it is visible.
export function glanceDue(second) {
  if (second >= nextGlance) askGlance();
}

// A page whose session has ended shows no figures of it.
export function forgetGlance() {
  for (const id of order) drawTab(id, null);
}
