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
  // A reading older than this says when it was taken.
  const staleAfterSeconds = 15 * 60;
  // Percent left at or below which a window reads as low; one that shows 0 %
  // (below 0.05 before rounding) has reached its limit.
  const lowAtPercent = 20;
  // A 429 means this tool's reading already runs for another page. The
  // server's usage deadline is 13 s, so that reading ends within it: the page
  // asks again after these waits before it calls the tool unreachable.
  const busyRetryMs = [1000, 2000, 3000, 3000, 4000];
  // The loading state shows only for an answer slower than this, and once
  // shown it stays at least this long, so it never flashes.
  const loadingAfterMs = 500;
  const loadingAtLeastMs = 1000;
  // Announcements leave the live region after this, so that nothing stale is
  // found there later.
  const sayForMs = 7000;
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
  // "pending" until the first answer or the loading state is shown.
  let phase = "pending";
  let current = null;
  let nextCheck = Infinity;
  const activeRequests = new Map();
  let quickPinned = false;
  let drawnOnce = false;
  // Pelloquin.exe's own path, from the tools answer, for Claude's setup lines.
  let program = "";
  // While a load runs: the refresh and "Check again" buttons keep the focus
  // but ignore presses.
  let busy = false;
  let loadingTimer = 0;
  let loadingShownAt = 0;
  // The last answer shown, to tell an automatic check that changed nothing.
  let shown = { tool: "", state: "", figures: "" };
  // Per tool, per row label: the warning level last shown (0 none, 1 low,
  // 2 reached), so that crossing into one is announced once.
  const warned = new Map();
  // Local date and time tooltips wait until the first meters are painted: the
  // first date format costs a fresh Chromium page several ms more.
  let tooltipsReady = false;
  let keyFromAddress = false;

  // The key is taken and the first requests go out (`ask`) before the rest
  // of the setup, which runs while they are on their way.
  key = takeKey();
  const asked = ask();
  keepKey();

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
    readyTitle: $("readyTitle"),
    emblemMark: $("emblemMark"),
    emblemApp: $("emblemApp"),
    setupLines: $("setupLines"),
    setupCode: $("setupCode"),
    guideSetup: $("guideSetup"),
    guideSetupCode: $("guideSetupCode"),
  };

  const now = () => Math.floor(Date.now() / 1000);
  let sayTimer = 0;
  function say(text) {
    if (!text) return;
    clearTimeout(sayTimer);
    el.announcement.textContent = text;
    sayTimer = setTimeout(() => { el.announcement.textContent = ""; }, sayForMs);
  }
  const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  // Unix seconds that a date can hold (JavaScript dates end at ±8.64e15 ms).
  const isSecond = (value) => Number.isSafeInteger(value) && value > 0 && value <= 8.64e12;

  // Key intake: only a page served from this PC's loopback server can hold a
  // key. A key from the address is stored by `keepKey` once the first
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
    return taken;
  }

  // The address keeps the key until storage has it, so that a reload at any
  // moment (the window reloads a page whose renderer stopped) finds it in
  // one or the other.
  function keepKey() {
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
    if (response.status === 429) throw failure("busy");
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
    empty("stopped", 0, false);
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
  // never asks the server twice (it would answer the second with 429).
  function apiReading(id) {
    let pending = activeRequests.get(id);
    if (!pending) {
      pending = readUsage(id)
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
    // A reset time that no date can hold (a damaged snapshot) leaves the row out.
    return row.resetsAt === undefined || row.resetsAt === 0 || isSecond(row.resetsAt);
  }

  // Busy buttons stay focusable, so the focus stays where the user put it.
  function setBusy(value) {
    busy = value;
    el.refresh.classList.toggle("busy", value);
    for (const button of [el.refresh, el.tryAgain]) {
      if (value) button.setAttribute("aria-disabled", "true");
      else button.removeAttribute("aria-disabled");
    }
  }

  // 0 for a window with room left, 1 for a low one, 2 for one at its limit.
  function warningOf(row) {
    if (typeof row.available === "number") return row.available === 0 ? 2 : 0;
    if (row.remaining < 0.05) return 2;
    return row.remaining <= lowAtPercent ? 1 : 0;
  }

  // The tool's word for its plan ("max", "plus", "team"), as the status shows it.
  function planName(plan) {
    if (typeof plan !== "string") return "";
    const word = plan.trim();
    if (!/^[A-Za-z0-9][A-Za-z0-9 _-]{0,23}$/.test(word) || word.toLowerCase() === "unknown") return "";
    return word.split(/[ _-]+/).filter(Boolean).map((part) => part[0].toUpperCase() + part.slice(1)).join(" ");
  }

  // When the focus was on a control of the content that the new view hid, it
  // moves to the control that took its place.
  function keepFocus(change) {
    const focused = document.activeElement;
    const inside = focused && el.content.contains(focused);
    change();
    if (!inside || !focused.closest("[hidden]")) return;
    let target = el.content;
    if (!el.ready.hidden) target = el.refresh;
    else if (!el.emptyActions.hidden) target = el.tryAgain.hidden ? el.setup : el.tryAgain;
    target.focus();
  }

  function showPending(id) {
    phase = "pending";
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

  function stopLoadingTimer() {
    clearTimeout(loadingTimer);
    loadingTimer = 0;
  }

  // `early`, when given, is the reading already asked for at start-up.
  // `automatic` is a check the page made on its own, which speaks only when
  // it changed what is shown.
  async function load(soft, direction, early = null, automatic = false) {
    revision += 1;
    const mine = revision;
    const chosen = tool;
    nextCheck = Infinity;
    stopLoadingTimer();
    if (!key) {
      empty("detached", direction, !automatic);
      return;
    }
    // The view on screen stays while its own tool is checked again; another
    // tool's view gives way to a blank one at once.
    const inPlace = shown.tool === chosen && phase !== "pending" && phase !== "loading" && (soft || !current);
    if (!inPlace) {
      // A spinner already turning goes on for the new tool.
      if (phase === "loading") empty("loading", direction, false);
      else showPending(chosen);
    }
    if (!current && phase !== "loading") {
      loadingTimer = setTimeout(() => {
        loadingTimer = 0;
        if (mine !== revision) return;
        empty("loading", 0, false);
        loadingShownAt = Date.now();
      }, loadingAfterMs);
    }
    setBusy(true);
    const answer = await (early || apiReading(chosen));
    if (mine !== revision) return;
    stopLoadingTimer();
    if (phase === "loading") {
      const left = loadingShownAt + loadingAtLeastMs - Date.now();
      if (left > 0) {
        await delay(left);
        if (mine !== revision) return;
      }
    }
    setBusy(false);
    const view = answer && typeof answer === "object" ? answer : {};
    const state = typeof view.state === "string" && view.state !== "" ? view.state : "error";
    nextCheck = state === "detached" ? Infinity : now() + checkEverySeconds;
    const rows = Array.isArray(view.rows) ? view.rows.filter(isSoundRow) : [];
    const tagged = typeof view.accountTag === "string" && view.accountTag !== "";
    if (state !== "ready" || !tagged || rows.length === 0) {
      empty(state === "ready" ? "unavailable" : state, direction, !automatic);
      return;
    }
    const wasReady = phase === "ready";
    const before = shown;
    keepFocus(() => {
      current = { ...view, rows, checkedAt: isSecond(view.checkedAt) ? view.checkedAt : 0, plan: planName(view.plan) };
      phase = "ready";
      el.ready.hidden = false;
      el.empty.hidden = true;
      el.content.removeAttribute("aria-busy");
      showSelection();
      draw();
    });
    endStarting();
    if (!wasReady) reveal(el.ready, direction);
    const figures = current.rows.map((row) => row.label + "\u0000" + valueOf(row).text).join("\u0001");
    shown = { tool: chosen, state: "ready", figures };
    const name = displayNames.get(chosen);
    const news = [];
    const crossed = crossings(chosen).map((words) => name + ", " + words + ".");
    if ((soft && !automatic) || (automatic && (before.tool !== chosen || before.state !== "ready"))) {
      news.push(name + " usage refreshed.");
    } else if (automatic && before.figures !== figures && !crossed.length) {
      news.push(name + " usage changed: " + current.rows.map((row) => row.label + " " + valueOf(row).text).join(", ") + ".");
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
    for (const row of current.rows) {
      const level = warningOf(row);
      if (level > (levels.get(row.label) || 0)) {
        const reset = isSecond(row.resetsAt) ? ", " + lowerFirst(prettyTime(row.resetsAt - second)) : "";
        texts.push(row.label + (level === 2 ? ": limit reached" + reset : ": running low, " + valueOf(row).text));
      }
      levels.set(row.label, level);
    }
    return texts;
  }

  const lowerFirst = (text) => text[0].toLowerCase() + text.slice(1);

  // What a row shows: its level for the bar and its value text.
  function valueOf(row) {
    const counted = typeof row.available === "number";
    const level = counted ? 0 : row.remaining;
    const bold = counted ? formatNumber(row.available) : formatNumber(level) + "%";
    return { counted, level, bold, text: bold + " remaining" };
  }

  // Claude's settings lines that make Claude Code run this program as its
  // status line. The command takes forward slashes and quotes each part of
  // the path that holds a space (or anything else a shell would read), with
  // the drive outside the quotes: Git Bash and PowerShell both run it so.
  function statusLineLines(path) {
    const parts = path.replace(/\\/g, "/").split("/");
    const quoted = parts.map((part, index) => (index === 0 && /^[A-Za-z]:$/.test(part)) || /^[A-Za-z0-9._+,=@-]*$/.test(part) ? part : '"' + part + '"');
    const command = quoted.join("/") + " --claude-statusline";
    return ['"statusLine": {', '  "type": "command",', '  "command": ' + JSON.stringify(command), "}"].join("\n");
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
        if (id === "claude" && program) {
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

  // The empty state's emblem: the tool's mark, or Pelloquin's own once the
  // program is gone.
  function showEmblem(id, state) {
    const own = state === "stopped";
    el.emblemMark.toggleAttribute("hidden", own);
    el.emblemApp.hidden = !own;
    el.emptyGlyph.setAttribute("href", "#" + id);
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

  // `userAsked`: the answer to the user's own action, which is always spoken;
  // otherwise only a state other than the one shown before is.
  function empty(state, direction, userAsked) {
    const loading = state === "loading";
    phase = state;
    keepFocus(() => {
      // A "Check again" that holds the focus stays while the tool is checked.
      const actionsFocused = el.emptyActions.contains(document.activeElement) && !el.emptyActions.hidden;
      clearMeters();
      el.empty.hidden = false;
      el.empty.className = loading ? "empty loading" : "empty";
      showEmblem(tool, state);
      el.emptyActions.hidden = loading && !actionsFocused;
      el.tryAgain.hidden = state === "detached" || state === "stopped";
      const [title, text] = emptyTexts(state, tool);
      el.emptyTitle.textContent = title;
      el.emptyText.textContent = text;
      const setup = state === "unavailable" && tool === "claude" && program !== "";
      el.setupLines.hidden = !setup;
      if (setup) el.setupCode.textContent = statusLineLines(program);
      if (loading) el.content.setAttribute("aria-busy", "true");
      else el.content.removeAttribute("aria-busy");
      showSelection();
    });
    if (!loading || direction) reveal(el.empty, direction);
    if (loading) return;
    document.title = "Pelloquin";
    endStarting();
    const title = el.emptyTitle.textContent;
    const changed = shown.tool !== tool || shown.state !== state;
    shown = { tool, state, figures: "" };
    if (userAsked || changed) say(displayNames.get(tool) + ": " + title);
  }

  function draw() {
    const second = now();
    el.readyTitle.textContent = displayNames.get(tool) + " usage";
    const rows = current.rows;
    while (el.meters.children.length > rows.length) el.meters.lastElementChild.remove();
    while (el.meters.children.length < rows.length) {
      el.meters.append(el.rowTemplate.content.firstElementChild.cloneNode(true));
    }
    const lines = rows.map((row, index) => {
      const block = el.meters.children[index];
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
      block.querySelector(".alert").textContent = warning ? warningWords(warning) : "";
      if (resetsAt) {
        time.dataset.reset = String(resetsAt);
        time.dateTime = new Date(resetsAt * 1000).toISOString();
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
    updateTime(second);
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

  const warningWords = (warning) => (warning === 2 ? "Limit reached" : "Running low");

  // The tool's status: signed in, with its plan, unless a window is low or at
  // its limit; a limit also says when the last window at its limit resets.
  function statusText(second) {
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
    if (worst === 2) return "Limit reached" + (resetKnown && resets ? " · " + lowerFirst(prettyTime(resets - second)) : "");
    if (worst === 1) return "Running low";
    return "Signed in" + (current.plan ? " · " + current.plan : "");
  }

  // When a reading was taken, with its day unless that is today.
  function takenAt(second) {
    const date = new Date(second * 1000);
    const today = new Date();
    const sameDay = date.toDateString() === today.toDateString();
    const options = sameDay ? { hour: "2-digit", minute: "2-digit" } : { month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" };
    return date.toLocaleString(undefined, options);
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
    const n = formatNumber;
    if (days) return "Resets in " + n(days) + "d" + (hours ? " " + n(hours) + "h" : "");
    if (hours) return "Resets in " + n(hours) + "h" + (rest ? " " + n(rest) + "m" : "");
    return "Resets in " + n(rest) + "m";
  }

  // Every number goes through the locale's number format, so a row never
  // mixes two digit systems.
  function updateTime(second = now()) {
    if (!current) return;
    el.status.className = "indicator";
    const worst = Math.max(0, ...current.rows.map(warningOf));
    if (worst) el.status.classList.add(worst === 2 ? "reached" : "low");
    const status = statusText(second);
    if (el.statusLabel.textContent !== status) el.statusLabel.textContent = status;
    const title = titleText();
    if (document.title !== title) document.title = title;
    const checkedAt = current.checkedAt;
    if (checkedAt) {
      const age = Math.max(0, second - checkedAt);
      el.updated.textContent = age < 60 ? "Just now" : formatNumber(Math.floor(age / 60)) + " min ago";
    }
    const asOf = checkedAt && second - checkedAt > staleAfterSeconds ? "as of " + takenAt(checkedAt) : "";
    for (const block of el.meters.children) {
      const time = block.querySelector("time");
      const alert = block.querySelector(".alert").textContent;
      let reset = time.dataset.reset ? prettyTime(Number(time.dataset.reset) - second) : "";
      if (reset && alert) reset = lowerFirst(reset);
      time.textContent = reset;
      const parts = [alert, reset, asOf].filter(Boolean);
      block.querySelector(".alertSep").textContent = alert && reset ? " · " : "";
      block.querySelector(".asOf").textContent = asOf && parts.length > 1 ? " · " + asOf : asOf;
      block.querySelector(".timing").hidden = parts.length === 0;
    }
  }

  // The selected tool's lowest percent left leads the title, so a browser tab
  // or the taskbar shows it.
  function titleText() {
    const name = displayNames.get(tool);
    const levels = current.rows.filter((row) => typeof row.available !== "number").map((row) => row.remaining);
    if (!levels.length) return name + " · Pelloquin";
    return formatNumber(Math.min(...levels)) + "% · " + name + " · Pelloquin";
  }

  function windowHasReset(second) {
    return !!current && current.rows.some((row) => Number.isInteger(row.resetsAt) && row.resetsAt > 0 && row.resetsAt <= second);
  }

  function tick() {
    if (document.visibilityState === "hidden") return;
    const second = now();
    if (nextCheck !== Infinity && (second >= nextCheck || windowHasReset(second))) {
      load(true, 0, null, true);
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
    el.guideSetup.hidden = program === "";
    if (program) el.guideSetupCode.textContent = statusLineLines(program);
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
  // Presses on a busy button do nothing: the check they ask for is running.
  el.tryAgain.addEventListener("click", () => { if (!busy) load(false, 0); });
  el.refresh.addEventListener("click", () => { if (!busy) load(true, 0); });

  // Start-up picks the first installed tool in the order of `names`, which
  // is Claude whenever Claude is installed, so Claude's reading is asked for
  // beside the tools answer rather than after it, and the first load takes it
  // if Claude is the one picked. The presence stream follows those two
  // requests, then the key's storage (`keepKey`), and the number format is
  // made while their answers are on their way.
  function ask() {
    if (!key) return null;
    revision += 1;
    nextCheck = Infinity;
    const tools = local("tools").then((response) => response.json()).catch(() => null);
    const early = apiReading(order[0]);
    presence();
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
        if (typeof installed.program === "string") program = installed.program;
        showSelection();
      }
    }
    load(false, 0, asked && tool === order[0] ? asked.early : null);
  }

  setInterval(tick, 1000);
  document.addEventListener("visibilitychange", tick);
  start();
})();
