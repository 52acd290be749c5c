// Browser benchmark of the workbench:
//   ip netns exec <ns> node bench/browser/workbench.mjs [build/movra] [--runs N] [--per-day M] [--keep]
//   ip netns exec <ns> node bench/browser/workbench.mjs [build/movra] [--runs N] --workspace DIR
// On a generated ten-year journal (--per-day 16: about 130,000 postings;
// 122: about 1,000,000) or on the workspace in DIR (its movra.yaml and a
// filled database): the Postings listing with a query and an account page,
// each drawn after its request (from the start of the query route's request
// to the second frame after its rows and chart are in the page), the JS heap
// after each, what the page fetched from the route, and the server's memory
// after them all; and the add form's save to the new transaction on the open
// Transactions page, beside the append route's own time (the accounting
// program's validation and the sync inside it); and the account pages'
// register windows after the first, from the route and scrolled in the page.
//
// A journal of more than about 200,000 postings is filled in pieces by
// bench/fill_workspace (one `ledger csv` over it needs more memory than the
// machine has); the add form is then left out, since its save syncs the
// whole journal through ledger at once; so it is on a given workspace of
// that size (--workspace: a workspace filled once, measured again). A
// generated workspace is removed at the end unless --keep is given.
import { rmSync } from "node:fs";
import { resolve } from "node:path";
import {
  existingWorkspace,
  generatedWorkspace,
  jsHeap,
  launchBrowser,
  median,
  processMemory,
  startServer,
} from "./support.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const runs = Number(option("--runs", 3));
const perDay = Number(option("--per-day", 16));
const given = option("--workspace", null);
const keep = args.includes("--keep");
const pieces = !given && perDay > 20;
const movra = resolve(args.find((a) => !a.startsWith("--")) ?? "build/movra");
const origin = "http://127.0.0.1:7500";

const ms = (n) => `${n.toFixed(0)} ms`.padStart(9);
const mb = (n) => `${(n / 2 ** 20).toFixed(1)} MB`.padStart(9);
const kb = (n) => `${(n / 1024).toFixed(1)} KB`.padStart(9);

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
            done({
              drawn: performance.now() - Math.min(...asked.map((e) => e.startTime)),
              fetched: asked.reduce((sum, e) => sum + e.encodedBodySize, 0),
              requests: asked.length,
            });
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

const workspace = given ? existingWorkspace(resolve(given)) : generatedWorkspace(movra, { perDay, pieces });
const server = await startServer(movra, workspace);
const browser = await launchBrowser();
try {
  const { count } = await (await fetch(`${origin}/api/query/postings?limit=0`)).json();
  const cases = [
    ["/ledger/posting", "/api/query/postings", ""],
    ["/ledger/posting", "/api/query/postings", "expenses date:2019..2022 amt:>500"],
    ["/ledger/transaction", "/api/query/transactions", "payee:chai not:acct:checking"],
    ["/account/Assets:Checking", "/api/account", ""],
    ["/account/Expenses", "/api/account", "date:fy2020-21"],
    // The heaviest account of the generated journal: its APR over every posting of the card.
    ["/account/Liabilities:CreditCard", "/api/account", ""],
  ];
  const journal = given ? `the workspace ${workspace.dir}` : `generated journal, 10 years, ${perDay} expenses a day`;
  console.log(`Workbench: ${journal}, ${count.toLocaleString("en")} postings; ${runs} runs, medians (cold page each run)`);
  // The first run of a case is the first time the server hears its query;
  // later runs may be answered from what it kept.
  console.log(
    "\npage and query                                                  drawn after request     JS heap   fetched from the route\n" +
      `${"".padEnd(60)}    first   median`,
  );
  for (const [path, route, q] of cases) {
    const times = [];
    let heap = 0;
    let fetched = 0;
    let requests = 0;
    for (let i = 0; i < runs; i++) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      const page = await context.newPage();
      const drawn = await drawnAfterRequest(page, `${origin}${path}${q ? `?q=${encodeURIComponent(q)}` : ""}`, route, listingReady);
      times.push(drawn.drawn);
      fetched = Math.max(fetched, drawn.fetched);
      requests = Math.max(requests, drawn.requests);
      heap = Math.max(heap, await jsHeap(page));
      await context.close();
    }
    console.log(`${`${path} ${q}`.padEnd(60)}${ms(times[0])}${ms(median(times))}   ${mb(heap)}   ${kb(fetched)} in ${requests}`);
  }
  await registerWindows();
  const memory = processMemory(server.child.pid);
  console.log(`\nserver memory after these pages: resident ${mb(memory.resident).trim()}, peak ${mb(memory.peak).trim()}`);

  if (count > 200_000) {
    console.log("\nadd form: left out (its save syncs the whole journal through ledger at once)");
  } else await addForm();
} finally {
  await browser.close();
  await server.stopAndWait();
  if (keep) console.log(`\nthe workspace stays in ${workspace.dir}`);
  else if (!given) rmSync(workspace.dir, { recursive: true, force: true });
}

// The register's windows after the first. Asked of the route as the page
// asks them, each at an offset not asked before (so that none comes from an
// answer the server kept): the whole page's answer beside the register
// alone. Then in the page: End in the focused register to the oldest row
// drawn, the window it needs asked as this build's page asks it (the first
// run computes it, later ones may find it kept).
async function registerWindows() {
  const headers = { "accept-encoding": "gzip, deflate, br" };
  const timed = async (url) => {
    const start = performance.now();
    const res = await fetch(url, { headers });
    const bytes = (await res.arrayBuffer()).byteLength;
    if (res.status !== 200) throw new Error(`GET ${url} answered ${res.status}`);
    return { ms: performance.now() - start, bytes };
  };
  const windows = Math.max(5, runs * 3);
  console.log(
    `\nregister window after the first (200 rows, ${windows} new offsets, medians)` +
      `\n${"account".padEnd(32)}${"postings".padStart(12)}${"whole page, unpacked".padStart(21)}` +
      `${"register alone".padStart(19)}   End to the oldest row drawn: first, median`,
  );
  for (const name of ["Assets:Checking", "Liabilities:CreditCard"]) {
    const base = `${origin}/api/account?name=${encodeURIComponent(name)}&limit=200`;
    const { register } = await (await fetch(`${base}&offset=0`)).json();
    const whole = [];
    const alone = [];
    let wholeBytes = 0;
    let aloneBytes = 0;
    const step = Math.max(200, Math.floor(register.count / (windows + 1) / 200) * 200);
    for (let k = 1; k <= windows; k++) {
      const offset = k * step;
      const a = await timed(`${base}&offset=${offset}`);
      const b = await timed(`${base}&offset=${offset}&part=register`);
      whole.push(a.ms);
      alone.push(b.ms);
      wholeBytes = Math.max(wholeBytes, a.bytes);
      aloneBytes = Math.max(aloneBytes, b.bytes);
    }
    const ends = [];
    for (let i = 0; i < runs; i++) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      const page = await context.newPage();
      await page.goto(`${origin}/account/${encodeURIComponent(name)}`);
      await page.waitForFunction(listingReady, null, { timeout: 120_000, polling: 10 });
      const table = page.getByRole("table", { name: `Register of ${name}` });
      await table.focus();
      const start = await page.evaluate(() => performance.now());
      await page.keyboard.press("End");
      const drawn = await page.waitForFunction(
        (line) => {
          const cell = document.querySelector(`main [role=table] [data-line="${line}"] [role=cell]:nth-child(2)`);
          return cell && cell.textContent.trim() !== "…" && performance.now();
        },
        register.count - 1,
        { timeout: 120_000, polling: 10 },
      );
      ends.push((await drawn.jsonValue()) - start);
      await context.close();
    }
    console.log(
      `${name.padEnd(32)}${register.count.toLocaleString("en").padStart(12)}${ms(median(whole))} ${kb(wholeBytes)}${ms(median(alone))} ${kb(aloneBytes)}${ms(ends[0])}${ms(median(ends))}`,
    );
  }
}

async function addForm() {
  // The add form: Save to the new row at the top of the open Transactions page.
  const saves = [];
  const appends = [];
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await page.goto(`${origin}/ledger/transaction`);
  await page.waitForFunction(listingReady, null, { timeout: 120_000 });
  // Every entry of this page's life stays countable.
  await page.evaluate(() => performance.setResourceTimingBufferSize(100_000));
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
    // The row can show before the append's answer has ended (the page hears
    // of the sync from the server), so the two are awaited apart.
    const shown = await page.waitForFunction(
      (payee) =>
        document.querySelector("main [role=table] .body [role=row] [role=cell]:nth-child(2)")?.textContent.trim() === payee &&
        performance.now(),
      payee,
      { timeout: 120_000, polling: 10 },
    );
    const end = await shown.jsonValue();
    const appended = await page.waitForFunction(
      (count) => {
        const asked = performance.getEntriesByType("resource").filter((e) => new URL(e.name).pathname === "/api/editor/append");
        return asked.length > count && asked[asked.length - 1].responseEnd - asked[asked.length - 1].startTime;
      },
      i,
      { timeout: 120_000, polling: 10 },
    );
    const append = await appended.jsonValue();
    saves.push(end - start);
    appends.push(append);
  }
  console.log(
    `\nadd form: save to the row on the open page ${ms(median(saves))}; of it the append route ` +
      `(validation by ledger and the sync) ${ms(median(appends))}, the page's own part ${ms(median(saves) - median(appends))}\n` +
      `  each run: save to row ${saves.map((t) => t.toFixed(0)).join(", ")} ms; append ${appends.map((t) => t.toFixed(0)).join(", ")} ms`,
  );
}
