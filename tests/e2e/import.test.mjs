// Browser tests of the import page: node import.test.mjs <movra binary>
// A month's statement is chosen, corrected in the preview and added to the
// workspace's journal; the same statement again adds nothing; a refused
// append writes nothing; files that are no statement say why.
// MOVRA_E2E_KEEP=1 keeps the workspace; MOVRA_E2E_SCREENSHOTS=<dir> puts the
// screenshots (both widths, light and dark) there.
import assert from "node:assert/strict";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { BrowserSuite, origin, sourceDir } from "./harness.mjs";

const suite = new BrowserSuite("import.test.mjs");
const step = suite.step.bind(suite);

const wide = { width: 1280, height: 900 };
const narrow = { width: 390, height: 844 };

let workspace;
let page;

const journalPath = () => join(workspace.dir, "personal.ledger");
const journal = () => readFileSync(journalPath(), "utf8");
const backups = () => readdirSync(workspace.dir).filter((f) => f.startsWith("personal.ledger.backup."));

const statement =
  "Date,Narration,Chq./Ref.No.,Withdrawal Amt.,Deposit Amt.,Closing Balance\n" +
  '01/04/24,BIG BAZAAR KORAMANGALA,000123,"1,250.00",0.00,"98,750.00"\n' +
  '03/04/24,SALARY APRIL ACME,000124,0.00,"1,25,400.00","2,24,150.00"\n' +
  '05/04/24,AMAZON PAY INDIA BOOKS,000125,499.00,0.00,"2,23,651.00"\n' +
  '07/04/24,AMAZON PAY INDIA TOYS,000126,799.00,0.00,"2,22,852.00"\n' +
  '2024-04-08,MISPRINTED DATE,000127,100.00,0.00,"2,22,752.00"\n' +
  '15/04/22,BIG BAZAAR,000128,"6,200.00",0.00,"2,16,552.00"\n' +
  ",STATEMENT SUMMARY,,,,\n";

const added =
  "2024/04/01 BIG BAZAAR KORAMANGALA\n    Expenses:Food    1250.00 INR\n    Assets:Checking\n\n" +
  "2024/04/03 SALARY APRIL ACME\n    Assets:Checking    125400.00 INR\n    Income:Salary:Acme\n\n" +
  "2024/04/05 AMAZON PAY INDIA BOOKS\n    Expenses:Shopping    499.00 INR\n    Assets:Checking\n\n" +
  "2024/04/07 AMAZON PAY INDIA TOYS\n    Expenses:Shopping    799.00 INR\n    Assets:Checking\n";

const output = async () => (await page.locator("pre.output").textContent()) ?? "";
async function outputIs(expected) {
  await page
    .waitForFunction((text) => document.querySelector("pre.output")?.textContent === text, expected, { timeout: 10_000 })
    .catch(() => {});
  assert.equal(await output(), expected);
}
const previewRow = (n) => page.locator("table.rows tbody tr", { has: page.locator("td.num", { hasText: new RegExp(`^${n}$`) }) });
const accountInput = (n) => page.getByLabel(`Account of row ${n}`, { exact: true });
const addBox = (n) => page.getByLabel(`Add row ${n}`, { exact: true });

async function choose(file) {
  await page.locator('input[type="file"]').setInputFiles(file);
}

// Waits until the worker has rendered every row.
async function rendered() {
  await page.waitForFunction(() => !document.querySelector("progress") && document.querySelector("table.rows, .preview p.muted, .preview .error"), null, {
    timeout: 20_000,
  });
}

async function axe(target) {
  await target.addScriptTag({ path: join(sourceDir, "web", "node_modules", "axe-core", "axe.min.js") });
  const result = await target.evaluate(async () => {
    const r = await globalThis.axe.run(document, { resultTypes: ["violations"] });
    return r.violations
      .filter((v) => v.impact === "serious" || v.impact === "critical")
      .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ")).slice(0, 3).join(", ")})`);
  });
  assert.deepEqual(result, []);
}

async function replaceTemplate(text) {
  await page.locator(".template-host .cm-content").click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Delete");
  // Typed as it is: CodeMirror would indent the lines after each Enter.
  await page.evaluate((text) => {
    const content = document.querySelector(".template-host .cm-content");
    const view = content?.cmTile?.root?.view;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
  }, text);
}

after(() => suite.shutdown());

describe("the import page in the browser", () => {
  before(async () => {
    workspace = await suite.serve();
    writeFileSync(join(workspace.dir, "hdfc-2024-04.csv"), statement);
    page = await suite.newPage(wide);
  });

  step("a chosen statement is previewed beside its sheet; rows not written say why", async () => {
    await page.goto(`${origin}/ledger/import`);
    await page.locator(".template-host .cm-content").waitFor();
    await choose(join(workspace.dir, "hdfc-2024-04.csv"));
    await previewRow(2).waitFor();
    await rendered();
    assert.equal(await page.locator(".template select").inputValue(), "-1", "the HDFC template was not picked");
    assert.equal(await accountInput(2).inputValue(), "Expenses:Food");
    assert.equal(await accountInput(3).inputValue(), "Income:Salary:Acme");
    const cells = (await previewRow(2).locator("td").allTextContents()).map((t) => t.trim());
    assert.deepEqual(cells.slice(1, 4), ["2", "2024/04/01", "BIG BAZAAR KORAMANGALA"]);
    assert.equal(cells[5], "1,250.00");
    // The 2022 row repeats the journal's Big Bazaar of 14 April 2022.
    assert.equal(await addBox(7).isChecked(), false, "a duplicate is chosen");
    await previewRow(7).getByRole("button", { name: "In the journal" }).click();
    assert.match(await page.getByRole("region", { name: "Matching journal entry" }).textContent(), /2022\/04\/14 Big Bazaar\n {4}Expenses:Food {4}6200 INR/);
    const unwritten = page.locator("details.unwritten");
    await unwritten.locator("summary").click();
    assert.match(await unwritten.innerText(), /1 row has a date and an amount but was not written/);
    assert.match(await unwritten.innerText(), /Row 6: "2024-04-08" is not a date in DD\/MM\/YY/);
    assert.equal((await page.locator("table.grid tbody tr:not(.spacer)").count()), 8);
    await suite.shot(page, "import-preview-1280");
    await axe(page);
  });

  step("a corrected account is learned for the rest of the import; a row can be skipped", async () => {
    assert.ok(
      await page.locator("#import-accounts option[value='Expenses:Utilities']").count(),
      "the completion does not offer the journal's accounts",
    );
    await accountInput(4).fill("Expenses:Shopping");
    await accountInput(4).press("Enter");
    await page.waitForFunction(() => document.querySelector('[aria-label="Account of row 5"]')?.value === "Expenses:Shopping", null, {
      timeout: 10_000,
    });
    // Skipped with the keyboard, and chosen again.
    await addBox(3).focus();
    await page.keyboard.press("Space");
    assert.equal(await addBox(3).isChecked(), false);
    assert.doesNotMatch(await output(), /SALARY/);
    await page.keyboard.press("Space");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Account of row 3");
    await outputIs(added);
  });

  step("Add to the journal appends the chosen rows to the main journal", async () => {
    const before = journal();
    assert.equal(await page.getByLabel("Journal file to add to").inputValue(), "personal.ledger");
    await page.getByRole("button", { name: "Add to the journal (4)" }).click();
    await page.getByText("Added 4 transactions to personal.ledger").waitFor();
    const after = journal();
    assert.equal(after, `${before.replace(/\n+$/, "")}\n\n${added}`);
    assert.equal(backups().length, 1);
    // The added rows are the journal's now.
    await page.waitForFunction(() => document.querySelectorAll("table.rows button.link").length === 5, null, { timeout: 20_000 });
    assert.ok(await page.getByRole("button", { name: /^Add to the journal$/ }).isDisabled());
  });

  step("the same statement again adds nothing", async () => {
    const before = journal();
    await page.reload();
    await page.locator(".template-host .cm-content").waitFor();
    await choose(join(workspace.dir, "hdfc-2024-04.csv"));
    await previewRow(2).waitFor();
    await rendered();
    await page.waitForFunction(() => document.querySelectorAll("table.rows button.link").length === 5, null, { timeout: 20_000 });
    assert.match(await page.locator(".preview .summary").innerText(), /0 to add/);
    assert.ok(await page.getByRole("button", { name: /^Add to the journal$/ }).isDisabled());
    assert.equal(await output(), "");
    assert.equal(journal(), before);
  });

  // Three commodities without prices: the page cannot tell, ledger refuses.
  step("an append the journal program refuses writes nothing and shows its message", async () => {
    const before = journal();
    const count = backups().length;
    await page.getByRole("button", { name: "Edit a copy" }).click();
    await replaceTemplate(
      '{{#if (isDate A "DD/MM/YY")}}\n{{date A "DD/MM/YY"}} Refused {{B}}\n    Expenses:Food    5 USD\n    Expenses:Rent    3 EUR\n    Assets:Checking    -5 INR\n{{/if}}\n',
    );
    await page.getByRole("button", { name: /^Add to the journal \(5\)$/ }).waitFor();
    await page.getByRole("button", { name: /^Add to the journal \(5\)$/ }).click();
    const alert = page.locator(".notice.error");
    await alert.waitFor();
    assert.match(await alert.innerText(), /Nothing was written/);
    assert.match(await alert.textContent(), /balance/i);
    assert.equal(journal(), before);
    assert.equal(backups().length, count);
  });

  step("a PDF and an empty file say what was read and why nothing was written", async () => {
    await page.reload();
    await page.locator(".template-host .cm-content").waitFor();
    writeFileSync(join(workspace.dir, "statement.pdf"), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
    await choose(join(workspace.dir, "statement.pdf"));
    await page.getByRole("alert").filter({ hasText: "statement.pdf is a PDF document, not a spreadsheet or CSV file: nothing was read" }).waitFor();
    writeFileSync(join(workspace.dir, "empty.csv"), "");
    await choose(join(workspace.dir, "empty.csv"));
    await page.getByRole("alert").filter({ hasText: "empty.csv is empty (0 bytes): there is no row to import" }).waitFor();
  });

  step("the template chosen for a bank's statement is chosen again for its next one", async () => {
    await page.reload();
    await page.locator(".template-host .cm-content").waitFor();
    await choose(join(workspace.dir, "hdfc-2024-04.csv"));
    await previewRow(2).waitFor();
    assert.equal(await page.locator(".template select").inputValue(), "-1");
    await page.locator(".template select").selectOption("-5");
    writeFileSync(join(workspace.dir, "hdfc-2024-05.csv"), statement.replace(/\/04\/24/g, "/05/24"));
    await page.reload();
    await page.locator(".template-host .cm-content").waitFor();
    await choose(join(workspace.dir, "hdfc-2024-05.csv"));
    await page.locator(".source .summary").waitFor();
    await rendered();
    assert.equal(await page.locator(".template select").inputValue(), "-5", "the chosen template was not remembered");
    await page.locator(".template select").selectOption("-1");
  });

  step("the page at 1280 and 390 px, light and dark", async () => {
    for (const [viewport, width] of [
      [wide, 1280],
      [narrow, 390],
    ]) {
      const p = await suite.newPage(viewport);
      for (const scheme of ["light", "dark"]) {
        await p.emulateMedia({ colorScheme: scheme });
        await p.goto(`${origin}/ledger/import`);
        await p.locator(".template-host .cm-content").waitFor();
        await p.locator('input[type="file"]').setInputFiles(join(workspace.dir, "hdfc-2024-04.csv"));
        await p.locator("table.rows tbody tr td.payee").first().waitFor();
        const overflow = await p.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
        assert.ok(overflow <= 0, `the page scrolls sideways by ${overflow} px at ${width} px`);
        await suite.shot(p, `import-${width}-${scheme}`);
        await p.locator(".preview").screenshot({ path: join(process.env.MOVRA_E2E_SCREENSHOTS ?? workspace.screenshots, `import-preview-${width}-${scheme}.png`) });
        await axe(p);
      }
      await p.close();
    }
  });

  step("no console error and no failed request", async () => {
    assert.deepEqual(suite.problems, []);
  });
});
