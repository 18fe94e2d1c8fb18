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
let percentFormat = null;
export function makeNumberFormat() {
  numberFormat ??= new Intl.NumberFormat(undefined, { maximumFractionDigits: 1 });
  percentFormat ??= new Intl.NumberFormat(undefined, { style: "percent", maximumFractionDigits: 1 });
  return numberFormat;
}
export const formatNumber = (value) => makeNumberFormat().format(value);
// A percent left (0 to 100) with the locale's own percent sign and its place.
export function formatPercent(value) {
  makeNumberFormat();
  return percentFormat.format(value / 100);
}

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
  const bold = counted ? formatNumber(row.available) : formatPercent(level);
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

// When a reading was taken, with its day unless that is today. Hours as the
// locale writes them: "4:59 PM", not "04:59 PM", where it has no leading zero.
export function takenAt(second) {
  const date = new Date(second * 1000);
  const sameDay = date.toDateString() === new Date().toDateString();
  const options = sameDay ? { hour: "numeric", minute: "2-digit" } : { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" };
  return date.toLocaleString(undefined, options);
}

// The clock time of a reset: today's time alone, a day of the coming week
// with its weekday, a later one with its date.
export function clockAt(second) {
  const date = new Date(second * 1000);
  const today = new Date();
  const time = { hour: "numeric", minute: "2-digit" };
  if (date.toDateString() === today.toDateString()) return date.toLocaleTimeString(undefined, time);
  const withinWeek = date - today < 6 * 86400 * 1000;
  return date.toLocaleString(undefined, withinWeek ? { weekday: "short", ...time } : { month: "short", day: "numeric", ...time });
}

// A credit balance as the tool wrote it (a plain decimal text), in the
// locale's digits and grouping with every digit kept: the format reads the
// text itself, so neither a long balance nor its fraction is rounded.
function formatBalance(text) {
  const fraction = text.includes(".") ? text.length - text.indexOf(".") - 1 : 0;
  return new Intl.NumberFormat(undefined, { maximumFractionDigits: Math.min(fraction, 100) }).format(text);
}

// The credits a reading carries, as the status shows them ("120 credits"),
// beside a reached limit ("120 credits left") and in the quick card
// ("120 left"); null when it has none to show.
export function creditsOf(credits) {
  if (!credits || typeof credits !== "object") return null;
  if (credits.unlimited === true) return { text: "Unlimited credits", left: "unlimited credits", figure: "Unlimited" };
  const balance = credits.balance;
  if (typeof balance !== "string" || !/^-?[0-9]{1,32}(\.[0-9]{1,32})?$/.test(balance)) return null;
  const text = formatBalance(balance) + (balance === "1" ? " credit" : " credits");
  return { text, left: text + " left", figure: formatBalance(balance) + " left" };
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
