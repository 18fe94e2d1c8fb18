"use strict";
// Small views as the server sends them, built around a given Unix second.
const tag = "k3Vb9QmT2xLr8NpW4yZc1A";

function ready(now, rows, extra = {}) {
  return { state: "ready", rows, checkedAt: now, accountTag: tag, ...extra };
}

// Three meters: a percent row, one with a reset time, and a count row.
function threeMeters(now) {
  return ready(now, [
    { label: "5-hour limit", remaining: 37.5, resetsAt: now + 90 * 60 },
    { label: "Weekly limit", remaining: 100, resetsAt: now + 1500 * 60 },
    { label: "Premium requests", remaining: 0, available: 1234 },
  ]);
}

// What the program knows of every tool, as "/api/glance" answers: Claude
// low, Codex at its limit, Antigravity with a count row and room left.
function knownTools(now) {
  return { tools: [
    { id: "claude", state: "ready", checkedAt: now, level: "low", lowest: { label: "5-hour limit", remaining: 12.5, resetsAt: now + 6680, level: "low" } },
    { id: "codex", state: "ready", checkedAt: now, level: "reached", lowest: { label: "Weekly limit", remaining: 0, resetsAt: now + 86400, level: "reached" } },
    { id: "antigravity", state: "ready", checkedAt: now, lowest: { label: "Premium requests", remaining: 0, available: 1234 } },
  ] };
}

module.exports = { knownTools, ready, tag, threeMeters };
