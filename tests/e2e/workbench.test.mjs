// Browser tests of the workbench: node workbench.test.mjs <movra binary>
// The query box of the listings against the journal's postings, the account
// pages reached from report pages, the add form driven by the keyboard alone
// (saved and refused), the shortcuts, the time range carried between pages,
// and axe-core over the new pages. MOVRA_E2E_KEEP=1 keeps the workspace;
// MOVRA_E2E_SCREENSHOTS=<dir> puts the screenshots (1280 and 390 px, light
// and dark) there.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { BrowserSuite, getJSON, makeWorkspace, origin, runUpdate, sourceDir, startServer } from "./harness.mjs";

const suite = new BrowserSuite("workbench.test.mjs");
const step = suite.step.bind(suite);

const wide = { width: 1280, height: 800 };
const narrow = { width: 390, height: 844 };
const axeSource = readFileSync(join(sourceDir, "web", "node_modules", "axe-core", "axe.min.js"), "utf8");

let workspace;
let page;
let postings;

const journalPath = () => join(workspace.dir, "personal.ledger");
const backups = () => readdirSync(workspace.dir).filter((f) => f.startsWith("personal.ledger.backup."));
const near = (a, b) => Math.abs(a - b) < 0.005;
const day = (p) => p.date.slice(0, 10);
// A day as the pages show it: 05 Jan 2027.
const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const shownDay = (p) => `${p.date.slice(8, 10)} ${months[Number(p.date.slice(5, 7)) - 1]} ${p.date.slice(0, 4)}`;

async function open(path, on = page) {
  await on.goto(`${origin}${path}`);
  await on.locator("main h1").waitFor();
}

const countShown = async (on = page) => Number(await on.locator("main [data-count]").first().getAttribute("data-count"));
const waitCount = (n, on = page) => on.locator(`main [data-count="${n}"]`).first().waitFor();

// The serious and critical violations axe-core finds on the page as it is now.
async function axeViolations(on = page) {
  if (!(await on.evaluate(() => "axe" in window))) await on.addScriptTag({ content: axeSource });
  const result = await on.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ["violations"] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(" ")).slice(0, 5) }));
  });
  return result.filter((v) => v.impact === "serious" || v.impact === "critical");
}

// Screenshots at 1280 and 390 px, light and dark.
async function shots(path, name, ready) {
  for (const [viewport, width] of [
    [wide, 1280],
    [narrow, 390],
  ]) {
    const p = await suite.newPage(viewport, { expected: [400, 404] });
    for (const scheme of ["light", "dark"]) {
      await p.emulateMedia({ colorScheme: scheme });
      await open(path, p);
      await ready(p);
      await p.waitForTimeout(150);
      await suite.shot(p, `${name}-${width}-${scheme}`);
      assert.deepEqual(await axeViolations(p), [], `${name} at ${width} px, ${scheme}`);
    }
    await p.close();
  }
}

after(() => suite.shutdown());

describe("the workbench in the browser", () => {
  before(async () => {
    workspace = await suite.serve();
    page = await suite.newPage(wide, { expected: [400, 404] });
    ({ postings } = await getJSON("/api/ledger"));
    assert.ok(postings.length > 100);
  });

  step("a query with account, date and amount terms keeps the journal's postings; a bad term is named", async () => {
    await open("/ledger/posting");
    await waitCount(postings.length);
    const cases = [
      ["expenses date:2023 amt:>1000", (p) => /expenses/i.test(p.account) && day(p).startsWith("2023") && p.amount > 1000],
      ["not:acct:checking date:2022-04", (p) => !/checking/i.test(p.account) && day(p).startsWith("2022-04")],
      ['payee:"home loan" amt:<=-10000', (p) => /home loan/i.test(p.payee) && p.amount <= -10000],
      ["date:fy2022-23 income", (p) => /income/i.test(p.account) && day(p) >= "2022-04-01" && day(p) <= "2023-03-31"],
      ["rent food", (p) => /rent|food/i.test(p.account)],
    ];
    const box = page.getByLabel("Query", { exact: true });
    for (const [query, keep] of cases) {
      const kept = postings.filter(keep);
      assert.ok(kept.length > 0, `${query} keeps nothing in the journal`);
      await box.fill(query);
      await box.press("Enter");
      await waitCount(kept.length);
      const total = Number(await page.locator("main [data-total]").first().getAttribute("data-total"));
      assert.ok(near(total, kept.reduce((s, p) => s + p.amount, 0)), `${query}: total ${total}`);
      assert.equal(new URL(page.url()).searchParams.get("q"), query);
    }
    // The newest kept posting heads the table.
    const first = await page.locator("main [role=table] .body [role=row]").first().locator("[role=cell]").allTextContents();
    const last = postings.filter(cases.at(-1)[1])[0];
    assert.deepEqual(first.slice(0, 3).map((t) => t.trim()), [shownDay(last), last.payee, last.account]);

    // A term the server cannot read: named under the box, the rows stay.
    const before = await countShown();
    await box.fill("food date:2023-13");
    await box.press("Enter");
    const problem = page.locator(".query-problem");
    await problem.waitFor();
    assert.match(await problem.textContent(), /date:2023-13/);
    assert.equal(await countShown(), before);
    await box.fill("food");
    await box.press("Enter");
    await problem.waitFor({ state: "detached" });

    // The query and the range live in the address: reload, another page and back.
    await page.getByRole("button", { name: "1Y", exact: true }).click();
    await box.fill("expenses");
    await box.press("Enter");
    const yearAgo = new Date(Date.now() - 366 * 86400_000).toISOString().slice(0, 10);
    await page.waitForFunction(() => new URL(location.href).searchParams.get("range") === "1Y");
    await page.reload();
    await page.locator("main [data-count]").first().waitFor();
    assert.equal(await box.inputValue(), "expenses");
    assert.equal(await countShown(), postings.filter((p) => /expenses/i.test(p.account) && day(p) >= yearAgo).length);
    await page.getByRole("button", { name: "All", exact: true }).click();
    await waitCount(postings.filter((p) => /expenses/i.test(p.account)).length);
    await page.locator("nav").getByRole("link", { name: "Transactions", exact: true }).click();
    await page.locator("main h1", { hasText: "Transactions" }).waitFor();
    await page.goBack();
    await page.locator("main [data-count]").first().waitFor();
    assert.equal(await box.inputValue(), "expenses");
  });

  step("the transactions listing keeps whole transactions and downloads what it keeps", async () => {
    const { transactions } = await getJSON("/api/transaction");
    const kept = transactions.filter((t) => t.postings.some((p) => /^Expenses:Rent$/.test(p.account)));
    await open(`/ledger/transaction?q=${encodeURIComponent("acct:^expenses:rent$")}`);
    await waitCount(kept.length);
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByText("Download CSV").click()]);
    const csv = readFileSync(await download.path(), "utf8").replace(/^\ufeff/, "").trimEnd().split("\r\n");
    assert.equal(csv[0], "Date,Payee,Account,Quantity,Commodity,Amount");
    assert.equal(csv.length - 1, kept.reduce((n, t) => n + t.postings.length, 0));
  });

  step("an account name on a report page opens its page; the register's last balance is the account's", async () => {
    await open("/assets/balance");
    await page.locator("main tr[data-account='Assets:Checking'] a").click();
    await page.waitForURL(/\/account\/Assets:Checking$/);
    await page.locator("main [data-count]").first().waitFor();
    const own = postings.filter((p) => p.account === "Assets:Checking");
    assert.equal(await countShown(), own.length);
    const newest = page.locator("main [role=table] .body [role=row]").first().locator("[role=cell]").last();
    const balance = own.reduce((s, p) => s + p.amount, 0);
    assert.equal((await newest.textContent()).trim(), balance.toLocaleString("en-IN", { minimumFractionDigits: 2, maximumFractionDigits: 2 }));
    assert.equal(await page.locator("main h1").textContent(), "Assets:Checking");
    await page.locator("main .chart[data-drawn=true]").waitFor();
    assert.deepEqual(await axeViolations(), []);

    // A parent account: its sub-accounts as a tree, the register over all of them.
    await open("/account/Expenses");
    await page.locator("main [data-count]").first().waitFor();
    assert.equal(await countShown(), postings.filter((p) => p.account.startsWith("Expenses:")).length);
    assert.ok((await page.locator("main table.tree tr[data-account='Expenses:Rent'] a").count()) === 1);

    // Links in a chart's legend and a listing lead to the same pages.
    await open("/income");
    await page.locator("main .legend a").first().click();
    await page.waitForURL(/\/account\/Income:/);
    await open("/account/Assets:Nowhere");
    await page.locator("[data-missing]").waitFor();
    assert.match(await page.locator("[data-missing]").textContent(), /does not exist/);
    // Its link to the listing takes the name's last part literally, signs and all.
    await open(`/account/${encodeURIComponent("Assets:Cash (old")}`);
    await page.locator("[data-missing] a").click();
    await waitCount(0);
    assert.equal(await page.locator("main input[type=search]").first().inputValue(), '"Cash \\(old"');
    assert.equal(await page.locator(".query-problem").count(), 0);
  });

  step("the register scrolled by the keyboard loads its further windows as the register alone", async () => {
    const own = postings.filter((p) => p.account === "Assets:Checking");
    assert.ok(own.length > 200, `Assets:Checking has ${own.length} postings, one window`);
    const asked = [];
    const note = (request) => {
      const url = new URL(request.url());
      if (url.pathname === "/api/account") asked.push({ part: url.searchParams.get("part"), offset: Number(url.searchParams.get("offset")) });
    };
    page.on("request", note);
    try {
      await open("/account/Assets:Checking");
      await waitCount(own.length);
      const table = page.getByRole("table", { name: "Register of Assets:Checking" });
      await table.focus();
      await page.keyboard.press("End");
      // The oldest posting, from the second window, at the foot of the register.
      const oldest = own.reduce((a, p) => (p.date < a.date ? p : a));
      const foot = `main [role=table][aria-label="Register of Assets:Checking"] [data-line="${own.length - 1}"] [role=cell]`;
      await page.waitForFunction(([cell, text]) => document.querySelector(cell)?.textContent.trim() === text, [foot, shownDay(oldest)]);
      await page.keyboard.press("Home");
      await table.locator('[data-line="0"]').waitFor();
    } finally {
      page.off("request", note);
    }
    const whole = asked.filter((a) => a.part === null);
    assert.ok(whole.length >= 1 && whole.every((a) => a.offset === 0), JSON.stringify(asked));
    assert.deepEqual(asked.filter((a) => a.part !== null), [{ part: "register", offset: 200 }]);
  });

  step("an entry typed with the keyboard alone lands in the file, with a backup, and shows on the open page", async () => {
    const before = readFileSync(journalPath(), "utf8");
    await open("/ledger/transaction");
    await page.locator("main [data-count]").first().waitFor();
    const count = await countShown();
    await page.locator("body").press("n");
    const dialog = page.getByRole("dialog", { name: "Add a transaction" });
    await dialog.waitFor();
    // The payee has the focus; today is the date.
    await page.keyboard.type("Keyboard payee");
    await page.keyboard.press("Tab");
    await page.keyboard.type("Expenses:Food");
    await page.keyboard.press("Tab");
    await page.keyboard.type("123.4");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Expenses:Rent");
    await page.keyboard.press("Tab");
    await page.keyboard.type("20");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Assets:Checking");
    await page.locator('[data-balanced="true"]').waitFor();
    assert.match(await dialog.getByRole("status").textContent(), /takes -143\.40 INR/);
    const entry = await dialog.locator("pre[data-entry]").textContent();
    await suite.shot(page, "add-form-1280");
    assert.deepEqual(await axeViolations(), []);
    await page.keyboard.press("Control+Enter");
    await dialog.waitFor({ state: "detached" });
    await page.getByText("The transaction was added to personal.ledger.").waitFor();
    const after = readFileSync(journalPath(), "utf8");
    assert.equal(after, `${before.replace(/\n*$/, "\n")}\n${entry}`);
    const today = new Date(Date.now() - new Date().getTimezoneOffset() * 60_000).toISOString().slice(0, 10);
    assert.match(entry, new RegExp(`^${today.replaceAll("-", "/")} Keyboard payee\n {4}Expenses:Food +123\\.40 INR\n`));
    // Amounts end where the journal's amounts end.
    assert.equal(entry.split("\n")[1].length, before.split("\n").find((l) => /^ {4}Assets:Checking +[\d.]+ INR$/.test(l)).length);
    assert.equal(backups().length, 1);
    assert.equal(readFileSync(join(workspace.dir, backups()[0]), "utf8"), before);
    await waitCount(count + 1);
    const first = await page.locator("main [role=table] .body [role=row]").first().locator("[role=cell]").allTextContents();
    assert.equal(first[1].trim(), "Keyboard payee");
  });

  step("a refused entry shows the program's message and changes nothing on disk", async () => {
    const before = readFileSync(journalPath(), "utf8");
    const kept = backups();
    await page.locator("body").press("n");
    const dialog = page.getByRole("dialog", { name: "Add a transaction" });
    await dialog.waitFor();
    await page.keyboard.type("Unbalanced payee");
    await page.keyboard.press("Tab");
    await page.keyboard.type("Expenses:Food");
    await page.keyboard.press("Tab");
    await page.keyboard.type("10");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Assets:Checking");
    await page.keyboard.press("Tab");
    await page.keyboard.type("-5");
    assert.match(await dialog.getByRole("status").textContent(), /Off by 5\.00 INR/);
    await page.keyboard.press("Control+Enter");
    const refusal = dialog.locator(".refusal");
    await refusal.waitFor();
    assert.match(await refusal.textContent(), /balance/i);
    await suite.shot(page, "add-form-refused-1280");
    assert.equal(readFileSync(journalPath(), "utf8"), before);
    assert.deepEqual(backups(), kept);
    // Tab stays in the dialog; Escape closes it and keeps what was typed.
    for (let i = 0; i < 14; i++) {
      await page.keyboard.press("Tab");
      assert.ok(await page.evaluate(() => !!document.activeElement.closest("dialog[open]")), `Tab ${i} left the dialog`);
    }
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
    await page.locator("body").press("n");
    assert.equal(await dialog.getByLabel("Payee").inputValue(), "Unbalanced payee");
    await page.keyboard.press("Escape");
  });

  step("a payee used before offers its last transaction's postings", async () => {
    const { transactions } = await getJSON("/api/transaction");
    const rent = transactions.find((t) => t.payee === "Rent");
    await open("/account/Expenses:Rent");
    await page.locator("main [data-count]").first().waitFor();
    await page.locator("body").press("n");
    const dialog = page.getByRole("dialog", { name: "Add a transaction" });
    await dialog.waitFor();
    // What the last step left in the form goes.
    await dialog.getByRole("button", { name: "Start over" }).click();
    assert.equal(await dialog.getByLabel("Account 1").inputValue(), "Expenses:Rent");
    await page.keyboard.type("Rent");
    await page.keyboard.press("Tab");
    // The account page's own account was the first posting; the payee's entry replaces it.
    await dialog.locator(`[data-posting="${rent.postings.length - 1}"]`).waitFor();
    const accounts = await dialog.locator("[data-posting] .account input").evaluateAll((list) => list.map((i) => i.value));
    assert.deepEqual(accounts, rent.postings.map((p) => p.account));
    assert.equal(await dialog.getByLabel("Amount 1").inputValue(), String(rent.postings[0].quantity));
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });

  step("? lists the shortcuts, / goes to the query box, g and a letter go to a page with the range", async () => {
    await open("/?range=5Y");
    await page.locator("body").press("?");
    const keys = page.getByRole("dialog", { name: "Keyboard shortcuts" });
    await keys.waitFor();
    assert.match(await keys.textContent(), /g t.*Transactions/s);
    assert.deepEqual(await axeViolations(), []);
    await page.keyboard.press("Escape");
    await keys.waitFor({ state: "detached" });

    // The range chosen on one page is the range of the next.
    assert.equal(new URL(await page.locator("nav").getByRole("link", { name: "Gain", exact: true }).getAttribute("href"), origin).search, "?range=5Y");
    await page.locator("body").press("g");
    await page.locator("body").press("g");
    await page.waitForURL(/\/assets\/gain\?range=5Y$/);
    await page.locator("main .range button[aria-pressed=true]", { hasText: "5Y" }).waitFor();

    await page.locator("body").press("g");
    await page.locator("body").press("p");
    await page.waitForURL(/\/ledger\/posting\?range=5Y$/);
    await page.locator("main [data-count]").first().waitFor();
    await page.locator("body").press("/");
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Query");

    // Custom days go in the address too.
    await page.getByRole("button", { name: "Dates…" }).click();
    await page.getByLabel("From").fill("2023-01-01");
    await page.getByLabel("to", { exact: true }).fill("2023-01-31");
    await page.waitForFunction(() => new URL(location.href).searchParams.get("to") === "2023-01-31");
    await waitCount(postings.filter((p) => day(p) >= "2023-01-01" && day(p) <= "2023-01-31").length);
  });

  step("the skip link, the rows by keyboard, and the phone menu on Escape", async () => {
    await open("/ledger/posting");
    await page.locator("main [data-count]").first().waitFor();
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Skip to the content");
    await page.keyboard.press("Enter");
    assert.equal(await page.evaluate(() => document.activeElement.id), "main");
    const table = page.locator("main [role=table]");
    await table.focus();
    await page.keyboard.press("End");
    await page.locator(`main .slot.active[data-line="${(await countShown()) - 1}"]`).waitFor();
    assert.ok((await table.evaluate((t) => t.scrollTop)) > 1000);
    await page.keyboard.press("Home");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("PageDown");
    const line = Number(await page.locator("main .slot.active").getAttribute("data-line"));
    assert.ok(line > 5, `line ${line}`);
    await page.keyboard.press("Enter");
    await page.waitForURL(/\/account\//);

    const phone = await suite.newPage(narrow);
    await open("/", phone);
    const button = phone.getByRole("button", { name: "☰ Menu" });
    await button.click();
    await phone.locator("nav.open").waitFor();
    assert.ok(await phone.evaluate(() => !!document.activeElement.closest("nav")));
    for (let i = 0; i < 40; i++) await phone.keyboard.press("Tab");
    assert.ok(await phone.evaluate(() => !!document.activeElement.closest("nav, .topbar")));
    await phone.keyboard.press("Escape");
    await phone.locator("nav.open").waitFor({ state: "detached" });
    assert.ok(await phone.evaluate(() => document.activeElement.classList.contains("menu-button")), "the focus is back on the menu button");
    await phone.close();
  });

  step("the help page explains the query language and is linked from the menu", async () => {
    await open("/");
    await page.locator("nav").getByRole("link", { name: "Help", exact: true }).click();
    await page.locator("#query").waitFor();
    assert.match(await page.locator("#query").textContent(), /date:fy2023-24/);
    assert.match(await page.locator("#settings").textContent(), /allocation_targets/);
    assert.deepEqual(await axeViolations(), []);
    for (const path of ["/ledger/posting", "/ledger/transaction?q=food", "/ledger/price", "/account/Assets:Equity:NIFTY"]) {
      await open(path);
      await page.locator("main [data-count]").first().waitFor();
      assert.deepEqual(await axeViolations(), [], path);
    }
    await open("/account/Assets:Nowhere");
    await page.locator("[data-missing]").waitFor();
    assert.deepEqual(await axeViolations(), []);
  });

  step("the new pages at 1280 and 390 px, light and dark", async () => {
    const counted = (p) => p.locator("main [data-count]").first().waitFor();
    await shots("/account/Assets:Checking", "account-checking", async (p) => {
      await counted(p);
      await p.locator("main .chart[data-drawn=true]").waitFor();
    });
    await shots("/account/Assets:Equity", "account-equity", counted);
    await shots("/account/Liabilities:Homeloan", "account-loan", counted);
    await shots("/ledger/transaction?q=food", "transactions-query", counted);
    await shots("/ledger/posting?q=date%3A2023-13", "postings-bad-term", (p) => p.locator(".query-problem").waitFor());
    await shots("/help", "help", (p) => p.locator("#query").waitFor());
    await shots("/account/Assets:Nowhere", "account-missing", (p) => p.locator("[data-missing]").waitFor());
  });

  step("no console error and no failed request", async () => {
    assert.deepEqual(suite.problems, []);
  });
});

describe("the add form with hledger", () => {
  before(async () => {
    await Promise.all(suite.pages.splice(0).map((p) => p.close()));
    await suite.server?.stopAndWait();
    workspace = makeWorkspace();
    suite.workspaces.push(workspace);
    const config = readFileSync(workspace.configPath, "utf8").replace(/^ledger_cli:.*$/m, "ledger_cli: hledger");
    writeFileSync(workspace.configPath, config);
    runUpdate(suite.movra, workspace);
    suite.server = await startServer(suite.movra, workspace);
    page = await suite.newPage(wide, { expected: [400, 404] });
  });

  step("an entry is checked by hledger: refused with its message, then saved", async () => {
    const before = readFileSync(journalPath(), "utf8");
    await open("/ledger/posting");
    await page.locator("main [data-count]").first().waitFor();
    const count = await countShown();
    await page.locator("body").press("n");
    const dialog = page.getByRole("dialog", { name: "Add a transaction" });
    await dialog.waitFor();
    await page.keyboard.type("Hledger payee");
    await page.keyboard.press("Tab");
    await page.keyboard.type("Expenses:Food");
    await page.keyboard.press("Tab");
    await page.keyboard.type("10");
    await page.keyboard.press("Enter");
    await page.keyboard.type("Assets:Checking");
    await page.keyboard.press("Tab");
    await page.keyboard.type("-4");
    await page.keyboard.press("Control+Enter");
    await dialog.locator(".refusal").waitFor();
    assert.match(await dialog.locator(".refusal").textContent(), /balanc/i);
    assert.equal(readFileSync(journalPath(), "utf8"), before);
    assert.deepEqual(backups(), []);
    // Emptied, the amount balances the entry.
    await page.keyboard.press("Control+a");
    await page.keyboard.press("Delete");
    await page.keyboard.press("Control+Enter");
    await dialog.waitFor({ state: "detached" });
    assert.equal(backups().length, 1);
    assert.match(readFileSync(journalPath(), "utf8"), /Hledger payee\n {4}Expenses:Food +10\.00 INR\n {4}Assets:Checking\n$/);
    await waitCount(count + 2);
  });

  step("no console error and no failed request with hledger", async () => {
    assert.deepEqual(suite.problems, []);
  });
});
