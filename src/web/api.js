// Talking to the server: the session key, the API requests that carry it,
// the presence stream and one shared usage request per tool.
import { delay } from "./state.js";

const sessionFormat = /^[A-Za-z0-9_-]{43}$/;
const storageKey = "pqSession";
const presenceRetryMs = 3500;
// A 429 means this tool's reading already runs for another page. The
// server's usage deadline is 13 s, so that reading ends within it: the page
// asks again after these waits before it calls the tool unreachable.
const busyRetryMs = [1000, 2000, 3000, 3000, 4000];

let key = "";
let keyFromAddress = false;
const activeRequests = new Map();
const ends = { detached() {}, stopped() {} };

// `detached` runs when the server refuses the key (a 403: this page belongs
// to an earlier launch), `stopped` when nothing answers any more.
export function onSessionEnd({ detached, stopped }) {
  ends.detached = detached;
  ends.stopped = stopped;
}

export const hasKey = () => key !== "";

// Key intake: only a page served from this PC's loopback server can hold a
// key. A key from the address is stored by `keepKey` once the first
// requests are out (the first storage write of a page is slow).
export function takeKey() {
  const address = window.location;
  let taken = "";
  if (address.protocol === "http:" && address.hostname === "127.0.0.1" && address.port !== "") {
    const fragment = address.hash.slice(1);
    if (sessionFormat.test(fragment)) {
      taken = fragment;
      keyFromAddress = true;
    } else {
      try { taken = sessionStorage.getItem(storageKey) || ""; } catch { taken = ""; }
    }
    if (!sessionFormat.test(taken)) taken = "";
  }
  key = taken;
}

// The address keeps the key until storage has it, so that a reload at any
// moment (the window reloads a page whose renderer stopped) finds it in
// one or the other.
export function keepKey() {
  if (keyFromAddress && key) {
    try { sessionStorage.setItem(storageKey, key); } catch { /* this load still works */ }
  }
  // The key must not linger in the address bar or the history, whatever the address.
  const address = window.location;
  if (address.href.includes("#")) history.replaceState(null, "", address.pathname);
}

function failure(reason) {
  const error = new Error(reason);
  error.reason = reason;
  return error;
}

function forgetKey() {
  key = "";
  try { sessionStorage.removeItem(storageKey); } catch { /* nothing stored */ }
}

// A request that gets no answer at all means that nothing listens on the
// loopback address any more: the program has stopped.
export async function local(path) {
  if (!key) throw failure("detached");
  let response;
  try {
    response = await fetch("/api/" + path, {
      headers: { "X-Pelloquin-Session": key },
      cache: "no-store",
      credentials: "omit",
      referrerPolicy: "no-referrer",
    });
  } catch {
    throw failure("stopped");
  }
  if (response.status === 403) {
    forgetKey();
    ends.detached();
    throw failure("detached");
  }
  if (response.status === 429) throw failure("busy");
  if (!response.ok) throw failure("request");
  return response;
}

export async function presence() {
  if (!key) return;
  try {
    const response = await local("presence");
    const reader = response.body.getReader();
    while (!(await reader.read()).done) { /* the dots carry no data */ }
  } catch (error) {
    if (error.reason === "stopped") ends.stopped();
  }
  setTimeout(presence, presenceRetryMs);
}

// A busy answer is asked again a few times, within the usage deadline.
async function readUsage(id) {
  for (let attempt = 0; ; attempt += 1) {
    try {
      return await (await local("usage/" + id)).json();
    } catch (error) {
      if (error.reason !== "busy" || attempt >= busyRetryMs.length) throw error;
      await delay(busyRetryMs[attempt]);
    }
  }
}

// Loads of the same tool share one request, so switching away and back
// never asks the server twice (it would answer the second with 429). A
// failure becomes the state "detached", "stopped" or "error".
export function apiReading(id) {
  let pending = activeRequests.get(id);
  if (!pending) {
    pending = readUsage(id)
      .catch((error) => ({ state: error && (error.reason === "detached" || error.reason === "stopped") ? error.reason : "error" }))
      .finally(() => activeRequests.delete(id));
    activeRequests.set(id, pending);
  }
  return pending;
}
