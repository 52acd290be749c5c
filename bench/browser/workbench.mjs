// Browser benchmark of the workbench:
//   ip netns exec <ns> node bench/browser/workbench.mjs [build/movra] [--runs N] [--per-day M]
// On a generated ten-year journal (--per-day 16: about 130,000 postings):
// the Postings listing with a query and an account page, each drawn after
// its request (from the start of the query route's request to the second
// frame after its rows and chart are in the page), the JS heap after each,
// and the add form's save to the new transaction on the open Transactions
// page, beside the append route's own time (the accounting program's
// validation and the sync inside it).
import { resolve } from "node:path";
import { generatedWorkspace, jsHeap, launchBrowser, median, startServer } from "./support.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const runs = Number(option("--runs", 3));
const perDay = Number(option("--per-day", 16));
const movra = resolve(args.find((a) => !a.startsWith("--")) ?? "build/movra");
const origin = "http://127.0.0.1:7500";

const ms = (n) => `${n.toFixed(0)} ms`.padStart(9);
const mb = (n) => `${(n / 2 ** 20).toFixed(1)} MB`.padStart(9);

// From the start of the first request to `route` to two frames after `ready` holds.
async function drawnAfterRequest(page, url, route, ready) {
  await page.goto(url);
  await page.waitForFunction(ready, null, { timeout: 120_000, polling: 10 });
  return page.evaluate(
    (route) =>
      new Promise((done) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            const asked = performance.getEntriesByType("resource").filter((e) => new URL(e.name).pathname === route);
            done(performance.now() - Math.min(...asked.map((e) => e.startTime)));
          }),
        ),
      ),
    route,
  );
}

// The rows are there (no placeholder in the first row) and every chart is drawn.
const listingReady = () => {
  const main = document.querySelector("main");
  const count = main?.querySelector("[data-count]");
  if (!count || main.querySelector(".loading")) return false;
  const cell = main.querySelector("[role=table] .body [role=row] [role=cell]:nth-child(2)");
  if (Number(count.dataset.count) > 0 && (!cell || cell.textContent.trim() === "…")) return false;
  return [...main.querySelectorAll(".chart")].every((c) => c.dataset.drawn === "true");
};

const workspace = generatedWorkspace(movra, { perDay });
const server = await startServer(movra, workspace);
const browser = await launchBrowser();
try {
  const cases = [
    ["/ledger/posting", "/api/query/postings", ""],
    ["/ledger/posting", "/api/query/postings", "expenses date:2019..2022 amt:>500"],
    ["/ledger/transaction", "/api/query/transactions", "payee:chai not:acct:checking"],
    ["/account/Assets:Checking", "/api/account", ""],
    ["/account/Expenses", "/api/account", "date:fy2020-21"],
  ];
  console.log(`Workbench: generated journal, 10 years, ${perDay} expenses a day; ${runs} runs, medians (cold page each run)`);
  console.log("\npage and query                                               drawn after request    JS heap");
  for (const [path, route, q] of cases) {
    const times = [];
    let heap = 0;
    for (let i = 0; i < runs; i++) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      const page = await context.newPage();
      times.push(await drawnAfterRequest(page, `${origin}${path}${q ? `?q=${encodeURIComponent(q)}` : ""}`, route, listingReady));
      heap = Math.max(heap, await jsHeap(page));
      await context.close();
    }
    console.log(`${`${path} ${q}`.padEnd(60)}${ms(median(times))}          ${mb(heap)}`);
  }

  // The add form: Save to the new row at the top of the open Transactions page.
  const saves = [];
  const appends = [];
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${origin}/ledger/transaction`);
  await page.waitForFunction(listingReady, null, { timeout: 120_000 });
  for (let i = 0; i < runs; i++) {
    const payee = `Bench entry ${i}`;
    await page.locator("body").press("n");
    const dialog = page.getByRole("dialog", { name: "Add a transaction" });
    await dialog.getByLabel("Payee").fill(payee);
    await dialog.getByLabel("Account 1").fill("Expenses:Food");
    await dialog.getByLabel("Amount 1").fill("10");
    await dialog.getByLabel("Account 2").fill("Assets:Checking");
    const start = await page.evaluate(() => performance.now());
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.waitForFunction(
      (payee) => document.querySelector("main [role=table] .body [role=row] [role=cell]:nth-child(2)")?.textContent.trim() === payee,
      payee,
      { timeout: 120_000, polling: 10 },
    );
    const [end, append] = await page.evaluate(() => {
      const asked = performance.getEntriesByType("resource").filter((e) => new URL(e.name).pathname === "/api/editor/append");
      const last = asked[asked.length - 1];
      return [performance.now(), last.responseEnd - last.startTime];
    });
    saves.push(end - start);
    appends.push(append);
  }
  console.log(
    `\nadd form: save to the row on the open page ${ms(median(saves))}; of it the append route ` +
      `(validation by ledger and the sync) ${ms(median(appends))}, the page's own part ${ms(median(saves) - median(appends))}`,
  );
} finally {
  await browser.close();
  await server.stopAndWait();
}
