// What the page shows, changed by main.js and read by the modules that draw
// it, and what a reading's figures mean. The page is single-threaded: a
// field changes only between two tasks, never under a reader.
export const names = [
  ["claude", "Claude Code"],
  ["codex", "Codex"],
  ["antigravity", "Antigravity"],
];
export const order = names.map(([id]) => id);
export const displayNames = new Map(names);
export const checkEverySeconds = 60;

export const state = {
  tool: "claude",
  // Counts every load and the start-up tools request: an answer whose number
  // is no longer the latest is thrown away.
  revision: 0,
  // "pending" until the first answer or the loading state is shown.
  phase: "pending",
  // The reading on screen, while meters are shown.
  current: null,
  nextCheck: Infinity,
  // Pelloquin.exe's own path, from the tools answer, for Claude's setup lines.
  program: "",
  // While a load runs: the refresh and "Check again" buttons keep the focus
  // but ignore presses.
  busy: false,
  // The last answer shown, to tell an automatic check that changed nothing.
  shown: { tool: "", state: "", figures: "" },
};

// What a reading's figures mean and the texts made of them; nothing from
// here on touches the document.

// Percent left at or below which a window reads as low; one that shows 0 %
// (below 0.05 before rounding) has reached its limit.
const lowAtPercent = 20;

// The locale's number format with at most one fraction digit; counts are
// whole numbers, so it formats them with the locale's grouping too. Made
// while the first answers are on their way: a fresh Chromium page spends
// 15 ms or more on its first locale format.
let numberFormat = null;
export function makeNumberFormat() {
  numberFormat ??= new Intl.NumberFormat(undefined, { maximumFractionDigits: 1 });
  return numberFormat;
}
export const formatNumber = (value) => makeNumberFormat().format(value);

export const now = () => Math.floor(Date.now() / 1000);
export const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Unix seconds that a date can hold (JavaScript dates end at ±8.64e15 ms).
export const isSecond = (value) => Number.isSafeInteger(value) && value > 0 && value <= 8.64e12;
export const lowerFirst = (text) => text[0].toLowerCase() + text.slice(1);

export function isSoundRow(row) {
  if (!row || typeof row !== "object") return false;
  if (typeof row.label !== "string" || row.label === "") return false;
  if (typeof row.remaining !== "number" || !(row.remaining >= 0 && row.remaining <= 100)) return false;
  if (row.available !== undefined && !(Number.isInteger(row.available) && row.available >= 0)) return false;
  // A reset time that no date can hold (a damaged snapshot) leaves the row out.
  return row.resetsAt === undefined || row.resetsAt === 0 || isSecond(row.resetsAt);
}

// 0 for a window with room left, 1 for a low one, 2 for one at its limit.
export function warningOf(row) {
  if (typeof row.available === "number") return row.available === 0 ? 2 : 0;
  if (row.remaining < 0.05) return 2;
  return row.remaining <= lowAtPercent ? 1 : 0;
}

export const warningWords = (warning) => (warning === 2 ? "Limit reached" : "Running low");

// What a row shows: its level for the bar and its value text.
export function valueOf(row) {
  const counted = typeof row.available === "number";
  const level = counted ? 0 : row.remaining;
  const bold = counted ? formatNumber(row.available) : formatNumber(level) + "%";
  return { counted, level, bold, text: bold + " remaining" };
}

// The tool's word for its plan ("max", "plus", "team"), as the status shows it.
export function planName(plan) {
  if (typeof plan !== "string") return "";
  const word = plan.trim();
  if (!/^[A-Za-z0-9][A-Za-z0-9 _-]{0,23}$/.test(word) || word.toLowerCase() === "unknown") return "";
  return word.split(/[ _-]+/).filter(Boolean).map((part) => part[0].toUpperCase() + part.slice(1)).join(" ");
}

export function prettyTime(seconds) {
  const minutes = Math.ceil(seconds / 60);
  if (minutes <= 0) return "Checking next window…";
  const days = Math.floor(minutes / 1440);
  const hours = Math.floor(minutes / 60) % 24;
  const rest = minutes % 60;
  const n = formatNumber;
  if (days) return "Resets in " + n(days) + "d" + (hours ? " " + n(hours) + "h" : "");
  if (hours) return "Resets in " + n(hours) + "h" + (rest ? " " + n(rest) + "m" : "");
  return "Resets in " + n(rest) + "m";
}

// When a reading was taken, with its day unless that is today.
export function takenAt(second) {
  const date = new Date(second * 1000);
  const today = new Date();
  const sameDay = date.toDateString() === today.toDateString();
  const options = sameDay ? { hour: "2-digit", minute: "2-digit" } : { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" };
  return date.toLocaleString(undefined, options);
}

// Claude's settings lines that make Claude Code run this program as its
// status line. The command takes forward slashes and quotes each part of
// the path that holds a space (or anything else a shell would read), with
// the drive outside the quotes: Git Bash and PowerShell both run it so.
export function statusLineLines(path) {
  const parts = path.replace(/\\/g, "/").split("/");
  const quoted = parts.map((part, index) => (index === 0 && /^[A-Za-z]:$/.test(part)) || /^[A-Za-z0-9._+,=@-]*$/.test(part) ? part : '"' + part + '"');
  const command = quoted.join("/") + " --claude-statusline";
  return ['"statusLine": {', '  "type": "command",', '  "command": ' + JSON.stringify(command), "}"].join("\n");
}
