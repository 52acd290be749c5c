// Browser benchmark of the import page:
//   ip netns exec <ns> node bench/browser/import.mjs [build/movra] [--rows N] [--runs R] [--per-day P]
// A bank statement of N rows (20,000 by default) in CSV and in XLSX, chosen on
// the import page over a generated journal: the time from choosing the file
// to the preview's first screen, to the last row rendered, and the longest
// task of the page's thread in between (long tasks over 50 ms as the browser
// reports them; the target is none over 100 ms).
import { mkdtempSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { sourceDir } from "../../tests/e2e/harness.mjs";
import { generatedWorkspace, launchBrowser, median, startServer } from "./support.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args.splice(at, 2)[1]) : fallback;
};
const rows = option("--rows", 20_000);
const runs = option("--runs", 3);
const perDay = option("--per-day", 4);
const movra = resolve(args.find((a) => !a.startsWith("--")) ?? "build/movra");
const origin = "http://127.0.0.1:7500";
const XLSX = createRequire(join(sourceDir, "web", "package.json"))("xlsx");

const payees = ["BIG BAZAAR KORAMANGALA", "SWIGGY ORDER", "SALARY ACME LTD-SALARY", "ELECTRICITY BESCOM", "AMAZON PAY INDIA", "UPI-RAMU TEA STALL"];
function statement(n) {
  const cells = [["Date", "Narration", "Chq./Ref.No.", "Withdrawal Amt.", "Deposit Amt.", "Closing Balance"]];
  let balance = 10_000_000;
  for (let i = 0; i < n; i++) {
    const day = new Date(Date.UTC(2020, 0, 1) + Math.floor(i / 8) * 86_400_000);
    const date = `${String(day.getUTCDate()).padStart(2, "0")}/${String(day.getUTCMonth() + 1).padStart(2, "0")}/${String(day.getUTCFullYear()).slice(2)}`;
    const payee = payees[i % payees.length];
    const deposit = payee.startsWith("SALARY");
    const amount = (100 + ((i * 7919) % 50_000) / 10).toFixed(2);
    balance += deposit ? +amount : -amount;
    cells.push([date, `${payee} ${i}`, String(100000 + i), deposit ? "0.00" : amount, deposit ? amount : "0.00", balance.toFixed(2)]);
  }
  return cells;
}

const dir = mkdtempSync(join(tmpdir(), "movra-import-bench-"));
const cells = statement(rows);
const csv = join(dir, "hdfc-statement.csv");
writeFileSync(csv, cells.map((r) => r.map((c) => (/[,"]/.test(c) ? `"${c}"` : c)).join(",")).join("\n") + "\n");
const xlsx = join(dir, "hdfc-statement.xlsx");
const book = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(cells), "Statement");
XLSX.writeFile(book, xlsx);

async function once(browser, file) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${origin}/ledger/import`);
  await page.locator(".template-host .cm-content").waitFor();
  await page.evaluate(() => {
    window.__long = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__long.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: "longtask" });
  });
  const chosen = await page.evaluate(() => performance.now());
  await page.locator('input[type="file"]').setInputFiles(file);
  // The first screen: a preview row drawn (two frames after it is in the page).
  await page.waitForFunction(() => document.querySelector("table.rows tbody td.payee"), null, { timeout: 120_000, polling: "raf" });
  const first = await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now())))));
  await page.waitForFunction(() => !document.querySelector("progress") && document.querySelector("table.rows"), null, { timeout: 300_000, polling: 50 });
  const last = await page.evaluate(() => performance.now());
  const shown = await page.locator(".preview .summary strong").textContent();
  const long = await page.evaluate((from) => window.__long.filter((t) => t.start >= from), chosen);
  await page.close();
  return { first: first - chosen, last: last - chosen, longest: Math.max(0, ...long.map((t) => t.duration)), long: long.length, shown };
}

const workspace = generatedWorkspace(movra, { perDay });
const server = await startServer(movra, workspace);
const browser = await launchBrowser();
try {
  console.log(`Import page: a statement of ${rows.toLocaleString("en-IN")} rows over a generated journal (--per-day ${perDay}); ${runs} runs, medians`);
  console.log("\nfile    first screen   all rendered   longest task   tasks > 50 ms   preview");
  for (const [kind, file] of [
    ["CSV", csv],
    ["XLSX", xlsx],
  ]) {
    await once(browser, file); // warm: the page's modules and the journal's answers
    const results = [];
    for (let i = 0; i < runs; i++) results.push(await once(browser, file));
    const m = (key) => median(results.map((r) => r[key]));
    console.log(
      `${kind.padEnd(6)} ${`${m("first").toFixed(0)} ms`.padStart(13)} ${`${m("last").toFixed(0)} ms`.padStart(14)} ` +
        `${`${m("longest").toFixed(0)} ms`.padStart(14)} ${String(m("long")).padStart(15)}   ${results[0].shown}`,
    );
  }
} finally {
  await browser.close();
  server.stop();
}
