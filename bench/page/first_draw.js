"use strict";
// Prints the size of the four page files and the time from navigation to the
// first meters drawn (the page's "pelloquin:meters-drawn" performance mark),
// with an API that answers at once. Targets: under 80 KB, under 150 ms.
const fs = require("node:fs");
const path = require("node:path");
const support = path.resolve(__dirname, "../../tests/web/support");
const http = require("node:http");
const { launch, sampleKey, securityHeaders, staticRoutes, until, webRoot } = require(path.join(support, "harness"));
const { threeMeters } = require(path.join(support, "readings"));

const runs = Number(process.env.RUNS || 25);

// A plain loopback HTTP server with the program's headers and an API that
// answers at once, so the figure is the page's own time and not the cost of
// intercepting requests in the test driver.
function instantServer() {
  const files = new Map(Object.entries(staticRoutes).map(([route, [file, type]]) => [route, [fs.readFileSync(path.join(webRoot, file)), type]]));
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
    ...performance.getEntriesByType("mark").map((m) => [m.name, Math.round(m.startTime)]),
    ...[...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")]
      .map((e) => [e.name.replace(/^.*\//, ""), Math.round(e.startTime), Math.round(e.responseEnd)]),
  ]);
}

async function main() {
  const files = ["index.html", "app.js", "styles.css", "pelloquin.png"];
  let total = 0;
  for (const file of files) {
    const size = fs.statSync(path.join(webRoot, file)).size;
    total += size;
    console.log(`${file.padEnd(14)} ${String(size).padStart(7)} bytes`);
  }
  console.log(`${"total".padEnd(14)} ${String(total).padStart(7)} bytes (${(total / 1024).toFixed(1)} KiB, target under 80 KB)`);

  const server = await instantServer();
  const address = `http://127.0.0.1:${server.address().port}/#${sampleKey}`;
  const browser = await launch();
  const times = [];
  for (let i = 0; i < runs; i++) {
    const context = await browser.newContext({ viewport: { width: 762, height: 675 } });
    const page = await context.newPage();
    await page.goto(address);
    const mark = await until(() => page.evaluate(() => {
      const entry = performance.getEntriesByName("pelloquin:meters-drawn")[0];
      return entry ? entry.startTime : 0;
    }), { what: "the first meters" });
    times.push(mark);
    if (process.env.DETAIL) console.log(mark.toFixed(0), JSON.stringify(await timeline(page)));
    await context.close();
  }
  await browser.close();
  server.closeAllConnections();
  server.close();
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`navigation to first meters drawn over ${runs} loads: min ${times[0].toFixed(1)} ms, ` +
    `median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms (target under 150 ms)`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
