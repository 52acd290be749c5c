// Browser tests of the served front end: node --test shell.test.mjs <movra binary>
// The server must own port 7500, because the page shell loads the front end
// from there. MOVRA_E2E_KEEP=1 keeps the workspace (screenshots, serve.log).
import assert from "node:assert/strict";
import { appendFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  chromiumArgs,
  findChromium,
  getJSON,
  loadPlaywright,
  makeWorkspace,
  origin,
  removeWorkspace,
  runUpdate,
  startServer,
} from "./harness.mjs";

const given = process.argv[2] ?? process.env.MOVRA_BINARY;
if (!given) {
  console.error("usage: node shell.test.mjs <path to the movra binary> (or set MOVRA_BINARY)");
  process.exit(2);
}
const movra = resolve(given);

// Without the browser nothing here can run: one clear failure, not a list of cancellations.
let chromium, executablePath;
try {
  ({ chromium } = loadPlaywright());
  executablePath = findChromium();
} catch (err) {
  console.error(`browser tests cannot run: ${err.message}`);
  process.exit(1);
}

// The menu the page table asks for: top-level pages and groups of pages.
const expectedMenu = [
  ["/", "Overview"],
  {
    group: "Expense",
    links: [
      ["/expense/monthly", "Monthly"],
      ["/expense/yearly", "Yearly"],
      ["/expense/flow", "Cash Flow"],
    ],
  },
  {
    group: "Assets",
    links: [
      ["/assets/balance", "Balance"],
      ["/assets/investment", "Investment"],
      ["/assets/gain", "Gain"],
      ["/assets/allocation", "Allocation"],
      ["/assets/analysis", "Analysis"],
    ],
  },
  {
    group: "Liabilities",
    links: [
      ["/liabilities/balance", "Balance"],
      ["/liabilities/repayment", "Repayment"],
      ["/liabilities/interest", "Interest"],
    ],
  },
  ["/income", "Income"],
  {
    group: "Ledger",
    links: [
      ["/ledger/import", "Import"],
      ["/ledger/editor", "Editor"],
      ["/ledger/transaction", "Transactions"],
      ["/ledger/posting", "Postings"],
      ["/ledger/price", "Price"],
    ],
  },
  {
    group: "Tax",
    links: [
      ["/tax/harvest", "Harvest"],
      ["/tax/capital_gains", "Capital Gains"],
      ["/tax/schedule_al", "Schedule AL"],
    ],
  },
  ["/retirement/progress", "Retirement"],
  ["/doctor", "Doctor"],
];

let workspace;
let server;
let browser;
let page;
let failed = false;
const problems = [];

// Runs once, from the suite's end or from a signal, whichever comes first. An
// interrupted run keeps nothing: its failures are the interruption's.
let interrupted = false;
let closing;
function shutdown() {
  closing ??= (async () => {
    if (browser) {
      let timer;
      const late = new Promise((r) => (timer = setTimeout(r, 5000)));
      await Promise.race([browser.close(), late]).catch(() => {});
      clearTimeout(timer);
    }
    await server?.stopAndWait();
    if (!workspace) return;
    if ((failed && !interrupted) || process.env.MOVRA_E2E_KEEP) {
      console.log(`workspace kept: ${workspace.dir} (screenshots, serve.log)`);
    } else {
      removeWorkspace(workspace);
    }
  })();
  return closing;
}

// The server must not outlive the runner, however the runner ends.
process.on("exit", () => server?.stop());
for (const [signal, code] of [
  ["SIGTERM", 143],
  ["SIGINT", 130],
  ["SIGHUP", 129],
]) {
  process.once(signal, () => {
    interrupted = true;
    server?.stop();
    shutdown().finally(() => process.exit(code));
  });
}

// Marks the run failed so that the workspace is kept for a look.
function step(name, fn) {
  test(name, async () => {
    try {
      await fn();
    } catch (err) {
      failed = true;
      throw err;
    }
  });
}

async function readMenu() {
  return page.$$eval("nav .menu > li", (items) =>
    items.map((li) => {
      const links = [...li.querySelectorAll("a")].map((a) => [
        new URL(a.href).pathname,
        a.textContent.trim(),
      ]);
      const group = li.querySelector(":scope > span");
      return group ? { group: group.textContent.trim(), links } : links[0];
    }),
  );
}

async function clickMenu(group, label) {
  const entry = page.locator("nav .menu > li").filter({
    has: page.locator(":scope > span", { hasText: new RegExp(`^${group}$`) }),
  });
  await entry.getByRole("link", { name: label, exact: true }).click();
}

// Waits until the page with this heading is shown; the old page's table may
// still be in the document until then.
async function shown(title) {
  await page.locator("main h1", { hasText: new RegExp(`^\\s*${title}\\s*$`) }).waitFor();
}

// Rows of the main table once the page's data has arrived.
async function tableRows(selector = "main table tbody tr") {
  await page.locator(selector).first().waitFor();
  return page.locator(selector);
}

// Remembered on the document: gone after a reload, kept by client-side routing.
const setMarker = () => page.evaluate(() => (window.movraE2E = "same document"));
const marker = () => page.evaluate(() => window.movraE2E);

const day = (date) => date.slice(0, 10);

describe("movra in the browser", () => {
  before(async () => {
    failed = true;
    workspace = makeWorkspace();
    runUpdate(movra, workspace);
    server = await startServer(movra, workspace);
    browser = await chromium.launch({
      executablePath,
      headless: true,
      args: chromiumArgs,
      handleSIGINT: false,
      handleSIGTERM: false,
      handleSIGHUP: false,
      timeout: 60_000,
    });
    page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    page.setDefaultTimeout(20_000);
    failed = false;
    page.on("console", (msg) => {
      if (msg.type() === "error") problems.push(`console error: ${msg.text()}`);
    });
    page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
    page.on("requestfailed", (req) =>
      problems.push(`request failed: ${req.method()} ${req.url()}: ${req.failure()?.errorText}`),
    );
    page.on("response", (res) => {
      if (res.status() >= 400) {
        problems.push(`${res.status()} for ${res.request().method()} ${res.url()}`);
      }
    });
  });

  after(shutdown);

  step("the home page is the Movra shell with the menu of every page", async () => {
    const response = await page.goto(`${origin}/`);
    assert.equal(response.status(), 200);
    const shell = await response.text();
    assert.match(shell, /<title>Movra<\/title>/);
    await shown("Overview");
    assert.match(await page.title(), /Movra$/);
    assert.deepEqual(await readMenu(), expectedMenu);
    for (const label of ["Sync Journal", "Update Prices", "Update Mutual Fund Portfolios"]) {
      await assert.doesNotReject(page.getByRole("button", { name: label, exact: true }).waitFor());
    }
    await page.screenshot({ path: join(workspace.screenshots, "home.png") });
    // The actions sit below the menu: the menu's own scrolling must reach them.
    const sync = page.getByRole("button", { name: "Sync Journal", exact: true });
    await sync.scrollIntoViewIfNeeded();
    const box = await sync.boundingBox();
    assert.ok(
      box && box.y >= 0 && box.y + box.height <= 800,
      `Sync Journal is at ${JSON.stringify(box)}`,
    );
    await page.screenshot({ path: join(workspace.screenshots, "menu-actions.png") });
  });

  step("the menu opens the postings of the journal in the same document", async () => {
    const { postings } = await getJSON("/api/ledger");
    assert.ok(postings.length > 100, `the sample has ${postings.length} postings`);
    await setMarker();
    await clickMenu("Ledger", "Postings");
    await shown("Postings");
    const rows = await tableRows();
    assert.equal(new URL(page.url()).pathname, "/ledger/posting");
    assert.equal(await marker(), "same document", "the menu link reloaded the page");
    assert.equal(await rows.count(), postings.length);

    const loan = rows
      .filter({ hasText: "Home purchase" })
      .filter({ hasText: "Liabilities:Homeloan" });
    assert.equal(await loan.count(), 1);
    const cells = (await loan.locator("td").allTextContents()).map((t) => t.trim());
    assert.deepEqual(cells.slice(0, 3), ["2022-04-01", "Home purchase", "Liabilities:Homeloan"]);
    assert.ok(cells.includes("-35,00,000.00"), `cells of the loan posting: ${cells.join(" | ")}`);

    const first = (await rows.first().locator("td").allTextContents()).map((t) => t.trim());
    const newest = postings[0];
    assert.deepEqual(first.slice(0, 3), [day(newest.date), newest.payee, newest.account]);
    await page.screenshot({ path: join(workspace.screenshots, "postings.png") });
  });

  step("the transactions page lists every posting under its transaction", async () => {
    const { transactions } = await getJSON("/api/transaction");
    await clickMenu("Ledger", "Transactions");
    await shown("Transactions");
    const rows = await tableRows();
    assert.equal(new URL(page.url()).pathname, "/ledger/transaction");
    assert.equal(await marker(), "same document");
    const expected = transactions.reduce((n, t) => n + t.postings.length, 0);
    assert.equal(await rows.count(), expected);
    const first = (await rows.first().locator("td").allTextContents()).map((t) => t.trim());
    assert.deepEqual(first.slice(0, 2), [day(transactions[0].date), transactions[0].payee]);
  });

  step("the price page shows the price history of each commodity", async () => {
    const { prices } = await getJSON("/api/price");
    const commodities = Object.keys(prices);
    assert.ok(commodities.length > 0, "the sample holds commodities");
    await clickMenu("Ledger", "Price");
    await shown("Prices");
    await tableRows();
    assert.equal(new URL(page.url()).pathname, "/ledger/price");
    const headings = (await page.locator("main h2").allTextContents()).map((t) => t.trim());
    assert.deepEqual(headings, commodities);
    for (const name of commodities) {
      const section = page.locator("main section").filter({
        has: page.locator("h2", { hasText: new RegExp(`^${name}$`) }),
      });
      assert.equal(await section.locator("tbody tr").count(), prices[name].length, name);
    }
    await page.screenshot({ path: join(workspace.screenshots, "prices.png") });
  });

  step("a deep link is answered with the shell and opens its page", async () => {
    const response = await page.goto(`${origin}/ledger/transaction`);
    assert.equal(response.status(), 200);
    assert.match(response.headers()["content-type"], /^text\/html/);
    await shown("Transactions");
    await tableRows();
    assert.equal(await marker(), undefined, "a deep link loads a new document");
    await page.screenshot({ path: join(workspace.screenshots, "transactions.png") });
  });

  step("Sync Journal posts the journal flag, reloads and shows the new journal", async () => {
    await clickMenu("Ledger", "Postings");
    await shown("Postings");
    await tableRows();
    const before = (await getJSON("/api/ledger")).postings.length;
    appendFileSync(
      join(workspace.dir, "personal.ledger"),
      "\n2024/03/31 Browser test groceries\n    Expenses:Food    123.00 INR\n    Assets:Checking\n",
    );
    await setMarker();
    const syncs = [];
    const onRequest = (req) => {
      if (new URL(req.url()).pathname === "/api/sync") syncs.push(req);
    };
    page.on("request", onRequest);
    const reloaded = page.waitForEvent("load");
    const answered = page.waitForResponse((res) => new URL(res.url()).pathname === "/api/sync");
    await page.getByRole("button", { name: "Sync Journal", exact: true }).click();
    const response = await answered;
    await reloaded;
    page.off("request", onRequest);

    assert.equal(syncs.length, 1);
    assert.equal(syncs[0].method(), "POST");
    assert.deepEqual(JSON.parse(syncs[0].postData()), { journal: true });
    // The body is gone with the reload; its status is what the page saw.
    assert.equal(response.status(), 200);

    const rows = page.locator("main table tbody tr");
    await rows.filter({ hasText: "Browser test groceries" }).first().waitFor();
    assert.equal(await marker(), undefined, "the page was not reloaded");
    assert.equal(new URL(page.url()).pathname, "/ledger/posting");
    assert.equal(await rows.count(), before + 2);
  });

  step("no console error and no failed request", async () => {
    assert.deepEqual(problems, []);
  });
});
