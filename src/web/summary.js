// The quick usage card and the help dialog: when they open and close. The
// card's rows are drawn with the meters (draw.js).
import { order, state, statusLineLines } from "./state.js";

const $ = (id) => document.getElementById(id);
const el = {
  quickUsage: $("quickUsage"),
  quickTrigger: $("quickTrigger"),
  quickCard: $("quickCard"),
  guide: $("guide"),
  help: $("help"),
  setup: $("setup"),
  closeHelp: $("closeHelp"),
  footAction: $("footAction"),
  guideSetup: $("guideSetup"),
  guideSetupCode: $("guideSetupCode"),
};

// Claude's settings lines in `code`; the program's option never breaks
// across two lines, so a copied line still reads as one command.
export function fillSetupLines(code, path) {
  const option = "--claude-statusline";
  const lines = statusLineLines(path);
  const at = lines.lastIndexOf(option);
  const kept = document.createElement("span");
  kept.className = "noBreak";
  kept.textContent = lines.slice(at, at + option.length + 1);
  code.replaceChildren(lines.slice(0, at), kept, lines.slice(at + option.length + 1));
}

// The card was opened by a click and stays open.
let quickPinned = false;

function openQuick() {
  if (!state.current) return;
  el.quickCard.hidden = false;
  el.quickTrigger.setAttribute("aria-expanded", "true");
}

export function closeQuick() {
  quickPinned = false;
  el.quickCard.hidden = true;
  el.quickTrigger.setAttribute("aria-expanded", "false");
}

const focusInQuick = () => el.quickUsage.contains(document.activeElement);

function watchQuick() {
  el.quickUsage.addEventListener("pointerenter", (event) => { if (event.pointerType === "mouse") openQuick(); });
  el.quickUsage.addEventListener("focusin", openQuick);
  el.quickUsage.addEventListener("pointerleave", () => { if (!quickPinned && !focusInQuick()) closeQuick(); });
  el.quickUsage.addEventListener("focusout", (event) => {
    if (!el.quickUsage.contains(event.relatedTarget)) closeQuick();
  });
  el.quickTrigger.addEventListener("click", () => {
    if (quickPinned) {
      closeQuick();
    } else if (state.current) {
      openQuick();
      quickPinned = true;
    }
  });
  document.addEventListener("pointerdown", (event) => {
    if (!el.quickCard.hidden && !el.quickUsage.contains(event.target)) closeQuick();
  });
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || el.quickCard.hidden) return;
    if (focusInQuick()) el.quickTrigger.focus();
    closeQuick();
    event.preventDefault();
  });
}

function openHelp() {
  closeQuick();
  for (const id of order) $("details-" + id).open = id === state.tool;
  el.guideSetup.hidden = state.program === "";
  if (state.program) fillSetupLines(el.guideSetupCode, state.program);
  if (!el.guide.open) el.guide.showModal();
}

function watchHelp() {
  el.guide.addEventListener("click", (event) => {
    if (event.target !== el.guide) return;
    const box = el.guide.getBoundingClientRect();
    const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    if (!inside) el.guide.close();
  });
  el.closeHelp.addEventListener("click", () => el.guide.close());
  for (const button of [el.help, el.setup, el.footAction]) button.addEventListener("click", openHelp);
}

export function watchSummary() {
  watchQuick();
  watchHelp();
}
