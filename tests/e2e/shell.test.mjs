// Browser tests of the served front end: node --test shell.test.mjs <movra binary>
// The server must own port 7500, because the page shell loads the front end
// from there. MOVRA_E2E_KEEP=1 keeps the workspace (screenshots, serve.log).
import assert from "node:assert/strict";
import { appendFileSync } from "node:fs";
import { after, before, describe } from "node:test";
import { BrowserSuite, getJSON, origin } from "./harness.mjs";

const suite = new BrowserSuite("shell.test.mjs");
const step = suite.step.bind(suite);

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
  ["/help", "Help"],
];

let workspace;
let page;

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

// Rows of a listing once the page's data has arrived: only the rows in view
// are in the document, the count says how many the listing holds.
const listRows = "main [role=table] .body [role=row]";
async function tableRows() {
  await page.locator(listRows).first().waitFor();
  return page.locator(listRows);
}
const listCount = async () => Number(await page.locator("main [data-count]").getAttribute("data-count"));
const cellsOf = async (row) => (await row.locator("[role=cell]").allTextContents()).map((t) => t.trim());

// The query box, applied at once with Enter.
async function filter(text) {
  const box = page.getByLabel("Query", { exact: true });
  await box.fill(text);
  await box.press("Enter");
}

// Remembered on the document: gone after a reload, kept by client-side routing.
const setMarker = () => page.evaluate(() => (window.movraE2E = "same document"));
const marker = () => page.evaluate(() => window.movraE2E);

// Days as every page shows them: 05 Jan 2027.
const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const day = (date) => `${date.slice(8, 10)} ${months[Number(date.slice(5, 7)) - 1]} ${date.slice(0, 4)}`;

describe("movra in the browser", () => {
  before(async () => {
    workspace = await suite.serve();
    page = await suite.newPage();
  });

  after(() => suite.shutdown());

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
    await suite.shot(page, "home");
    // The actions sit below the menu: the menu's own scrolling must reach them.
    const sync = page.getByRole("button", { name: "Sync Journal", exact: true });
    await sync.scrollIntoViewIfNeeded();
    const box = await sync.boundingBox();
    assert.ok(
      box && box.y >= 0 && box.y + box.height <= 800,
      `Sync Journal is at ${JSON.stringify(box)}`,
    );
    await suite.shot(page, "menu-actions");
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
    assert.equal(await listCount(), postings.length);
    const drawn = await rows.count();
    assert.ok(drawn > 10 && drawn < postings.length, `${drawn} of ${postings.length} rows in the page`);

    const first = await cellsOf(rows.first());
    const newest = postings[0];
    assert.deepEqual(first.slice(0, 3), [day(newest.date), newest.payee, newest.account]);
    await suite.shot(page, "postings");

    await filter('payee:"home purchase" homeloan');
    await page.locator('main [data-count="1"]').waitFor();
    const cells = await cellsOf(rows.first());
    assert.deepEqual(cells.slice(0, 3), ["01 Apr 2022", "Home purchase", "Liabilities:Homeloan"]);
    assert.ok(cells.includes("-35,00,000.00"), `cells of the loan posting: ${cells.join(" | ")}`);
    await filter("");
    await page.locator(`main [data-count="${postings.length}"]`).waitFor();
  });

  step("the transactions page lists every transaction with its postings", async () => {
    const { transactions } = await getJSON("/api/transaction");
    await clickMenu("Ledger", "Transactions");
    await shown("Transactions");
    const rows = await tableRows();
    assert.equal(new URL(page.url()).pathname, "/ledger/transaction");
    assert.equal(await marker(), "same document");
    assert.equal(await listCount(), transactions.length);
    const first = await cellsOf(rows.first());
    assert.deepEqual(first.slice(0, 2), [day(transactions[0].date), transactions[0].payee]);
    // Every posting of a transaction is in its line, each account a link.
    const accounts = await rows.first().locator("a.account-link").allTextContents();
    assert.deepEqual(accounts, transactions[0].postings.map((p) => p.account));
    const height = await page.locator("main [role=table] .body").evaluate((e) => e.getBoundingClientRect().height);
    assert.equal(Math.round(height / 30), transactions.length, "the scroll height is not that of every transaction");
  });

  step("the price page shows the price history of each commodity", async () => {
    const { prices } = await getJSON("/api/price");
    const commodities = Object.keys(prices);
    assert.ok(commodities.length > 0, "the sample holds commodities");
    await clickMenu("Ledger", "Price");
    await shown("Prices");
    await tableRows();
    assert.equal(new URL(page.url()).pathname, "/ledger/price");
    const total = Object.values(prices).reduce((n, list) => n + list.length, 0);
    assert.equal(await listCount(), total);
    await suite.shot(page, "prices");
    for (const name of commodities) {
      await filter(`comm:^${name}$`);
      await page.locator(`main [data-count="${prices[name].length}"]`).waitFor();
      const first = await cellsOf((await tableRows()).first());
      assert.deepEqual(first.slice(0, 2), [name, day(prices[name][0].date)]);
    }
  });

  step("a deep link is answered with the shell and opens its page", async () => {
    const response = await page.goto(`${origin}/ledger/transaction`);
    assert.equal(response.status(), 200);
    assert.match(response.headers()["content-type"], /^text\/html/);
    await shown("Transactions");
    await tableRows();
    assert.equal(await marker(), undefined, "a deep link loads a new document");
    await suite.shot(page, "transactions");
  });

  step("Sync Journal posts the journal flag, reloads and shows the new journal", async () => {
    await clickMenu("Ledger", "Postings");
    await shown("Postings");
    await tableRows();
    const before = (await getJSON("/api/ledger")).postings.length;
    appendFileSync(
      `${workspace.dir}/personal.ledger`,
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

    const rows = page.locator(listRows);
    await rows.filter({ hasText: "Browser test groceries" }).first().waitFor();
    assert.equal(await marker(), undefined, "the page was not reloaded");
    assert.equal(new URL(page.url()).pathname, "/ledger/posting");
    assert.equal(await listCount(), before + 2);
  });

  step("no console error and no failed request", async () => {
    assert.deepEqual(suite.problems, []);
  });
});
