// Browser benchmark of the Ledger pages:
//   ip netns exec <ns> node bench/browser/journal.mjs [build/movra] [--runs N]
// On a generated ten-year journal of about 130,000 postings: the Transactions
// and Postings pages drawn after their JSON arrived, the time from a query
// typed into the query box (Enter) to its rows drawn, and the JS heap. On a generated journal of
// about 50,000 lines: the validation round trip while typing in the editor
// against the server's own validation time (its access log) for the same text.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { generatedWorkspace, jsHeap, launchBrowser, measureOpen, median, startServer } from "./support.mjs";

const args = process.argv.slice(2);
// --only listings | validation runs one half.
const onlyAt = args.indexOf("--only");
const only = onlyAt >= 0 ? args.splice(onlyAt, 2)[1] : null;
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 3;
const movra = resolve(args.find((a, i) => !a.startsWith("--") && args[i - 1] !== "--runs") ?? "build/movra");
const origin = "http://127.0.0.1:7500";
const ms = (n) => `${n.toFixed(1)} ms`.padStart(10);
const mb = (n) => `${(n / 2 ** 20).toFixed(1)} MB`.padStart(9);
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(p * values.length))];
const postingLines = (file) => readFileSync(file, "utf8").split("\n").filter((l) => /^\s+[^\s;]/.test(l)).length;

// Types the query into the query box and presses Enter; the time from the
// Enter's event to the second frame after the count of the new rows shows.
async function queryToRows(page, text) {
  const input = page.locator("main input[type=search]");
  await input.fill(text);
  await page.evaluate(() => {
    const count = document.querySelector("main [data-count]");
    window.__before = count?.dataset.count;
    document
      .querySelector("main input[type=search]")
      .addEventListener("keydown", (e) => (window.__keyAt = e.timeStamp), { once: true });
  });
  await input.press("Enter");
  await page.waitForFunction(() => {
    const row = document.querySelector("main [role=table] .body [role=row] [role=cell]:nth-child(2)");
    return document.querySelector("main [data-count]")?.dataset.count !== window.__before && row?.textContent.trim() !== "…";
  }, null, { polling: 5, timeout: 60_000 });
  return page.evaluate(
    () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - window.__keyAt)))),
  );
}

async function listings(browser) {
  const workspace = generatedWorkspace(movra, { perDay: 16 });
  const postings = postingLines(join(workspace.dir, "journal.ledger"));
  const server = await startServer(movra, workspace);
  try {
    console.log(`Listings: generated journal, 10 years, ${postings} postings; ${runs} runs, medians`);
    for (const path of ["/ledger/transaction", "/ledger/posting"]) {
      const warm = await browser.newPage();
      await measureOpen(warm, origin + path);
      await warm.close();
    }
    console.log("\npage                   drawn after JSON   JSON bytes   query to rows median / 90%    JS heap");
    for (const path of ["/ledger/transaction", "/ledger/posting", "/ledger/price"]) {
      const after = [];
      const keys = [];
      let bytes = 0;
      let heap = 0;
      for (let i = 0; i < runs; i++) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const page = await context.newPage();
        const m = await measureOpen(page, origin + path);
        after.push(m.drawn - m.json);
        bytes = m.bytes;
        // A person reads the page before typing: the first key comes a second later.
        await page.waitForTimeout(1000);
        await page.locator("main input[type=search]").click();
        const queries = path === "/ledger/price" ? ["ppfas", "date:2020"] : ['payee:"chai point"', "expenses date:2019 amt:>100"];
        for (const q of queries) keys.push(await queryToRows(page, q));
        heap = Math.max(heap, await jsHeap(page));
        await context.close();
      }
      console.log(
        `${path.padEnd(22)}${ms(median(after))}${String(bytes).padStart(13)}` +
          `   ${ms(median(keys))} / ${ms(percentile(keys, 0.9))}        ${mb(heap)}`,
      );
    }
  } finally {
    await server.stopAndWait();
  }
}

async function validation(browser) {
  const workspace = generatedWorkspace(movra, { perDay: 3 });
  const file = join(workspace.dir, "journal.ledger");
  const text = readFileSync(file, "utf8");
  const server = await startServer(movra, workspace);
  try {
    const lines = text.split("\n").length;
    console.log(`\nValidation: generated journal of ${lines} lines (${(text.length / 2 ** 20).toFixed(1)} MB); ${runs * 3} rounds, medians`);
    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(`${origin}/ledger/editor`);
    await page.getByText(/^(No errors|\d+ errors?)$/).waitFor({ timeout: 120_000 });
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    // In the page: when each key went down, and when the status last left
    // "Checking…" (the marks are set in the same update).
    await page.evaluate(() => {
      const status = document.querySelector(".state[data-checking]");
      window.__settled = 0;
      new MutationObserver(() => {
        if (status.dataset.checking === "false") window.__settled = performance.now();
      }).observe(status, { attributes: true, childList: true, subtree: true, characterData: true });
      document.querySelector(".cm-content").addEventListener("keydown", (e) => (window.__key = e.timeStamp));
    });
    const request = [];
    const roundTrip = [];
    const before = [];
    const after = [];
    for (let i = 0; i < runs * 3; i++) {
      await page.keyboard.type(i % 2 ? "\n" : ";");
      await page.waitForFunction(() => window.__settled > window.__key, null, { timeout: 120_000, polling: 10 });
      const round = await page.evaluate(() => {
        const all = performance.getEntriesByType("resource").filter((e) => e.name.endsWith("/api/editor/validate"));
        const last = all[all.length - 1];
        return {
          request: last.responseEnd - last.startTime,
          keyToMarks: window.__settled - window.__key,
          before: last.startTime - window.__key - 300,
          after: window.__settled - last.responseEnd,
        };
      });
      request.push(round.request);
      before.push(round.before);
      after.push(round.after);
      // The editor waits 300 ms after the last keystroke before it asks.
      roundTrip.push(round.keyToMarks - 300);
      await page.waitForTimeout(200);
    }
    await page.close();
    // The server's own time: its access log's latency of the editor's requests.
    const logged = server
      .log()
      .split("\n")
      .filter((l) => l.includes('"/api/editor/validate"'))
      .map((l) => Number(/\|\s*([\d.]+)(ms|s)\s*\|/.exec(l)?.slice(1).reduce((v, unit) => (unit === "s" ? v * 1000 : v))))
      .slice(-runs * 3);
    const own = median(logged);
    console.log(`server's own (its access log)          ${ms(own)}`);
    console.log(`the editor's request (resource timing) ${ms(median(request))}`);
    console.log(`keystroke to marks, less 300 ms pause  ${ms(median(roundTrip))}   adds ${(median(roundTrip) - own).toFixed(1)} ms`);
    console.log(`  of which: key to request ${ms(median(before))} beyond the pause, answer to marks ${ms(median(after))}`);
  } finally {
    await server.stopAndWait();
  }
}

const browser = await launchBrowser();
try {
  if (only !== "validation") await listings(browser);
  if (only !== "listings") await validation(browser);
} finally {
  await browser.close();
}
