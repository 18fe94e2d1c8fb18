"use strict";
// The dashboard's behaviour: takes the session key from the address, keeps a
// presence stream open, asks the loopback server for readings and draws them.
// Every text put on the page goes through textContent, never through markup.
(() => {
  const names = [
    ["claude", "Claude Code"],
    ["codex", "Codex"],
    ["antigravity", "Antigravity"],
  ];
  const order = names.map(([id]) => id);
  const displayNames = new Map(names);
  const sessionFormat = /^[A-Za-z0-9_-]{43}$/;
  const storageKey = "pqSession";
  const checkEverySeconds = 60;
  const presenceRetryMs = 3500;
  const curve = "cubic-bezier(.2,.8,.25,1)";
  // The locale's number format with at most one fraction digit; counts are
  // whole numbers, so it formats them with the locale's grouping too. Made
  // while the first answers are on their way: a fresh Chromium page spends
  // 15 ms or more on its first locale format.
  let numberFormat = null;
  const makeNumberFormat = () => {
    numberFormat ??= new Intl.NumberFormat(undefined, { maximumFractionDigits: 1 });
    return numberFormat;
  };
  const formatNumber = (value) => makeNumberFormat().format(value);

  // Until the first answer is shown, or for 200 ms at most, the page shows
  // only its background: the browser's first layout of the page's text is its
  // costliest, and a loading state replaced by the meters a moment later would
  // only flicker. A slow answer still shows the loading state.
  const root = document.documentElement;
  root.classList.add("starting");
  const startingTimer = setTimeout(() => root.classList.remove("starting"), 200);
  function endStarting() {
    clearTimeout(startingTimer);
    root.classList.remove("starting");
  }

  let key = "";
  let tool = "claude";
  let revision = 0;
  let phase = "loading";
  let current = null;
  let nextCheck = Infinity;
  const activeRequests = new Map();
  let quickPinned = false;
  let drawnOnce = false;
  // Local date and time tooltips wait until the first meters are painted: the
  // first date format costs a fresh Chromium page several ms more.
  let tooltipsReady = false;
  let keyFromAddress = false;

  // The key is taken and the first requests go out (`ask`) before the rest
  // of the setup, which runs while they are on their way.
  key = takeKey();
  const asked = ask();

  const $ = (id) => document.getElementById(id);
  const el = {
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
    quickUsage: $("quickUsage"),
    quickTrigger: $("quickTrigger"),
    quickCard: $("quickCard"),
    quickRows: $("quickRows"),
    meters: $("meters"),
    rowTemplate: $("row"),
    announcement: $("announcement"),
    guide: $("guide"),
    help: $("help"),
    closeHelp: $("closeHelp"),
    footAction: $("footAction"),
  };

  const now = () => Math.floor(Date.now() / 1000);
  const say = (text) => { el.announcement.textContent = text; };

  // Key intake: only a page served from this PC's loopback server can hold a
  // key. A key from the address is stored by `rememberKey` once the first
  // requests are out (the first storage write of a page is slow).
  function takeKey() {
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
    // The key must not linger in the address bar or the history, whatever the address.
    if (address.href.includes("#")) history.replaceState(null, "", address.pathname);
    return taken;
  }

  function rememberKey() {
    if (!keyFromAddress || !key) return;
    try { sessionStorage.setItem(storageKey, key); } catch { /* this load still works */ }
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

  // A 403 means this page belongs to an earlier launch: it stops everything.
  function detach() {
    forgetKey();
    revision += 1;
    nextCheck = Infinity;
    setBusy(false);
    empty("detached", 0);
  }

  // A request that gets no answer at all means that nothing listens on the
  // loopback address any more: the program has stopped.
  async function local(path) {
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
      detach();
      throw failure("detached");
    }
    if (!response.ok) throw failure("request");
    return response;
  }

  async function presence() {
    if (!key) return;
    try {
      const response = await local("presence");
      const reader = response.body.getReader();
      while (!(await reader.read()).done) { /* the dots carry no data */ }
    } catch (error) {
      if (error.reason === "stopped") stopped();
    }
    setTimeout(presence, presenceRetryMs);
  }

  // The program has gone away while the page is open. The key stays and the
  // loops go on, so a page whose program only missed a beat comes back.
  function stopped() {
    if (phase === "stopped") return;
    revision += 1;
    nextCheck = now() + checkEverySeconds;
    setBusy(false);
    empty("stopped", 0);
  }

  // Loads of the same tool share one request, so switching away and back
  // never asks the server twice (it would answer the second with 429).
  function apiReading(id) {
    let pending = activeRequests.get(id);
    if (!pending) {
      pending = local("usage/" + id)
        .then((response) => response.json())
        .catch((error) => ({ state: error && (error.reason === "detached" || error.reason === "stopped") ? error.reason : "error" }))
        .finally(() => activeRequests.delete(id));
      activeRequests.set(id, pending);
    }
    return pending;
  }

  function isSoundRow(row) {
    if (!row || typeof row !== "object") return false;
    if (typeof row.label !== "string" || row.label === "") return false;
    if (typeof row.remaining !== "number" || !(row.remaining >= 0 && row.remaining <= 100)) return false;
    if (row.available !== undefined && !(Number.isInteger(row.available) && row.available >= 0)) return false;
    return row.resetsAt === undefined || Number.isInteger(row.resetsAt);
  }

  function setBusy(busy) {
    el.refresh.classList.toggle("busy", busy);
    el.refresh.disabled = busy;
  }

  // `early`, when given, is the reading already asked for at start-up.
  async function load(soft, direction, early = null) {
    revision += 1;
    const mine = revision;
    const chosen = tool;
    nextCheck = Infinity;
    if (!key) {
      empty("detached", direction);
      return;
    }
    if (!soft || !current) empty("loading", direction);
    setBusy(true);
    const answer = await (early || apiReading(chosen));
    if (mine !== revision) return;
    setBusy(false);
    const view = answer && typeof answer === "object" ? answer : {};
    const state = typeof view.state === "string" && view.state !== "" ? view.state : "error";
    nextCheck = state === "detached" ? Infinity : now() + checkEverySeconds;
    const rows = Array.isArray(view.rows) ? view.rows.filter(isSoundRow) : [];
    const tagged = typeof view.accountTag === "string" && view.accountTag !== "";
    if (state !== "ready" || !tagged || rows.length === 0) {
      empty(state === "ready" ? "unavailable" : state, direction);
      return;
    }
    const wasReady = phase === "ready";
    current = { ...view, rows };
    phase = "ready";
    el.ready.hidden = false;
    el.empty.hidden = true;
    el.content.removeAttribute("aria-busy");
    showSelection();
    draw();
    endStarting();
    if (!wasReady) reveal(el.ready, direction);
    if (soft) say(displayNames.get(chosen) + " usage refreshed.");
  }

  function emptyTexts(state, id) {
    const name = displayNames.get(id);
    const codex = id === "codex";
    switch (state) {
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
        return ["Signed in · Usage unavailable", id === "claude"
          ? "Connect Claude Code’s status line to share your latest usage. No numbers are shown until it reports a fresh reading."
          : "This account didn’t report any supported usage windows. Check the setup guide for compatible sign-in options."];
      case "error":
        return ["Couldn’t check " + name,
          "The command-line app didn’t respond with a valid reading. Check your connection and try again."];
      case "detached":
      case "stopped":
        return ["Open the Pelloquin app", "Launch Pelloquin.exe on this PC to check usage for your local tools."];
      default:
        return ["Usage unavailable", "Check your tool and try again."];
    }
  }

  function clearMeters() {
    current = null;
    closeQuick();
    cancelAnimation(el.ready);
    el.ready.hidden = true;
    el.meters.replaceChildren();
    el.quickRows.replaceChildren();
    el.statusLabel.textContent = "";
    el.updated.textContent = "";
    el.updated.removeAttribute("title");
  }

  function empty(state, direction) {
    phase = state;
    clearMeters();
    el.empty.hidden = false;
    el.emptyGlyph.setAttribute("href", "#" + tool);
    const loading = state === "loading";
    el.empty.classList.toggle("loading", loading);
    el.emptyActions.hidden = loading;
    el.tryAgain.hidden = state === "detached" || state === "stopped";
    const [title, text] = emptyTexts(state, tool);
    el.emptyTitle.textContent = title;
    el.emptyText.textContent = text;
    if (loading) el.content.setAttribute("aria-busy", "true");
    else el.content.removeAttribute("aria-busy");
    showSelection();
    if (!loading || direction) reveal(el.empty, direction);
    if (!loading) {
      say(displayNames.get(tool) + ": " + title);
      endStarting();
    }
  }

  function draw() {
    el.status.className = "indicator";
    el.statusLabel.textContent = "Signed in";
    const rows = current.rows;
    while (el.meters.children.length > rows.length) el.meters.lastElementChild.remove();
    while (el.meters.children.length < rows.length) {
      el.meters.append(el.rowTemplate.content.firstElementChild.cloneNode(true));
    }
    const lines = rows.map((row, index) => {
      const block = el.meters.children[index];
      const counted = typeof row.available === "number";
      const level = counted ? 0 : row.remaining;
      const bold = counted ? formatNumber(row.available) : formatNumber(level) + "%";
      const valueText = bold + " remaining";
      block.classList.toggle("full", !counted && level === 100);
      block.querySelector("h2").textContent = row.label;
      const value = block.querySelector("strong");
      const number = document.createElement("b");
      number.textContent = bold;
      value.replaceChildren(number, " remaining");

      const track = block.querySelector(".track");
      track.hidden = counted;
      track.setAttribute("aria-label", row.label + " remaining");
      track.setAttribute("aria-valuenow", String(level));
      track.setAttribute("aria-valuetext", valueText);
      block.querySelector(".fill").style.setProperty("--level", String(level / 100));

      const timing = block.querySelector(".timing");
      const time = timing.querySelector("time");
      const resetsAt = Number.isInteger(row.resetsAt) ? row.resetsAt : 0;
      timing.hidden = resetsAt === 0;
      if (resetsAt) {
        const date = new Date(resetsAt * 1000);
        time.dataset.reset = String(resetsAt);
        time.dateTime = date.toISOString();
      } else {
        delete time.dataset.reset;
        time.removeAttribute("datetime");
        time.removeAttribute("title");
        time.textContent = "";
      }

      const line = document.createElement("span");
      line.className = "quickRow";
      const strong = document.createElement("strong");
      strong.textContent = valueText;
      line.append(row.label + " · ", strong);
      return line;
    });
    el.quickRows.replaceChildren(...lines);
    updateTime();
    setTooltips();
    if (!drawnOnce) {
      drawnOnce = true;
      performance.mark("pelloquin:meters-drawn");
      // After the frame that paints the meters.
      requestAnimationFrame(() => setTimeout(() => {
        tooltipsReady = true;
        setTooltips();
      }, 0));
    }
  }

  function setTooltips() {
    if (!tooltipsReady || !current) return;
    const localTime = (second) => new Date(second * 1000).toLocaleString();
    if (Number.isInteger(current.checkedAt) && current.checkedAt > 0) el.updated.title = "Reading: " + localTime(current.checkedAt);
    for (const time of el.meters.querySelectorAll("time[data-reset]")) time.title = localTime(Number(time.dataset.reset));
  }

  function prettyTime(seconds) {
    const minutes = Math.ceil(seconds / 60);
    if (minutes <= 0) return "Checking next window…";
    const days = Math.floor(minutes / 1440);
    const hours = Math.floor(minutes / 60) % 24;
    const rest = minutes % 60;
    if (days) return "Resets in " + days + "d" + (hours ? " " + hours + "h" : "");
    if (hours) return "Resets in " + hours + "h" + (rest ? " " + rest + "m" : "");
    return "Resets in " + rest + "m";
  }

  function updateTime() {
    if (!current) return;
    const second = now();
    if (Number.isInteger(current.checkedAt) && current.checkedAt > 0) {
      const age = Math.max(0, second - current.checkedAt);
      el.updated.textContent = age < 60 ? "Just now" : Math.floor(age / 60) + " min ago";
    }
    for (const time of el.meters.querySelectorAll("time[data-reset]")) {
      time.textContent = prettyTime(Number(time.dataset.reset) - second);
    }
  }

  function windowHasReset(second) {
    return !!current && current.rows.some((row) => Number.isInteger(row.resetsAt) && row.resetsAt > 0 && row.resetsAt <= second);
  }

  function tick() {
    if (document.visibilityState === "hidden") return;
    const second = now();
    if (nextCheck !== Infinity && (second >= nextCheck || windowHasReset(second))) {
      load(true, 0);
      return;
    }
    updateTime();
  }

  function showSelection() {
    el.picker.dataset.active = tool;
    for (const tab of el.tabs) {
      const selected = tab.dataset.tool === tool;
      tab.setAttribute("aria-selected", String(selected));
      tab.tabIndex = selected ? 0 : -1;
    }
    el.content.setAttribute("aria-labelledby", "tab-" + tool);
  }

  function selectTool(id) {
    if (id === tool || !displayNames.has(id)) return;
    const direction = Math.sign(order.indexOf(id) - order.indexOf(tool));
    tool = id;
    showSelection();
    load(false, direction);
  }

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

  // Script animations: at most one per element, none under reduced motion.
  const running = new Map();
  const reducedMotion = window.matchMedia("(prefers-reduced-motion: reduce)");

  function cancelAnimation(element) {
    const animation = running.get(element);
    if (animation) animation.cancel();
    running.delete(element);
  }

  function reveal(element, direction) {
    cancelAnimation(element);
    if (reducedMotion.matches || typeof element.animate !== "function") return;
    const animation = element.animate([
      { opacity: 0.76, transform: `translate(${10 * direction}px, 5px)` },
      { opacity: 1, transform: "none" },
    ], { duration: 200, easing: curve });
    running.set(element, animation);
    animation.finished.then(() => { if (running.get(element) === animation) running.delete(element); }, () => {});
  }

  reducedMotion.addEventListener("change", () => {
    if (!reducedMotion.matches) return;
    for (const element of [...running.keys()]) cancelAnimation(element);
  });

  // Quick usage card.
  function openQuick() {
    if (!current) return;
    el.quickCard.hidden = false;
    el.quickTrigger.setAttribute("aria-expanded", "true");
  }

  function closeQuick() {
    quickPinned = false;
    el.quickCard.hidden = true;
    el.quickTrigger.setAttribute("aria-expanded", "false");
  }

  const focusInQuick = () => el.quickUsage.contains(document.activeElement);

  el.quickUsage.addEventListener("pointerenter", (event) => { if (event.pointerType === "mouse") openQuick(); });
  el.quickUsage.addEventListener("focusin", openQuick);
  el.quickUsage.addEventListener("pointerleave", () => { if (!quickPinned && !focusInQuick()) closeQuick(); });
  el.quickUsage.addEventListener("focusout", (event) => {
    if (!el.quickUsage.contains(event.relatedTarget)) closeQuick();
  });
  el.quickTrigger.addEventListener("click", () => {
    if (quickPinned) {
      closeQuick();
    } else if (current) {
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

  // Help dialog.
  function openHelp() {
    closeQuick();
    for (const id of order) $("details-" + id).open = id === tool;
    if (!el.guide.open) el.guide.showModal();
  }

  el.guide.addEventListener("click", (event) => {
    if (event.target !== el.guide) return;
    const box = el.guide.getBoundingClientRect();
    const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
    if (!inside) el.guide.close();
  });
  el.closeHelp.addEventListener("click", () => el.guide.close());
  for (const button of [el.help, el.setup, el.footAction]) button.addEventListener("click", openHelp);

  for (const tab of el.tabs) {
    tab.addEventListener("click", () => selectTool(tab.dataset.tool));
    tab.addEventListener("keydown", onTabKey);
  }
  el.tryAgain.addEventListener("click", () => load(false, 0));
  el.refresh.addEventListener("click", () => load(true, 0));

  // Start-up picks the first installed tool in the order of `names`, which
  // is Claude whenever Claude is installed, so Claude's reading is asked for
  // beside the tools answer rather than after it, and the first load takes it
  // if Claude is the one picked. The presence stream and the key's storage
  // follow those two requests, and the number format is made while their
  // answers are on their way.
  function ask() {
    if (!key) return null;
    revision += 1;
    nextCheck = Infinity;
    const tools = local("tools").then((response) => response.json()).catch(() => null);
    const early = apiReading(order[0]);
    presence();
    rememberKey();
    return { mine: revision, tools, early };
  }

  async function start() {
    showSelection();
    if (asked) {
      makeNumberFormat();
      const installed = await asked.tools;
      if (asked.mine !== revision) return;
      if (installed && typeof installed === "object") {
        tool = order.find((id) => installed[id] === true) || "claude";
        showSelection();
      }
    }
    load(false, 0, asked && tool === order[0] ? asked.early : null);
  }

  setInterval(tick, 1000);
  document.addEventListener("visibilitychange", tick);
  start();
})();
