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

module.exports = { ready, tag, threeMeters };
