// Browser tests of the returns sections: node --test returns.test.mjs <movra binary>
// The demo workspace with prices from tools/marketsim and a `benchmark`
// added to its configuration, then the sample journal without one. The
// figures on the page are compared with the routes' answers, formatted here
// independently of the front end.
import assert from "node:assert/strict";
import { appendFileSync } from "node:fs";
import { after, before, describe } from "node:test";
import {
  axeViolations,
  BrowserSuite,
  getJSON,
  makeCustomWorkspace,
  makeDemoWorkspace,
  origin,
  pageDrawn,
  runUpdate,
  startMarketsim,
  startServer,
} from "./harness.mjs";

const suite = new BrowserSuite("returns.test.mjs");
const step = suite.step.bind(suite);

const grouping = new Intl.NumberFormat("en-IN", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const percent = (v) => {
  const rounded = Math.round(v * 100) / 100 || 0;
  return `${rounded > 0 ? "+" : ""}${grouping.format(rounded)}%`;
};

// A financial year's rate as its row shows it: a year shorter than a year
// gives its return over the period, marked "abs.".
const yearRate = (y) => (y.annualised ? percent(y.xirr) : `${percent(y.period_return)} abs.`);

async function open(page, path) {
  await page.goto(`${origin}${path}`);
  await page.waitForSelector("section.returns");
  await pageDrawn(page);
}

describe("with a benchmark", () => {
  let sim, page;
  before(async () => {
    sim = await startMarketsim(suite.movra);
    const workspace = makeDemoWorkspace(suite.movra, sim.env);
    suite.workspaces.push({ ...workspace, screenshots: workspace.dir });
    appendFileSync(workspace.configPath, "benchmark: {name: NIFTY50, type: mutualfund, code: 120716}\n");
    runUpdate(suite.movra, workspace, ["update", "-c"]);
    suite.server = await startServer(suite.movra, workspace);
    page = await suite.newPage();
  });
  after(async () => {
    await page?.close();
    await suite.server?.stopAndWait();
    suite.server = null;
    sim?.stop();
  });

  step("the overview shows its XIRR, the real one and the benchmark's beside it", async () => {
    await open(page, "/");
    const r = await getJSON("/api/returns/overview");
    assert.equal(r.benchmark.name, "NIFTY50");
    assert.ok(r.benchmark_xirr !== null && r.real_xirr !== null);
    const text = await page.locator("section.returns").textContent();
    for (const v of [r.xirr, r.real_xirr, r.benchmark_xirr, r.benchmark_real_xirr])
      assert.ok(text.includes(percent(v)), `${percent(v)} in ${text}`);
    assert.ok(text.includes(`${percent(r.difference).replace("%", "")} pp`), text);
    assert.equal(await page.locator("section.returns .chart").count(), 1);
    await page.locator("section.returns").scrollIntoViewIfNeeded();
    await suite.shot(page, "returns-overview");
    assert.deepEqual(await axeViolations(page), []);
  });

  step("a gain group shows rolling XIRR and a row per financial year", async () => {
    await open(page, "/assets/gain?account=Assets%3AEquity%3ANIFTY");
    const { group } = await getJSON("/api/returns/group?account=Assets%3AEquity%3ANIFTY");
    const section = page.locator("section.returns");
    assert.equal(await section.locator(".chart").count(), 2);
    const years = section.locator("table tbody tr");
    assert.equal(await years.count(), group.financial_years.length);
    const last = group.financial_years.at(-1);
    const cells = (await years.last().locator("td").allTextContents()).map((t) => t.trim());
    assert.equal(cells[0], last.annualised ? last.financial_year : `${last.financial_year} (${last.days} days)`);
    assert.ok(cells.includes(yearRate(last)), cells.join(" | "));
    // The real figures name their index and the years that took the last one.
    const { cost_inflation_index: index } = await getJSON("/api/returns/overview");
    const note = (await section.locator("p.note").first().textContent()).replace(/\s+/g, " ");
    assert.ok(note.includes("cost inflation index") && note.includes(index.last_published), note);
    for (const year of index.carried) assert.ok(note.includes(year), note);
    if (group.benchmark_exhausted_date) assert.ok(note.includes("exhausted"), note);
    assert.deepEqual(await axeViolations(page), []);
    // The same fund as its own benchmark: no gap.
    assert.ok((await section.textContent()).includes("0.00 pp"));
    const { accounts } = await getJSON("/api/returns/gain");
    const rows = page.locator("main table").last().locator("tbody tr");
    assert.equal(await rows.count(), accounts.length);
    assert.deepEqual(suite.problems, []);
  });

  step("choosing another group shows that group's returns", async () => {
    await open(page, "/assets/gain?account=Assets%3AEquity%3ANIFTY");
    const name = "Assets:Debt:ABCBF";
    await page.locator("main select").first().selectOption(name);
    const { group } = await getJSON(`/api/returns/group?account=${encodeURIComponent(name)}`);
    const last = group.financial_years.at(-1);
    const years = page.locator("section.returns table tbody tr");
    // The group's answer arrives after the choice: wait for its yearly table.
    await page.waitForFunction(
      ([n, text]) => {
        const rows = document.querySelectorAll("section.returns table tbody tr");
        return rows.length === n && rows[n - 1].textContent.includes(text);
      },
      [group.financial_years.length, yearRate(last)],
      { timeout: 10_000 },
    );
    const cells = (await years.last().locator("td").allTextContents()).map((t) => t.trim());
    assert.ok(cells.includes(yearRate(last)), cells.join(" | "));
    assert.equal(await page.locator("section.returns").getAttribute("aria-label"), `Returns of ${name}`);
    assert.deepEqual(suite.problems, []);
  });
});

describe("a fund sold at ten times its cost, against a benchmark", () => {
  let sim, page;
  before(async () => {
    sim = await startMarketsim(suite.movra);
    const workspace = makeCustomWorkspace(
      "2020/01/01 Buy\n    Assets:Equity:X    10 XF @ 100 INR\n    Assets:Checking\n\n" +
        "2021/01/01 Sell\n    Assets:Equity:X    -10 XF @ 1000 INR\n    Assets:Checking\n",
      "benchmark: {name: NIFTY50, type: mutualfund, code: 120716}\n",
      sim.env,
    );
    suite.workspaces.push({ ...workspace, screenshots: workspace.dir });
    runUpdate(suite.movra, workspace, ["update", "-j"]);
    runUpdate(suite.movra, workspace, ["update", "-c"]);
    await Promise.all(suite.pages.splice(0).map((p) => p.close()));
    await suite.server?.stopAndWait();
    suite.server = await startServer(suite.movra, workspace);
    page = await suite.newPage();
  });
  after(async () => {
    await page?.close();
    await suite.server?.stopAndWait();
    suite.server = null;
    sim?.stop();
  });

  step("the benchmark runs out at the sale and says so, and is sold on the group's last day", async () => {
    const { group } = await getJSON("/api/returns/group?account=Assets%3AEquity%3AX");
    // The sale of 10,000 takes every benchmark unit the 1,000 bought.
    assert.equal(group.benchmark_exhausted_date, "2021-01-01T00:00:00Z");
    assert.ok(group.benchmark_xirr !== null && group.difference !== null);
    assert.ok(group.timeline.every((p) => p.benchmark_value >= 0));
    await open(page, "/assets/gain?account=Assets%3AEquity%3AX");
    const note = (await page.locator("section.returns p.note").first().textContent()).replace(/\s+/g, " ");
    assert.ok(note.includes("On 01 Jan 2021 more money was taken out than the same flows held in NIFTY50"), note);
    assert.ok(note.includes("the benchmark was exhausted"), note);
    const text = await page.locator("section.returns").textContent();
    assert.ok(text.includes(percent(group.benchmark_xirr)), text);
    await page.locator("section.returns").scrollIntoViewIfNeeded();
    await suite.shot(page, "returns-exhausted");
    assert.deepEqual(await axeViolations(page), []);
    assert.deepEqual(suite.problems, []);
  });
});

describe("without a benchmark", () => {
  let page;
  before(async () => {
    await suite.serve();
    page = await suite.newPage({ width: 390, height: 800 });
  });
  after(() => suite.shutdown());

  step("the figures are the XIRR and the real XIRR, and no benchmark series", async () => {
    await open(page, "/");
    const r = await getJSON("/api/returns/overview");
    assert.equal(r.benchmark, null);
    assert.equal(await page.locator("section.returns .card").count(), 1);
    assert.equal(await page.locator("section.returns .chart").count(), 0);
    assert.ok((await page.locator("section.returns").textContent()).includes("Set benchmark in movra.yaml"));
    await page.locator("section.returns").scrollIntoViewIfNeeded();
    await suite.shot(page, "returns-overview-plain-390");
    assert.deepEqual(suite.problems, []);
  });
});
