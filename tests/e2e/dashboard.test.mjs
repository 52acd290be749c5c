// Browser tests of the report pages: node --test dashboard.test.mjs <movra binary>
// Three workspaces in turn on port 7500: the demo journal with prices from
// tools/marketsim, an empty journal, and a journal whose harvest route fails.
// Screenshots of every page at 1280 and 390 px go to the folder printed at
// the start (MOVRA_E2E_SCREENSHOTS chooses it). MOVRA_E2E_KEEP=1 keeps the
// workspaces.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  axeViolations,
  chromiumArgs,
  findChromium,
  getJSON,
  loadPlaywright,
  makeCustomWorkspace,
  makeDemoWorkspace,
  origin,
  pageDrawn,
  removeWorkspace,
  runUpdate,
  sourceDir,
  startMarketsim,
  startServer,
} from "./harness.mjs";

const given = process.argv[2] ?? process.env.MOVRA_BINARY;
if (!given) {
  console.error("usage: node dashboard.test.mjs <path to the movra binary> (or set MOVRA_BINARY)");
  process.exit(2);
}
const movra = resolve(given);

let chromium, executablePath;
try {
  ({ chromium } = loadPlaywright());
  executablePath = findChromium();
} catch (err) {
  console.error(`browser tests cannot run: ${err.message}`);
  process.exit(1);
}

const stamp = new Date().toISOString().replace(/[:.]/g, "-");
const shots = process.env.MOVRA_E2E_SCREENSHOTS ?? join(tmpdir(), `movra-dashboard-screenshots-${stamp}`);
mkdirSync(shots, { recursive: true });
console.log(`screenshots: ${shots}`);

const table = JSON.parse(readFileSync(join(sourceDir, "web", "src", "pages.json"), "utf8"));
const reportPages = table
  .flatMap((e) => e.pages ?? [e])
  .filter((p) => !p.path.startsWith("/ledger/") && p.path !== "/help");

// Independent of the front end's own formatting: Indian grouping by the runtime.
const grouping = new Intl.NumberFormat("en-IN", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const money = (v, sign = false) => {
  const rounded = Math.round(v * 100) / 100 || 0;
  const text = `₹${grouping.format(Math.abs(rounded))}`;
  if (rounded < 0) return `-${text}`;
  return sign && rounded > 0 ? `+${text}` : text;
};
const percent = (v, sign = false) => {
  const rounded = Math.round(v * 100) / 100 || 0;
  return `${sign && rounded > 0 ? "+" : ""}${grouping.format(rounded)}%`;
};
// A rate the route found, or the start of the page's "n/a (reason)".
const rate = (v, status, sign = false) => (status === "found" ? percent(v, sign) : "n/a (");
const hasRate = (texts, v, status, sign = false) => texts.some((t) => t.startsWith(rate(v, status, sign)));

let browser;
const servers = new Set();
process.on("exit", () => servers.forEach((s) => s.stop()));
for (const [signal, code] of [
  ["SIGTERM", 143],
  ["SIGINT", 130],
  ["SIGHUP", 129],
]) {
  process.once(signal, () => {
    servers.forEach((s) => s.stop());
    process.exit(code);
  });
}

async function launch() {
  browser ??= await chromium.launch({
    executablePath,
    headless: true,
    args: chromiumArgs,
    handleSIGINT: false,
    handleSIGTERM: false,
    handleSIGHUP: false,
    timeout: 60_000,
  });
  return browser;
}

// One server and one browser context per workspace; problems collects what
// the browser reported (console errors, page errors, failed requests).
function session(name, makeWorkspace, { allowStatus = [] } = {}) {
  const s = { problems: [], name };
  before(async () => {
    s.workspace = await makeWorkspace();
    s.server = await startServer(movra, s.workspace);
    servers.add(s.server);
    await launch();
    s.context = await browser.newContext({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
    s.page = await s.context.newPage();
    s.page.setDefaultTimeout(30_000);
    s.page.on("console", (msg) => {
      if (msg.type() !== "error") return;
      const text = msg.text();
      // The browser reports an expected failing answer as a console error too.
      if (allowStatus.some((status) => text.includes(`status of ${status}`))) return;
      s.problems.push(`console error: ${text}`);
    });
    s.page.on("pageerror", (err) => s.problems.push(`page error: ${err.message}`));
    s.page.on("response", (res) => {
      if (res.status() >= 400 && !allowStatus.includes(res.status())) {
        s.problems.push(`${res.status()} for ${res.request().method()} ${res.url()}`);
      }
    });
  });
  after(async () => {
    await s.context?.close();
    await s.server?.stopAndWait();
    servers.delete(s.server);
    if (s.workspace && !process.env.MOVRA_E2E_KEEP) removeWorkspace(s.workspace);
    else if (s.workspace) console.log(`workspace kept: ${s.workspace.dir}`);
  });
  return s;
}

async function open(page, path) {
  await page.goto(`${origin}${path}`);
  await pageDrawn(page);
}

const cells = async (row) => (await row.locator("td").allTextContents()).map((t) => t.trim());
const rowsOf = (page, scope = "main") => page.locator(`${scope} table tbody tr:not(.detail)`);
const countText = async (page, scope = "main") =>
  (await page.locator(`${scope} .table-tools .count`).first().textContent()).trim();

// Full-page shot at both widths; the viewport grows to the page instead of a
// full-page capture, which would resize the charts while they are captured.
async function screenshots(page, prefix, path) {
  for (const [width, height] of [
    [1280, 900],
    [390, 844],
  ]) {
    await page.setViewportSize({ width, height });
    await open(page, path);
    if (width === 390) {
      const wide = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(wide <= 390, `${path} is ${wide} px wide on a 390 px phone`);
    }
    const tall = await page.evaluate(() => document.documentElement.scrollHeight);
    await page.setViewportSize({ width, height: Math.min(Math.max(tall, height), 8000) });
    await pageDrawn(page);
    await page.waitForTimeout(150);
    const name = path === "/" ? "overview" : path.slice(1).replace(/[/?=&%]+/g, "-");
    await page.screenshot({ path: join(shots, `${prefix}-${name}-${width}.png`) });
  }
  await page.setViewportSize({ width: 1280, height: 900 });
}

// What each page must show of its JSON, checked at 1280 px.
const checks = {
  async "/"(page) {
    const { overview_timeline: t, xirr, rate_status } = await getJSON("/api/overview");
    const last = t[t.length - 1];
    const worth = last.investment_amount - last.withdrawal_amount + last.gain_amount;
    const cards = (await page.locator(".card").allTextContents()).join(" | ");
    assert.ok(cards.includes(money(worth)), `net worth ${money(worth)} in ${cards}`);
    assert.ok(cards.includes(money(last.gain_amount, true)), cards);
    assert.ok(cards.includes(rate_status === "found" ? percent(xirr, true) : "n/a"), cards);
    // The pointer over the chart's right edge shows the last day's figures.
    const box = await page.locator(".chart").first().boundingBox();
    await page.mouse.move(box.x + box.width - 2, box.y + box.height / 2);
    const tip = await page.locator(".chart .tip").textContent();
    assert.ok(tip.includes(`Net worth: ${money(worth)}`) && tip.includes(`Gain: ${money(last.gain_amount, true)}`), tip);
    await page.mouse.move(0, 0);
  },
  async "/expense/monthly"(page) {
    const { month_wise } = await getJSON("/api/expense");
    const keys = Object.keys(month_wise.expenses).sort();
    const last = month_wise.expenses[keys[keys.length - 1]];
    const total = last.reduce((s, p) => s + p.amount, 0);
    assert.match(await page.locator("main h2").first().textContent(), new RegExp(`${money(total).replace(/[.+]/g, "\\$&")}$`));
    assert.equal(await rowsOf(page).count(), Math.min(last.length, 100));
    // A click in a month's column lists that month and names it in the address.
    const chart = page.locator(".chart").first();
    const box = await chart.boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => new URL(location.href).searchParams.has("month"));
    const month = await page.evaluate(() => new URL(location.href).searchParams.get("month"));
    assert.ok(keys.includes(month) && month !== keys.at(-1), month);
    assert.equal(await rowsOf(page).count(), Math.min(month_wise.expenses[month].length, 100));
  },
  async "/expense/yearly"(page) {
    const { year_wise } = await getJSON("/api/expense");
    const year = Object.keys(year_wise.expenses).sort().at(-1);
    const accounts = new Set(year_wise.expenses[year].map((p) => p.account));
    assert.equal(await rowsOf(page).count(), accounts.size);
    const total = year_wise.expenses[year].reduce((s, p) => s + p.amount, 0);
    assert.ok((await page.locator("main h2").first().textContent()).includes(money(total)));
  },
  async "/expense/flow"(page) {
    const { graph } = await getJSON("/api/expense");
    const year = Object.keys(graph).sort().at(-1);
    const { nodes, links } = graph[year];
    const name = new Map(nodes.map((n) => [n.id, n.name]));
    const biggest = links.reduce((a, b) => (b.value > a.value ? b : a));
    const row = rowsOf(page).filter({ hasText: name.get(biggest.source) }).filter({ hasText: name.get(biggest.target) });
    assert.ok((await row.count()) >= 1);
  },
  async "/assets/balance"(page) {
    const { asset_breakdowns } = await getJSON("/api/assets/balance");
    for (const [group, b] of Object.entries(asset_breakdowns)) {
      const row = page.locator(`main tr[data-account="${group}"]`);
      const text = await cells(row);
      assert.ok(text.includes(money(b.market_amount)), `${group}: ${text.join(" | ")}`);
      assert.ok(hasRate(text, b.xirr, b.rate_status, true), `${group}: ${text.join(" | ")}`);
    }
  },
  async "/assets/investment"(page) {
    const { yearly_cards } = await getJSON("/api/investment");
    assert.equal(await page.locator(".card.year").count(), yearly_cards.length);
    const newest = yearly_cards.at(-1);
    const text = await page.locator(".card.year").first().textContent();
    assert.ok(text.includes(percent(newest.savings_rate, true)), text);
  },
  async "/assets/gain"(page) {
    const { gain_timeline_breakdown } = await getJSON("/api/gain");
    // The accounts table is the page's first; the returns section follows it.
    const accounts = page.locator("main table").first().locator("tbody tr:not(.detail)");
    assert.equal(await accounts.count(), gain_timeline_breakdown.length);
    for (const g of gain_timeline_breakdown) {
      const text = await cells(accounts.filter({ hasText: new RegExp(`^${g.account}`) }).first());
      assert.ok(hasRate(text, g.xirr, g.rate_status, true), `${g.account}: ${text.join(" | ")}`);
    }
  },
  async "/assets/allocation"(page) {
    const { allocation_targets, aggregates_timeline } = await getJSON("/api/allocation");
    for (const t of allocation_targets) {
      const text = await cells(rowsOf(page).filter({ hasText: new RegExp(`^${t.name}`) }).first());
      assert.ok(text.includes(percent(t.current)), `${t.name}: ${text.join(" | ")}`);
    }
    // The shares start on the timeline's first day (its accounts' date, not
    // the zero day of the placeholder parents).
    const firstDay = Math.max(...Object.values(aggregates_timeline[0]).map((a) => Date.parse(a.date)));
    const shares = page.locator('.chart[aria-label="Share of each account group over time"]');
    assert.equal(Number(await shares.getAttribute("data-first")), firstDay);
  },
  async "/assets/analysis"(page) {
    const data = await getJSON("/api/portfolio_allocation");
    assert.ok(data.commodities.length > 0, "the demo holds funds with portfolios");
    const section = page.locator('section[data-dimension="security_type"]');
    assert.equal(await section.locator("tbody tr").count(), data.security_type.length);
    const top = data.security_type[0];
    assert.ok((await cells(section.locator("tbody tr").first())).includes(percent(top.percentage)));
    // A group opens the funds that make it up.
    await section.locator("tbody tr").first().getByRole("button", { name: "Show details" }).click();
    assert.equal(await section.locator("tr.detail tbody tr").count(), top.breakdowns.length);
  },
  async "/liabilities/balance"(page) {
    const { liability_breakdowns } = await getJSON("/api/liabilities/balance");
    for (const [group, b] of Object.entries(liability_breakdowns)) {
      const text = await cells(page.locator(`main tr[data-account="${group}"]`));
      assert.ok(text.includes(money(b.balance_amount)), `${group}: ${text.join(" | ")}`);
      // The borrower's rate: the route's sign turned round.
      assert.ok(hasRate(text, -b.apr, b.rate_status), `${group}: ${text.join(" | ")}`);
    }
  },
  async "/liabilities/repayment"(page) {
    const { repayments } = await getJSON("/api/liabilities/repayment");
    assert.equal(await countText(page), `${repayments.length} rows`);
  },
  async "/liabilities/interest"(page) {
    const { interest_timeline_breakdown } = await getJSON("/api/liabilities/interest");
    for (const loan of interest_timeline_breakdown) {
      const text = await page.locator(`section.loan[data-account="${loan.account}"]`).textContent();
      assert.ok(text.includes(`Rate paid (APR): ${rate(-loan.apr, loan.rate_status)}`), text);
    }
  },
  async "/income"(page) {
    const { yearly_cards } = await getJSON("/api/income");
    assert.equal(await rowsOf(page).count(), yearly_cards.length);
    const newest = await cells(rowsOf(page).first());
    assert.ok(newest.includes(money(yearly_cards.at(-1).net_income)), newest.join(" | "));
  },
  async "/tax/harvest"(page) {
    const { harvestables } = await getJSON("/api/harvest");
    for (const h of Object.values(harvestables)) {
      const section = page.locator(`section[data-account="${h.account}"]`);
      if (h.harvest_breakdown.length) {
        assert.equal(await countText(page, `section[data-account="${h.account}"]`), `${h.harvest_breakdown.length} rows`);
        assert.ok((await section.textContent()).includes(money(h.unrealized_gain, true)));
      }
    }
  },
  async "/tax/capital_gains"(page) {
    const { capital_gains } = await getJSON("/api/capital_gains");
    const years = Object.values(capital_gains).flatMap((g) => Object.entries(g.fy).map(([fy, y]) => ({ g, fy, y })));
    assert.equal(await countText(page), `${years.length} rows`);
    const withPairs = years.find((r) => r.y.posting_pairs?.length);
    const row = rowsOf(page).filter({ hasText: withPairs.fy }).filter({ hasText: withPairs.g.account }).first();
    assert.ok((await cells(row)).includes(money(withPairs.y.gain, true)));
    await row.getByRole("button", { name: "Show details" }).click();
    assert.equal(await page.locator("tr.detail tbody tr").count(), withPairs.y.posting_pairs.length);
  },
  async "/tax/schedule_al"(page) {
    const { schedule_als } = await getJSON("/api/schedule_al");
    const year = Object.keys(schedule_als).sort().at(-1);
    const rows = rowsOf(page);
    assert.equal(await rows.count(), 10);
    for (const [i, e] of schedule_als[year].entries.entries()) {
      const text = await cells(rows.nth(i));
      assert.deepEqual(text, [e.section.section, e.section.details, e.mapped ? money(e.amount) : "not mapped"]);
    }
  },
  async "/retirement/progress"(page) {
    const r = await getJSON("/api/retirement/progress");
    const target = (r.yearly_expense * 100) / r.swr;
    const cards = (await page.locator(".card").allTextContents()).join(" | ");
    const whole = `₹${new Intl.NumberFormat("en-IN", { maximumFractionDigits: 0 }).format(target)}`;
    assert.ok(cards.includes(whole), `target ${whole} in ${cards}`);
  },
  async "/doctor"(page) {
    const { issues } = await getJSON("/api/diagnosis");
    // One card per rule, every finding inside it under its account.
    assert.equal(await page.locator(".issue").count(), new Set(issues.map((i) => i.summary)).size);
    assert.equal(await page.locator(".issue .details li").count(), issues.length);
    if (issues.length) {
      // The server's <b> stays markup; nothing else becomes an element.
      assert.ok((await page.locator(".issue .details b").count()) > 0);
      assert.equal(await page.locator(".issue script, .issue img").count(), 0);
    }
  },
};

describe("the report pages on the demo workspace", () => {
  let sim;
  const s = session("demo", async () => {
    sim = await startMarketsim(movra);
    return makeDemoWorkspace(movra, sim.env);
  }, { allowStatus: [500] });
  after(() => sim?.stop());

  for (const p of reportPages) {
    test(`${p.path} shows its figures`, async () => {
      await open(s.page, p.path);
      assert.equal((await s.page.locator("main h1").textContent()).trim(), p.title);
      assert.equal(await s.page.locator("main .error").count(), 0, await s.page.locator("main").textContent());
      const shown = await s.page.locator("main .chart, main table, main .issue").count();
      assert.ok(shown > 0, `${p.path} shows no chart, table or issue`);
      await checks[p.path](s.page);
      await screenshots(s.page, "demo", p.path);
    });
  }

  test("the expense pages and the overview fetch only what they draw", async () => {
    const asked = [];
    const record = (req) => {
      const url = new URL(req.url());
      if (url.pathname.startsWith("/api/")) asked.push(url.pathname);
    };
    s.page.on("request", record);
    try {
      for (const path of ["/expense/monthly", "/expense/yearly", "/expense/flow", "/retirement/progress"]) {
        asked.length = 0;
        await open(s.page, path);
        assert.ok(!asked.includes("/api/expense"), `${path} asked ${asked.join(", ")}`);
        if (path.startsWith("/expense/")) assert.ok(asked.includes("/api/expense/compact"), asked.join(", "));
      }
      asked.length = 0;
      await open(s.page, "/");
      await s.page.getByRole("heading", { name: /^Returns/ }).waitFor();
      const { benchmark } = await getJSON("/api/returns/overview/figures");
      assert.ok(asked.includes("/api/returns/overview/figures"), asked.join(", "));
      // The series of the returns is drawn only beside a benchmark.
      assert.equal(asked.includes("/api/returns/overview"), benchmark !== null, asked.join(", "));
    } finally {
      s.page.off("request", record);
    }
  });

  test("on a phone the menu folds away and opens from its button", async () => {
    await s.page.setViewportSize({ width: 390, height: 844 });
    await open(s.page, "/");
    const link = s.page.locator("nav").getByRole("link", { name: "Harvest", exact: true });
    assert.equal(await link.isVisible(), false);
    await s.page.getByRole("button", { name: "☰ Menu" }).click();
    await link.waitFor({ state: "visible" });
    await s.page.screenshot({ path: join(shots, "demo-menu-390.png") });
    await link.click();
    await s.page.locator("main h1", { hasText: "Tax Harvest" }).waitFor();
    assert.equal(await link.isVisible(), false, "the menu folds away after a choice");
    await s.page.setViewportSize({ width: 1280, height: 900 });
  });

  test("the theme follows the system's dark setting, charts included", async () => {
    const background = () =>
      s.page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    await open(s.page, "/assets/allocation");
    const light = await background();
    await s.page.emulateMedia({ colorScheme: "dark" });
    await s.page.waitForFunction((before) => getComputedStyle(document.documentElement).backgroundColor !== before, light);
    await pageDrawn(s.page);
    const [r, g, b] = (await background()).match(/\d+/g).map(Number);
    assert.ok(r + g + b < 150, `dark background ${r},${g},${b}`);
    await s.page.waitForTimeout(200);
    await s.page.screenshot({ path: join(shots, "demo-allocation-dark-1280.png"), fullPage: false });
    await s.page.emulateMedia({ colorScheme: "light" });
  });

  test("the time range changes the drawn series and stays in the address", async () => {
    const { overview_timeline: t } = await getJSON("/api/overview");
    await open(s.page, "/");
    const chart = s.page.locator(".chart").first();
    assert.equal(Number(await chart.getAttribute("data-first")), Date.parse(t[0].date));
    await s.page.getByRole("button", { name: "1Y", exact: true }).click();
    await s.page.waitForFunction(() => new URL(location.href).searchParams.get("range") === "1Y");
    const yearAgo = Date.parse(t.at(-1).date) - 366 * 86400_000;
    const first = async () => Number(await chart.getAttribute("data-first"));
    await s.page.waitForFunction((d) => Number(document.querySelector(".chart").dataset.first) > d, yearAgo);
    assert.ok((await first()) > yearAgo && (await first()) <= yearAgo + 2 * 86400_000);
    // A link with the range reopens the same view.
    await open(s.page, "/?range=1Y");
    assert.equal(await s.page.getByRole("button", { name: "1Y", exact: true }).getAttribute("aria-pressed"), "true");
    assert.ok((await first()) > yearAgo);
  });

  test("a CSV download holds the filtered rows of the table with raw numbers", async () => {
    const { repayments } = await getJSON("/api/liabilities/repayment");
    await open(s.page, "/liabilities/repayment");
    await s.page.getByRole("searchbox", { name: "Filter rows" }).fill("Interest");
    const expected = repayments.filter((p) =>
      [p.payee, p.account].some((t) => t.toLowerCase().includes("interest")),
    );
    await s.page.waitForFunction((n) => document.querySelector(".count").textContent.trim() === `${n} rows`, expected.length);
    const [download] = await Promise.all([
      s.page.waitForEvent("download"),
      s.page.getByRole("button", { name: "CSV" }).click(),
    ]);
    const text = readFileSync(await download.path(), "utf8").replace(/^\ufeff/, "");
    const lines = text.trimEnd().split("\r\n");
    assert.equal(lines[0], "Date,Payee,Account,Amount");
    assert.equal(lines.length - 1, expected.length);
    const byDate = [...expected].sort((a, b) => Date.parse(b.date) - Date.parse(a.date));
    const [date, , account, amount] = lines[1].split(",");
    assert.equal(date, byDate[0].date.slice(0, 10));
    assert.equal(account, byDate[0].account);
    assert.equal(Number(amount), byDate[0].amount);
  });

  test("a listing whose query keeps nothing says so in place of its table, and the rows come back", async () => {
    await open(s.page, "/ledger/posting");
    const rows = s.page.locator("main [role=table] .body [role=row]");
    await rows.first().waitFor();
    const box = s.page.getByLabel("Query", { exact: true });
    await box.fill('payee:"no such payee"');
    await box.press("Enter");
    await s.page.locator("main .empty", { hasText: "No posting matches the query and the time range." }).waitFor();
    assert.equal(await s.page.locator("main [role=table]").count(), 0, "an empty table beside the line");
    await box.fill("");
    await box.press("Enter");
    await rows.first().waitFor();
    assert.equal(await s.page.locator("main .empty").count(), 0);
  });

  test("a failing sync shows that it works, then its error, and reloads when asked", async () => {
    await open(s.page, "/");
    sim.stop();
    let release;
    const held = new Promise((r) => (release = r));
    await s.page.route("**/api/sync", async (route) => {
      await held;
      await route.continue();
    });
    const button = s.page.getByRole("button", { name: "Update Prices", exact: true });
    await button.click();
    await s.page.getByRole("status").filter({ hasText: "Update Prices: working" }).waitFor();
    assert.equal(await button.getAttribute("aria-busy"), "true");
    release();
    const dialog = s.page.getByRole("alertdialog");
    await dialog.waitFor();
    const message = (await dialog.locator(".error").textContent()).trim();
    assert.ok(message.length > 0, "the dialog names the failure");
    await s.page.screenshot({ path: join(shots, "demo-sync-failed-1280.png") });
    await Promise.all([s.page.waitForEvent("load"), dialog.getByRole("button", { name: "Reload" }).click()]);
    await s.page.unroute("**/api/sync");
  });

  test("no console error and no failed request", () => {
    assert.deepEqual(
      s.problems.filter((p) => !p.includes("/api/sync")),
      [],
    );
  });
});

describe("the report pages on an empty journal", () => {
  const s = session("empty", () => {
    const w = makeCustomWorkspace("");
    runUpdate(movra, w);
    return w;
  });

  for (const p of reportPages) {
    test(`${p.path} opens with a hint and no error`, async () => {
      await open(s.page, p.path);
      assert.equal(await s.page.locator("main .error").count(), 0, await s.page.locator("main").textContent());
      const hint = s.page.locator("main .empty").first();
      assert.ok((await hint.count()) > 0, `${p.path}: ${await s.page.locator("main").textContent()}`);
      assert.ok((await hint.textContent()).trim().length > 20);
      await screenshots(s.page, "empty", p.path);
    });
  }

  test("the listings say there is nothing in place of their table, in sight on a phone", async () => {
    for (const [width, height] of [
      [1280, 900],
      [390, 844],
    ]) {
      await s.page.setViewportSize({ width, height });
      for (const [path, line] of [
        ["/ledger/transaction", "The journal has no transactions yet."],
        ["/ledger/posting", "The journal has no postings yet."],
        ["/ledger/price", "No commodity other than the default currency is held, so there are no prices to show."],
      ]) {
        await open(s.page, path);
        const hint = s.page.locator("main .empty");
        assert.equal((await hint.textContent()).trim(), line, `${path} at ${width} px`);
        const box = await hint.boundingBox();
        assert.ok(box.y + box.height <= height, `${path} at ${width} px: the line ends at ${box.y + box.height} px`);
        assert.equal(await s.page.locator("main [role=table]").count(), 0, `${path} at ${width} px draws an empty table`);
      }
    }
    await s.page.setViewportSize({ width: 1280, height: 900 });
  });

  test("no console error and no failed request", () => {
    assert.deepEqual(s.problems, []);
  });
});

// A journal that ended in mid-2023, whose only account beside the bank is a
// deposit that received interest alone: no rate can be found for it (all
// its flows are of one sign), the monthly charts' three years hold nothing,
// there are no expenses to estimate a retirement target from, and the
// Schedule AL maps no asset account to the liability section.
const pastJournal = [
  ["2022/04/01", "Salary", "Assets:Checking", "100000", "Income:Salary:Acme"],
  ["2022/04/05", "Rent", "Expenses:Rent", "30000", "Assets:Checking"],
  ["2022/06/30", "Interest", "Assets:Bank:FD", "500", "Income:Interest:Bank"],
  ["2023/03/31", "Interest", "Assets:Bank:FD", "520", "Income:Interest:Bank"],
  ["2023/05/01", "Salary", "Assets:Checking", "100000", "Income:Salary:Acme"],
  ["2023/06/10", "Groceries", "Expenses:Food", "2500", "Assets:Checking"],
]
  .map(([date, payee, to, amount, from]) => `${date} ${payee}\n    ${to}    ${amount} INR\n    ${from}\n`)
  .join("\n");

describe("a journal that ended in 2023, with a rate that cannot be found", () => {
  const s = session("past", () => {
    const w = makeCustomWorkspace(
      pastJournal,
      'schedule_al:\n  - {code: bank, accounts: [Assets:Checking, "Assets:Bank:*"]}\n' +
        '  - {code: liability, accounts: ["Liabilities:*"]}\n',
    );
    runUpdate(movra, w);
    return w;
  });
  const oneSign = "all flows of one sign";

  // Both widths, light and dark, and no serious accessibility violation.
  async function look(path) {
    await screenshots(s.page, "past", path);
    await s.page.emulateMedia({ colorScheme: "dark" });
    await screenshots(s.page, "past-dark", path);
    await s.page.emulateMedia({ colorScheme: "light" });
    await open(s.page, path);
    assert.deepEqual(await axeViolations(s.page), [], path);
  }

  test("the XIRR cards, tables and returns say n/a with the reason", async () => {
    assert.equal((await getJSON("/api/overview")).rate_status, "one_sign");
    await open(s.page, "/");
    await s.page.waitForSelector("section.returns");
    const xirr = s.page.locator(".card", { hasText: "XIRR" }).first();
    assert.equal((await xirr.locator(".card-value").textContent()).trim(), "n/a");
    assert.equal((await xirr.locator(".card-note").textContent()).trim(), oneSign);
    const returns = await s.page.locator("section.returns").textContent();
    assert.ok(returns.includes(oneSign) && !returns.includes("0.00%"), returns);
    // The index is not fetched by `update -j`: the real figure says so.
    assert.ok(returns.includes("Real figures need the cost inflation index"), returns);
    await look("/");

    await open(s.page, "/assets/balance");
    const fd = await cells(s.page.locator('main tr[data-account="Assets:Bank:FD"]'));
    assert.ok(fd.includes("n/a (one sign)"), fd.join(" | "));
    await look("/assets/balance");

    await open(s.page, "/assets/gain?account=Assets%3ABank%3AFD");
    await s.page.waitForSelector("section.returns table");
    const row = await cells(s.page.locator("main table").first().locator("tbody tr").first());
    assert.ok(row.includes("n/a (one sign)"), row.join(" | "));
    assert.ok((await s.page.locator("main p", { hasText: "XIRR" }).first().textContent()).includes("n/a"));
    const years = s.page.locator("section.returns table tbody tr");
    assert.ok((await years.count()) > 0);
    assert.ok((await cells(years.first())).includes("n/a (one sign)"));
    await look("/assets/gain?account=Assets%3ABank%3AFD");
  });

  for (const [path, what, last] of [
    ["/expense/monthly", "expenses", "expense is on 10 Jun 2023"],
    ["/assets/investment", "investments", "investment is on 31 Mar 2023"],
    ["/income", "income", "income is on 01 May 2023"],
  ]) {
    test(`${path} says its three years hold no ${what} and shows the whole range`, async () => {
      await open(s.page, path);
      const empty = s.page.locator(".empty-range");
      const text = (await empty.textContent()).replace(/\s+/g, " ");
      assert.ok(text.includes(`No ${what} in this range.`), text);
      assert.ok(text.includes(`The journal's last ${last}.`), text);
      await look(path);
      // With the keyboard alone: the button is reached and widens the range.
      const button = empty.getByRole("button", { name: "Show the whole range" });
      await button.focus();
      await s.page.keyboard.press("Enter");
      await s.page.waitForFunction(() => new URL(location.href).searchParams.get("range") === "ALL");
      await pageDrawn(s.page);
      assert.equal(await s.page.locator(".empty-range").count(), 0);
      assert.ok((await s.page.locator("main .chart").count()) > 0);
    });
  }

  test("retirement has no target without expenses, and says why", async () => {
    await open(s.page, "/retirement/progress");
    const target = s.page.locator(".card", { hasText: "Target corpus" });
    assert.equal((await target.locator(".card-value").textContent()).trim(), "n/a");
    const hint = s.page.getByTestId("no-expense");
    await hint.getByText("10 Jun 2023", { exact: false }).waitFor();
    assert.ok(!(await s.page.locator("main").textContent()).includes("₹0 a year"));
    await look("/retirement/progress");
  });

  test("Schedule AL marks the sections without accounts, on the page and in the copy", async () => {
    await s.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
    await open(s.page, "/tax/schedule_al");
    const liability = await cells(rowsOf(s.page).filter({ hasText: "C (1)" }));
    assert.deepEqual(liability, ["C (1)", "Liabilities", "not mapped"]);
    const bank = await cells(rowsOf(s.page).filter({ hasText: "B (1) (iv) (a)" }));
    assert.notEqual(bank[2], "not mapped");
    assert.ok((await s.page.getByTestId("not-mapped").textContent()).includes("schedule_al"));
    await s.page.getByRole("button", { name: "Copy for the return" }).click();
    await s.page.getByText("Copied.").waitFor();
    const copied = await s.page.evaluate(() => navigator.clipboard.readText());
    assert.ok(copied.includes("C (1)\tLiabilities\tnot mapped"), copied);
    assert.ok(!/\tLiabilities\t0$/m.test(copied), copied);
    await look("/tax/schedule_al");
  });

  test("no console error and no failed request", () => {
    assert.deepEqual(s.problems, []);
  });
});

// A session on a workspace of its own, synced with `update -j` only, whose
// routes may answer 500.
function failingSession(name, journal, config) {
  const make = () => {
    const w = makeCustomWorkspace(journal, config);
    runUpdate(movra, w);
    return w;
  };
  return session(name, make, { allowStatus: [500] });
}

// The route's 500 and its error, which the page shows as its alert.
async function pageShowsRouteError(s, prefix, path, route) {
  const res = await fetch(`${origin}${route}`);
  assert.equal(res.status, 500);
  const { error } = await res.json();
  await open(s.page, path);
  assert.equal((await s.page.getByRole("alert").textContent()).trim(), error);
  await screenshots(s.page, prefix, path);
  return error;
}

describe("a route that answers 500", () => {
  // A holding period on the default currency, which is never priced, makes the harvest route fail.
  const s = failingSession(
    "failing",
    "2023/04/01 Salary\n    Assets:Checking    1000 INR\n    Income:Salary:Acme\n",
    "commodities:\n  - name: INR\n    harvest: 30\n",
  );

  test("the page shows the route's error and the menu still works", async () => {
    const error = await pageShowsRouteError(s, "failing", "/tax/harvest", "/api/harvest");
    assert.match(error, /^Price not found/);
    await s.page.locator("nav").getByRole("link", { name: "Overview", exact: true }).click();
    await s.page.locator("main h1", { hasText: "Overview" }).waitFor();
    await pageDrawn(s.page);
    assert.equal(await s.page.locator("main .error").count(), 0);
    assert.equal(s.problems.length, 0, s.problems.join("\n"));
  });
});

describe("capital gains without the cost inflation index", () => {
  // A debt fund held over three years needs the index, which `update -j` does not fetch.
  const s = failingSession(
    "no-index",
    "2015/05/01 Buy\n    Assets:Debt:ABSL    100 ABSL_CB @ 10 INR\n    Assets:Checking\n\n" +
      "2019/06/01 Sell\n    Assets:Debt:ABSL    -100 ABSL_CB @ 14 INR\n    Assets:Checking\n",
    "commodities:\n  - {name: ABSL_CB, type: mutualfund, code: 119533, tax_category: debt}\n",
  );

  test("the page says that the index is missing and what fetches it", async () => {
    const error = await pageShowsRouteError(s, "no-index", "/tax/capital_gains", "/api/capital_gains");
    assert.match(error, /cost inflation index is missing/);
    assert.match(error, /`movra update`/);
    assert.equal(s.problems.length, 0, s.problems.join("\n"));
  });
});

after(async () => {
  await browser?.close();
  console.log(`screenshots: ${shots}`);
});
