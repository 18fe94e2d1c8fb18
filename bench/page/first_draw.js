"use strict";
// Prints the size of the page files and, in Chromium and Firefox, the
// time from navigation to the first meters drawn (the page's
// "pelloquin:meters-drawn" performance mark), with an API that answers at
// once, against a bare page from the same server that fetches one usage
// answer and draws one element: the floor for any page. A second bare page
// formats its number with the locale's number format, as the page must: it
// shows what the browser's first locale format costs. Loads alternate, every
// other round in reverse order.
// Targets: under 80 KB; at most 1.5 times the bare page (median).
// BEFORE=DIR adds the page files of DIR (another version of src/web, such as
// one from `git archive`), served under /before/, to the loads that
// alternate, and prints the page's median over theirs.
const fs = require("node:fs");
const path = require("node:path");
const support = path.resolve(__dirname, "../../tests/web/support");
const http = require("node:http");
const { engines, sampleKey, securityHeaders, staticRoutes, until, webRoot } = require(path.join(support, "harness"));
const { threeMeters } = require(path.join(support, "readings"));

const runs = Number(process.env.RUNS || 25);

// A plain loopback HTTP server with the program's headers and an API that
// answers at once, so the figure is the page's own time and not the cost of
// intercepting requests in the test driver.
// The bare page: one script that asks for the reading and draws one line.
const barePage = '<!doctype html><meta charset="utf-8"><title>Bare</title><script src="bare.js" defer></script><p id="out"></p>';
const bareScript = `fetch("/api/usage/claude", { headers: { "X-Pelloquin-Session": location.hash.slice(1) }, cache: "no-store" })
  .then((r) => r.json())
  .then((view) => {
    document.getElementById("out").textContent = view.rows[0].label + " " + view.rows[0].remaining + "% remaining";
    performance.mark("pelloquin:meters-drawn");
  });`;

const localeScript = bareScript.replace('view.rows[0].remaining + "%',
  'new Intl.NumberFormat(undefined, { maximumFractionDigits: 1 }).format(view.rows[0].remaining) + "%');

function instantServer() {
  const files = new Map(Object.entries(staticRoutes).map(([route, [file, type]]) => [route, [fs.readFileSync(path.join(webRoot, file)), type]]));
  files.set("/bare.html", [Buffer.from(barePage), "text/html; charset=utf-8"]);
  files.set("/bare.js", [Buffer.from(bareScript), "text/javascript; charset=utf-8"]);
  files.set("/locale.html", [Buffer.from(barePage.replace("bare.js", "locale.js")), "text/html; charset=utf-8"]);
  files.set("/locale.js", [Buffer.from(localeScript), "text/javascript; charset=utf-8"]);
  if (process.env.BEFORE) {
    const types = new Map(Object.values(staticRoutes).map(([file, type]) => [path.extname(file), type]));
    for (const file of fs.readdirSync(process.env.BEFORE).filter((name) => types.has(path.extname(name)))) {
      const bytes = fs.readFileSync(path.join(process.env.BEFORE, file));
      files.set("/before/" + file, [bytes, types.get(path.extname(file))]);
      if (file === "index.html") files.set("/before/", [bytes, types.get(".html")]);
    }
  }
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const reply = (status, type, body) => {
      response.writeHead(status, { ...securityHeaders, "Content-Type": type });
      response.end(body);
    };
    if (url.pathname.startsWith("/api/")) {
      if (request.headers["x-pelloquin-session"] !== sampleKey) return reply(403, "text/plain; charset=utf-8", "Reopen Pelloquin\n");
      const api = url.pathname.slice(5);
      if (api === "tools") return reply(200, "application/json", '{"antigravity":false,"claude":true,"codex":false}\n');
      if (api === "usage/claude") return reply(200, "application/json", JSON.stringify(threeMeters(Math.floor(Date.now() / 1000))) + "\n");
      if (api === "presence") {
        response.writeHead(200, { ...securityHeaders, "Content-Type": "text/plain" });
        response.write(".\n");
        return undefined; // held open until the page goes away
      }
      return reply(404, "text/plain; charset=utf-8", "404 page not found\n");
    }
    const file = files.get(url.pathname);
    if (!file) return reply(404, "text/plain; charset=utf-8", "404 page not found\n");
    return reply(200, file[1], file[0]);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// DETAIL=1 prints each load's marks and resource timings (start, end in ms).
function timeline(page) {
  return page.evaluate(() => [
    ...[...performance.getEntriesByType("mark"), ...performance.getEntriesByType("paint")].map((m) => [m.name, Math.round(m.startTime)]),
    ...[...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")]
      .map((e) => [e.name.replace(/^.*\//, ""), Math.round(e.startTime), Math.round(e.responseEnd)]),
  ]);
}

async function main() {
  const files = [...new Set(Object.values(staticRoutes).map(([file]) => file))];
  let total = 0;
  for (const file of files) {
    const size = fs.statSync(path.join(webRoot, file)).size;
    total += size;
    console.log(`${file.padEnd(14)} ${String(size).padStart(7)} bytes`);
  }
  console.log(`${"total".padEnd(14)} ${String(total).padStart(7)} bytes (${(total / 1024).toFixed(1)} KiB, target under 80 KB)`);

  const server = await instantServer();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const pages = [
    ["page", `${origin}/#${sampleKey}`],
    ["bare page", `${origin}/bare.html#${sampleKey}`],
    ["bare page with a locale format", `${origin}/locale.html#${sampleKey}`],
    ...(process.env.BEFORE ? [["page before", `${origin}/before/#${sampleKey}`]] : []),
  ];
  const only = process.env.BROWSERS ? process.env.BROWSERS.split(",") : null;
  for (const engine of engines.filter((e) => !only || only.includes(e.name))) {
    const browser = await engine.launch();
    const times = new Map(pages.map(([name]) => [name, []]));
    // One load of each first, unmeasured: the browser's own first-use costs.
    for (let i = -1; i < runs; i++) {
      // Every other round in reverse order, so that no page always goes first.
      for (const [name, address] of i % 2 ? [...pages].reverse() : pages) {
        const context = await browser.newContext({ viewport: { width: 762, height: 675 } });
        const page = await context.newPage();
        await page.goto(address);
        const mark = await until(() => page.evaluate(() => {
          const entry = performance.getEntriesByName("pelloquin:meters-drawn")[0];
          return entry ? entry.startTime : 0;
        }), { what: `the first draw of the ${name}` });
        if (i >= 0) times.get(name).push(mark);
        if (process.env.DETAIL) console.log(name, mark.toFixed(0), JSON.stringify(await timeline(page)));
        await context.close();
      }
    }
    await browser.close();
    const medians = new Map();
    for (const [name, list] of times) {
      list.sort((a, b) => a - b);
      const at = (q) => list[Math.min(list.length - 1, Math.floor(q * list.length))];
      medians.set(name, at(0.5));
      console.log(`${engine.name.padEnd(8)} ${name}: navigation to first draw over ${runs} loads: min ${list[0].toFixed(1)} ms, ` +
        `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${list.at(-1).toFixed(1)} ms`);
    }
    const ratio = (name) => (medians.get("page") / medians.get(name)).toFixed(2);
    console.log(`${engine.name.padEnd(8)} page / bare page (medians): ${ratio("bare page")} (target at most 1.5); ` +
      `page / bare page with a locale format: ${ratio("bare page with a locale format")}` +
      (medians.has("page before") ? `; page / page before: ${ratio("page before")}` : ""));
  }
  server.closeAllConnections();
  server.close();
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
