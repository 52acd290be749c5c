// Browser tests of the two capital-gains pages: node --test tax.test.mjs <movra binary>
// The demo workspace (prices from tools/marketsim) under `tax_rules: statute`,
// then the sample workspace under the flat rules: each page says which rules
// are in force, the statute's figures are those of the routes, and the pages
// are looked at (screenshots at 1280 and 390 px, light and dark), worked with
// the keyboard and checked with axe-core.
import assert from "node:assert/strict";
import { appendFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import {
  BrowserSuite,
  getJSON,
  makeDemoWorkspace,
  origin,
  pageDrawn,
  sourceDir,
  startMarketsim,
  startServer,
} from "./harness.mjs";

const suite = new BrowserSuite("tax.test.mjs");
const step = suite.step.bind(suite);

const whole = new Intl.NumberFormat("en-IN", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const money = (v) => `${v < 0 ? "-" : ""}₹${whole.format(Math.abs(v))}`;

async function open(page, path) {
  await page.goto(`${origin}${path}`);
  await page.waitForSelector("section.rules");
  await pageDrawn(page);
}

// Serious and critical findings of axe-core on the page as it is now.
async function axe(page) {
  await page.addScriptTag({ path: join(sourceDir, "web", "node_modules", "axe-core", "axe.min.js") });
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ["violations"] });
    return result.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
  });
  return found;
}

// Both widths, both themes.
async function lookAt(page, path, name) {
  for (const scheme of ["light", "dark"]) {
    for (const [width, height] of [
      [1280, 900],
      [390, 844],
    ]) {
      await page.emulateMedia({ colorScheme: scheme });
      await page.setViewportSize({ width, height });
      await open(page, path);
      const wide = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(wide <= width, `${path} is ${wide} px wide at ${width} px`);
      assert.deepEqual(await axe(page), [], `${path} at ${width} px, ${scheme}`);
      await suite.shot(page, `${name}-${width}-${scheme}`);
    }
  }
  await page.emulateMedia({ colorScheme: "light" });
  await page.setViewportSize({ width: 1280, height: 900 });
}

describe("under the statute", () => {
  let sim, page;
  before(async () => {
    sim = await startMarketsim(suite.movra);
    const workspace = makeDemoWorkspace(suite.movra, sim.env);
    suite.workspaces.push({ ...workspace, screenshots: workspace.dir });
    appendFileSync(workspace.configPath, "tax_rules: statute\nslab_rate: 30\n");
    suite.server = await startServer(suite.movra, workspace);
    page = await suite.newPage({ width: 1280, height: 900 });
  });
  after(async () => {
    await page?.close();
    await suite.server?.stopAndWait();
    suite.server = null;
    sim?.stop();
  });

  step("the capital-gains page shows each year's tax under the rules in force", async () => {
    const { rules, years } = await getJSON("/api/capital_gains");
    assert.equal(rules.name, "statute");
    await open(page, "/tax/capital_gains");
    const banner = await page.locator("section.rules").textContent();
    assert.ok(banner.includes("Rules in force: the Income-tax Act as it stood on each sale's date"), banner);
    const table = page.locator("section.tax-years");
    const rows = table.locator(":scope > div table > tbody > tr:not(.detail)");
    assert.equal(await rows.count(), Object.keys(years).length);
    // The newest year first; its detail holds a row per rule and the exemption.
    const [fy, year] = Object.entries(years).sort(([a], [b]) => b.localeCompare(a))[0];
    assert.ok((await rows.first().textContent()).includes(fy));
    await rows.first().locator("button[aria-expanded]").click();
    const detail = table.locator("tr.detail");
    const text = await detail.textContent();
    assert.ok(text.includes(`Exemption used ${money(year.exemption_used)} of ${money(year.exemption_limit)}`), text);
    assert.equal(await detail.locator("tbody tr").count(), year.categories.length);
    for (const c of year.categories) assert.ok(text.includes(`(${c.rule})`), text);
    assert.deepEqual(suite.problems, []);
  });

  step("the rules and a sale's rule are reached with the keyboard", async () => {
    await open(page, "/tax/capital_gains");
    const summary = page.locator("section.rules summary");
    await summary.focus();
    await page.keyboard.press("Enter");
    assert.equal(await page.locator("section.rules details").getAttribute("open"), "");
    const rows = page.locator("section.rules details tbody tr:not(.rule-note)");
    assert.equal(await rows.count(), (await getJSON("/api/capital_gains")).rules.rows.length);
    assert.ok((await rows.first().textContent()).includes("Finance"));
    await suite.shot(page, "tax-rules-open-1280");
    assert.deepEqual(await axe(page), [], "the rules opened");
    await page.keyboard.press("Enter");
    // Open the newest year's first sale with the keyboard: its pairs name their rule.
    const opener = page.locator("main table button[aria-expanded]:not(section.tax-years *)").first();
    await opener.focus();
    await page.keyboard.press("Enter");
    const detail = page.locator("main table tr.detail:not(section.tax-years *)").first();
    await detail.waitFor();
    assert.match(await detail.textContent(), /\(equity-[a-z0-9.-]+\)/);
    assert.deepEqual(suite.problems, []);
  });

  step("the harvest page plans sales towards this year's unused exemption", async () => {
    const { plan, rules } = await getJSON("/api/harvest");
    assert.equal(rules.name, "statute");
    await open(page, "/tax/harvest");
    const section = page.locator("section[aria-labelledby=harvest-plan]");
    const text = await section.textContent();
    assert.ok(text.includes(`This year's exemption (${plan.fy})`), text);
    assert.ok(text.includes(`Long-term exemption ${money(plan.exemption_limit)}`), text);
    if (plan.sales.length) {
      assert.ok(plan.gain <= plan.room + 1e-6, `${plan.gain} within ${plan.room}`);
      assert.ok(text.includes(money(plan.gain)), text);
      // A long plan shows its first 100 sales until asked for all of them.
      const all = section.getByRole("button", { name: /^Show all/ });
      if (await all.count()) await all.first().click();
      assert.equal(await section.locator("table").first().locator("tbody tr").count(), plan.sales.length);
    }
    assert.ok(text.includes(`Turning long term within ${plan.soon_days} days`), text);
    assert.deepEqual(suite.problems, []);
  });

  step("both pages at 1280 and 390 px, light and dark, pass axe-core", async () => {
    await lookAt(page, "/tax/capital_gains", "tax-capital-gains-statute");
    await lookAt(page, "/tax/harvest", "tax-harvest-statute");
    assert.deepEqual(suite.problems, []);
  });
});

describe("under the flat rules", () => {
  let page;
  before(async () => {
    await suite.serve();
    page = await suite.newPage({ width: 1280, height: 900 });
  });
  after(() => suite.shutdown());

  step("both pages say the flat rates are in force and show no statute figures", async () => {
    assert.deepEqual(Object.keys(await getJSON("/api/capital_gains")), ["capital_gains"]);
    for (const path of ["/tax/capital_gains", "/tax/harvest"]) {
      await open(page, path);
      const banner = await page.locator("section.rules").textContent();
      assert.ok(banner.includes("Rules in force: flat rates"), `${path}: ${banner}`);
      assert.equal(await page.locator("section.tax-years, section[aria-labelledby=harvest-plan]").count(), 0);
    }
    await lookAt(page, "/tax/capital_gains", "tax-capital-gains-flat");
    await lookAt(page, "/tax/harvest", "tax-harvest-flat");
    assert.deepEqual(suite.problems, []);
  });
});
