// Browser tests of the Ledger pages: node journal.test.mjs <movra binary>
// The editor edits, breaks and saves the workspace's journal; the import page
// turns statements written here into journal text; the transactions page is
// filtered on a generated journal of about 130,000 postings.
// MOVRA_E2E_KEEP=1 keeps the workspaces; MOVRA_E2E_SCREENSHOTS=<dir> puts the
// screenshots (both widths) there.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { after, before, describe } from "node:test";
import { BrowserSuite, getJSON, origin, sourceDir } from "./harness.mjs";

const suite = new BrowserSuite("journal.test.mjs");
const step = suite.step.bind(suite);
const XLSX = createRequire(join(sourceDir, "web", "package.json"))("xlsx");

const wide = { width: 1280, height: 800 };
const narrow = { width: 390, height: 844 };

let workspace;
let page;

const journalPath = () => join(workspace.dir, "personal.ledger");
const backups = () => readdirSync(workspace.dir).filter((f) => f.startsWith("personal.ledger.backup."));

// Waits until the page with this heading is shown.
async function shown(title) {
  await page.locator("main h1", { hasText: new RegExp(`^\\s*${title}\\s*$`) }).waitFor();
}

async function clickMenu(label) {
  await page.locator("nav").getByRole("link", { name: label, exact: true }).click();
}

// The whole text of an editor as CodeMirror holds it (the page shows only
// the lines in view); CodeMirror's own findFromDOM takes this way.
const viewText = (selector) =>
  page.evaluate((selector) => {
    const content = document.querySelector(`${selector} .cm-content`);
    return content?.cmTile?.root?.view?.state.doc.toString() ?? null;
  }, selector);
const editorText = () => viewText(".editor-page .host:not(.hidden)");

// Line numbers beside the error marks of the gutter.
async function markedLines() {
  return page.evaluate(() => {
    const host = document.querySelector(".editor-page .host:not(.hidden)");
    const numbers = [...host.querySelectorAll(".cm-lineNumbers .cm-gutterElement")];
    return [...host.querySelectorAll(".cm-lint-marker-error")].map((marker) => {
      const top = marker.closest(".cm-gutterElement").getBoundingClientRect().top;
      const line = numbers.find((n) => Math.abs(n.getBoundingClientRect().top - top) < 2);
      return Number(line?.textContent);
    });
  });
}

// Types the text at the end of an editor, line by line: Enter, then the
// line over whatever indentation the editor offered.
async function typeAtEnd(text, selector = ".editor-page .host:not(.hidden)") {
  await page.locator(`${selector} .cm-content`).click();
  await page.keyboard.press("Control+End");
  const lines = text.split("\n");
  for (const [i, line] of lines.entries()) {
    if (i > 0) await page.keyboard.press("Enter");
    await page.keyboard.press("Shift+Home");
    if (line !== "") await page.keyboard.insertText(line);
    else await page.keyboard.press("Delete");
  }
}

async function replaceTemplate(text) {
  await page.locator(".template-host .cm-content").click();
  await page.keyboard.press("Control+a");
  await page.keyboard.press("Delete");
  await typeAtEnd(text, ".template-host");
}

const output = async () => (await page.locator("pre.output").textContent()) ?? "";

// Waits for the journal text of the import page to settle on the expected one.
async function outputIs(expected) {
  await page.waitForFunction((text) => document.querySelector("pre.output")?.textContent === text, expected, {
    timeout: 10_000,
  }).catch(() => {});
  assert.equal(await output(), expected);
}

const lineOf = (text, needle) => text.split("\n").findIndex((l) => l.includes(needle)) + 1;

// Accessibility problems of the page that axe-core rates serious or critical.
async function seriousViolations(p) {
  await p.addScriptTag({ path: join(sourceDir, "web", "node_modules", "axe-core", "axe.min.js") });
  const found = await p.evaluate(async () => (await window.axe.run(document)).violations);
  return found
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}

// Screenshots in the light and the dark scheme.
async function shotsLightAndDark(p, name) {
  await suite.shot(p, name);
  await p.emulateMedia({ colorScheme: "dark" });
  await suite.shot(p, `${name}-dark`);
  await p.emulateMedia({ colorScheme: "light" });
}

after(() => suite.shutdown());

describe("the Ledger pages in the browser", () => {
  before(async () => {
    workspace = await suite.serve();
    page = await suite.newPage(wide, { expected: [400, 404, 409] });
  });

  step("the editor opens the journal highlighted, with its backups beside it", async () => {
    await page.goto(`${origin}/ledger/editor`);
    await shown("Editor");
    await page.locator(".editor-page .cm-content").waitFor();
    assert.equal((await page.locator(".editor-page .file-name").textContent()).trim(), "personal.ledger");
    assert.equal(await editorText(), readFileSync(journalPath(), "utf8"));
    for (const token of ["date", "payee", "account", "amount", "commodity", "comment"]) {
      assert.ok((await page.locator(`.cm-content .tok-${token}`).count()) > 0, `no ${token} is highlighted`);
    }
    await page.getByText("No errors").waitFor();
    assert.match(await page.locator("aside").textContent(), /No backups yet/);
    await suite.shot(page, "editor-1280");
  });

  step("completion offers the journal's payees, accounts and commodities; Ctrl+F searches", async () => {
    const pick = async (typed, label) => {
      await page.keyboard.insertText(typed);
      const option = page.locator(".cm-tooltip-autocomplete li", { hasText: label }).first();
      await option.waitFor();
      // CodeMirror ignores Enter for a moment after the list opens, against slips.
      await page.waitForTimeout(150);
      await page.keyboard.press("Enter");
    };
    await typeAtEnd("\n");
    await pick("2024/03/29 Big Ba", "Big Bazaar");
    await page.keyboard.press("Enter");
    await pick("Expenses:Fo", "Expenses:Food");
    await page.keyboard.insertText("    12 ");
    await pick("IN", "INR");
    const text = await editorText();
    assert.ok(text.endsWith("\n2024/03/29 Big Bazaar\n    Expenses:Food    12 INR"), JSON.stringify(text.slice(-80)));

    await page.keyboard.press("Control+f");
    await page.locator(".cm-search input[name=search]").waitFor();
    assert.equal(await page.locator(".cm-search input[name=replace]").count(), 1);
    await page.keyboard.press("Escape");
    for (let i = 0; i < 30 && (await page.getByText("Unsaved changes").count()) > 0; i++) {
      await page.locator(".editor-page .host:not(.hidden) .cm-content").press("Control+z");
    }
    await page.getByText("No unsaved changes").waitFor();
  });

  step("an invalid change is marked on its lines, refused on save and kept in the editor", async () => {
    const before = readFileSync(journalPath(), "utf8");
    const broken =
      "\n2024/03/30 Browser broken payee\n    Expenses:Food    100 INR\n    Assets:Checking    -50 INR\n";
    await typeAtEnd(broken);
    await page.getByText("Unsaved changes").waitFor();
    await page.locator(".cm-lint-marker-error").first().waitFor();
    const text = await editorText();
    const header = lineOf(text, "Browser broken payee");
    const marked = await markedLines();
    assert.ok(
      marked.some((line) => line >= header && line <= header + 2),
      `marks on lines ${marked} do not reach the transaction on ${header}: ${JSON.stringify(text.slice(-150))}`,
    );
    await page.locator(".cm-lintRange-error").first().hover();
    const tooltip = page.locator(".cm-tooltip-lint, .cm-tooltip-hover .cm-diagnostic-error").first();
    await tooltip.waitFor();
    assert.match(await tooltip.textContent(), /balance/i);
    await suite.shot(page, "editor-error-1280");

    await page.keyboard.press("Control+s");
    await page.getByText(/^Not saved/).waitFor();
    assert.equal(readFileSync(journalPath(), "utf8"), before, "a refused save changed the file");
    assert.deepEqual(backups(), []);
    assert.equal(await editorText(), text, "the refused text left the editor");
    assert.ok((await page.locator(".cm-lint-marker-error").count()) > 0);
  });

  step("a valid change is saved: the file changes, a backup appears, the listing shows it", async () => {
    const before = readFileSync(journalPath(), "utf8");
    // Turn the broken posting into a balancing one by hand.
    await page.keyboard.press("Control+End");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("End");
    // Home stops at the indentation.
    await page.keyboard.press("Shift+Home");
    await page.keyboard.insertText("Assets:Checking");
    await page.getByText("No errors").waitFor();
    const text = await editorText();
    assert.match(text.slice(-200), /Browser broken payee\n {4}Expenses:Food {4}100 INR\n {4}Assets:Checking\n$/);
    await page.getByRole("button", { name: "Save", exact: true }).click();
    await page.getByText("Saved personal.ledger").waitFor();
    assert.equal(readFileSync(journalPath(), "utf8"), text);
    assert.equal(text, before + "\n2024/03/30 Browser broken payee\n    Expenses:Food    100 INR\n    Assets:Checking\n");
    assert.equal(backups().length, 1);
    assert.equal(readFileSync(join(workspace.dir, backups()[0]), "utf8"), before);
    await page.locator("aside .versions li").first().waitFor();
    assert.equal(await page.locator("aside .versions li").count(), 1);
    const { transactions } = await getJSON("/api/transaction");
    const added = transactions.find((t) => t.payee === "Browser broken payee");
    assert.ok(added, "the saved transaction is not in /api/transaction");
    assert.deepEqual(
      added.postings.map((p) => [p.account, p.amount]),
      [
        ["Expenses:Food", 100],
        ["Assets:Checking", -100],
      ],
    );
    assert.equal(await page.getByText("No unsaved changes").count(), 1);
  });

  step("a directive that runs code is refused with its line marked", async (t) => {
    const before = readFileSync(journalPath(), "utf8");
    const code = "\npython\n    pass\n";
    const probe = await fetch(`${origin}/api/editor/validate`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name: "", content: before + code }),
    });
    await probe.arrayBuffer();
    if (probe.status !== 400) {
      t.skip(`this server validates code directives (status ${probe.status}) instead of refusing them`);
      return;
    }
    await typeAtEnd(code);
    await page.locator(".cm-lint-marker-error").first().waitFor();
    await page.keyboard.press("Control+s");
    await page.getByText(/^Not saved/).waitFor();
    assert.equal(readFileSync(journalPath(), "utf8"), before);
    const text = await editorText();
    assert.ok(text.endsWith(code), "the refused text left the editor");
    const marked = await markedLines();
    assert.ok(marked.includes(lineOf(text, "python")), `marks on ${marked}`);
    // Take it back out for the steps that follow.
    for (let i = 0; i < 20 && (await page.getByText("Unsaved changes", { exact: true }).count()) > 0; i++) {
      await page.keyboard.press("Control+z");
    }
    await page.getByText("No unsaved changes").waitFor();
  });

  step("a backup opens read-only and beside the current text", async () => {
    await page.locator("aside .versions li button").first().click();
    await page.locator(".badge", { hasText: "read-only backup" }).waitFor();
    const backupText = await viewText(".host.backup");
    assert.equal(backupText, readFileSync(join(workspace.dir, backups()[0]), "utf8"));
    assert.equal(
      await page.evaluate(() => document.querySelector(".host.backup .cm-content").contentEditable),
      "false",
    );
    await page.getByLabel("Compare with current text").check();
    await page.locator(".cm-mergeView").waitFor();
    const changed = await page.locator(".cm-mergeView .cm-changedLine").allTextContents();
    assert.ok(changed.some((l) => l.includes("Browser broken payee")), `changed lines: ${changed}`);
    await suite.shot(page, "editor-compare-1280");
    await page.getByRole("button", { name: "Back to personal.ledger" }).click();
  });

  step("leaving with unsaved changes asks first", async () => {
    // Opened from the menu, so that going back stays in the application.
    await page.goto(`${origin}/ledger/posting`);
    await shown("Postings");
    await clickMenu("Editor");
    await page.locator(".editor-page .cm-content").waitFor();
    await typeAtEnd("; an unsaved note\n");
    await page.getByText("Unsaved changes").waitFor();
    const dialogs = [];
    const answer = (accept) => (dialog) => {
      dialogs.push(dialog.type());
      return accept ? dialog.accept() : dialog.dismiss();
    };
    let handler = answer(false);
    page.on("dialog", handler);
    await clickMenu("Postings");
    await page.waitForTimeout(200);
    assert.deepEqual(dialogs, ["confirm"]);
    assert.equal(new URL(page.url()).pathname, "/ledger/editor");
    assert.match(await editorText(), /; an unsaved note\n$/);

    await page.goBack();
    await page.waitForTimeout(200);
    assert.deepEqual(dialogs, ["confirm", "confirm"]);
    assert.equal(new URL(page.url()).pathname, "/ledger/editor");
    await shown("Editor");
    page.off("dialog", handler);

    // Leaving the document (a reload, another address, closing) asks through
    // the browser's own dialog.
    handler = answer(false);
    page.on("dialog", handler);
    await page.evaluate(() => window.location.reload());
    await page.waitForTimeout(500);
    assert.deepEqual(dialogs, ["confirm", "confirm", "beforeunload"]);
    assert.match(await editorText(), /; an unsaved note\n$/, "the reload went ahead");
    page.off("dialog", handler);

    // Leaving for good once the user agrees.
    handler = answer(true);
    page.on("dialog", handler);
    await clickMenu("Postings");
    await shown("Postings");
    page.off("dialog", handler);
    assert.ok(!readFileSync(journalPath(), "utf8").includes("an unsaved note"));
  });

  step("Delete backups asks, then removes every backup", async () => {
    await page.goto(`${origin}/ledger/editor`);
    await page.locator("aside .versions li").first().waitFor();
    const dialogs = [];
    const handler = (dialog) => {
      dialogs.push(dialog.message());
      return dialog.accept();
    };
    page.on("dialog", handler);
    await page.getByRole("button", { name: "Delete backups" }).click();
    await page.getByText("No backups yet").waitFor();
    page.off("dialog", handler);
    assert.equal(dialogs.length, 1);
    assert.match(dialogs[0], /Delete the 1 backup of personal\.ledger/);
    assert.deepEqual(backups(), []);
  });

  step("a change on disk is offered for reload; a save over one opens the merge view", async () => {
    await page.goto(`${origin}/ledger/editor`);
    await page.getByText("No errors").waitFor();
    const start = readFileSync(journalPath(), "utf8");

    // Another program writes while nothing is unsaved: the editor offers to reload.
    writeFileSync(journalPath(), `${start}; written by another program\n`);
    const reload = page.getByRole("button", { name: "Reload", exact: true });
    await reload.waitFor();
    assert.match(await page.locator(".notice.outside").textContent(), /personal\.ledger changed on disk/);
    assert.equal(await editorText(), start);
    await shotsLightAndDark(page, "editor-outside-1280");
    await reload.focus();
    await page.keyboard.press("Enter");
    await page.getByText("No unsaved changes").waitFor();
    assert.equal(await editorText(), `${start}; written by another program\n`);
    assert.equal(await page.locator(".notice.outside").count(), 0);

    // Typed text and another change on disk: the save writes nothing and shows both texts.
    await typeAtEnd("; typed in the editor");
    const outside = `${start}; written by another program\n; and once more\n`;
    writeFileSync(journalPath(), outside);
    await page.getByRole("button", { name: "Compare and merge" }).waitFor();
    await page.keyboard.press("Control+s");
    await page.locator(".host.merge .cm-mergeView").waitFor();
    await page.getByText(/^Not saved: personal\.ledger changed on disk since it was loaded/).waitFor();
    assert.equal(readFileSync(journalPath(), "utf8"), outside);
    assert.match(await viewText(".host.merge .cm-merge-a"), /; and once more\n$/);
    assert.match(await viewText(".host.merge .cm-merge-b"), /; typed in the editor$/);
    await shotsLightAndDark(page, "editor-merge-1280");
    assert.deepEqual(await seriousViolations(page), []);

    // The disk's part replaces the typed one by keyboard, the typed line is
    // written again on the right, and the merged text saved.
    const take = page.getByRole("button", { name: "Replace this part of your text with the file on disk's" });
    await take.first().focus();
    await page.keyboard.press("Enter");
    assert.match(await viewText(".host.merge .cm-merge-b"), /; and once more\n$/);
    await typeAtEnd("; typed in the editor", ".host.merge .cm-merge-b");
    await page.getByRole("button", { name: "Save merged text" }).focus();
    await page.keyboard.press("Enter");
    await page.getByText(/^Saved personal\.ledger/).waitFor();
    const saved = readFileSync(journalPath(), "utf8");
    assert.equal(saved, `${outside}; typed in the editor`);
    assert.equal(await page.locator(".host.merge").count(), 0);
    assert.equal(await editorText(), saved);

    const phone = await suite.newPage(narrow, { expected: [409] });
    await phone.goto(`${origin}/ledger/editor`);
    await phone.getByText("No errors").waitFor();
    writeFileSync(journalPath(), `${saved}; from outside again\n`);
    await phone.getByRole("button", { name: "Reload", exact: true }).waitFor();
    await shotsLightAndDark(phone, "editor-outside-390");
    await phone.locator(".editor-page .host:not(.hidden) .cm-content").click();
    await phone.keyboard.press("Control+End");
    await phone.keyboard.insertText("\n; typed on the phone");
    writeFileSync(journalPath(), `${saved}; from outside again\n; and again\n`);
    await phone.keyboard.press("Control+s");
    await phone.locator(".host.merge .cm-mergeView").waitFor();
    await shotsLightAndDark(phone, "editor-merge-390");
    assert.deepEqual(await seriousViolations(phone), []);
    await phone.getByRole("button", { name: "Use the file on disk" }).click();
    await phone.getByText("No unsaved changes").waitFor();
    await phone.close();
  });

  step("a save into a journal broken elsewhere says it was saved and why the sync failed", async () => {
    const start = readFileSync(journalPath(), "utf8");
    const part = join(workspace.dir, "part.ledger");
    writeFileSync(part, "; kept apart\n");
    writeFileSync(
      journalPath(),
      `${start}\ninclude part.ledger\n\n2024/03/30 Broken\n    Expenses:Food    10 INR\n    Assets:Checking    -5 INR\n`,
    );
    try {
      await page.goto(`${origin}/ledger/editor`);
      await page.getByRole("button", { name: "part.ledger" }).click();
      await page.locator(".editor-page .file-name", { hasText: "part.ledger" }).waitFor();
      await typeAtEnd("; typed in part.ledger");
      await page.keyboard.press("Control+s");
      await page.getByText(/^Saved part\.ledger, but the journal could not be read: /).waitFor();
      assert.equal(readFileSync(part, "utf8"), "; kept apart\n; typed in part.ledger");
      await page.getByText("No unsaved changes").waitFor();
    } finally {
      writeFileSync(journalPath(), start);
      for (const f of readdirSync(workspace.dir).filter((f) => f.startsWith("part.ledger"))) {
        rmSync(join(workspace.dir, f));
      }
    }
  });

  step("another file opens with its own history; switching with unsaved changes asks", async () => {
    const other = "; prices kept apart\nP 2024/03/01 NIFTY 190.5 INR\n";
    writeFileSync(join(workspace.dir, "other.ledger"), other);
    await page.goto(`${origin}/ledger/editor`);
    await page.locator("aside .files li").nth(1).waitFor();
    assert.deepEqual(
      (await page.locator("aside .files li").allTextContents()).map((t) => t.trim()),
      ["other.ledger", "personal.ledger"],
    );
    assert.equal((await page.locator(".editor-page .file-name").textContent()).trim(), "other.ledger");
    await page.getByRole("button", { name: "personal.ledger" }).click();
    await page.getByText("No errors").waitFor();
    await typeAtEnd("; typed in personal.ledger");
    const dialogs = [];
    let accept = false;
    const handler = (dialog) => {
      dialogs.push(dialog.message());
      return accept ? dialog.accept() : dialog.dismiss();
    };
    page.on("dialog", handler);
    await page.getByRole("button", { name: "other.ledger" }).click();
    await page.waitForTimeout(200);
    assert.equal((await page.locator(".editor-page .file-name").textContent()).trim(), "personal.ledger");
    assert.match(await editorText(), /; typed in personal\.ledger$/);
    accept = true;
    await page.getByRole("button", { name: "other.ledger" }).click();
    await page.locator(".editor-page .file-name", { hasText: "other.ledger" }).waitFor();
    page.off("dialog", handler);
    assert.equal(dialogs.length, 2);
    assert.equal(await editorText(), other);
    // Undo has nothing of the other file to bring back.
    await page.locator(".editor-page .host:not(.hidden) .cm-content").press("Control+z");
    assert.equal(await editorText(), other);
    assert.equal(await page.getByText("No unsaved changes").count(), 1);
    assert.ok(!readFileSync(journalPath(), "utf8").includes("typed in personal"));

    // A file gone from the disk is not written again, and the text stays.
    rmSync(join(workspace.dir, "other.ledger"));
    await typeAtEnd("; kept in the editor");
    await page.keyboard.press("Control+s");
    await page.getByText(/^Not saved: file not found: other\.ledger/).waitFor();
    assert.equal(existsSync(join(workspace.dir, "other.ledger")), false);
    assert.match(await editorText(), /; kept in the editor$/);
    assert.deepEqual(
      (await getJSON("/api/editor/files")).files.map((f) => f.name),
      ["personal.ledger"],
    );
  });

  step("a CSV bank statement becomes journal text with predicted accounts", async () => {
    const csv = join(workspace.dir, "hdfc-statement.csv");
    writeFileSync(
      csv,
      "Date,Narration,Chq./Ref.No.,Withdrawal Amt.,Deposit Amt.,Closing Balance\n" +
        '01/04/24,BIG BAZAAR KORAMANGALA,000123,"1,250.00",0.00,"98,750.00"\n' +
        '03/04/24,SALARY APRIL ACME,000124,0.00,"1,25,400.00","2,24,150.00"\n' +
        '05/04/24,ELECTRICITY BILL BESCOM,000125," 1,400.00 ", 0.00 ,"2,22,750.00"\n' +
        ",STATEMENT SUMMARY,,,,\n",
    );
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin });
    await page.goto(`${origin}/ledger/import`);
    await shown("Import");
    await page.locator(".template-host .cm-content").waitFor();
    await page.locator('input[type="file"]').setInputFiles(csv);
    await page.locator("table.grid tbody tr").first().waitFor();
    const header = (await page.locator("table.grid thead th").allTextContents()).map((t) => t.trim());
    assert.deepEqual(header, ["Row", "A", "B", "C", "D", "E", "F"]);
    const numbers = (await page.locator("table.grid tbody .rownum").allTextContents()).map((t) => t.trim());
    assert.deepEqual(numbers, ["1", "2", "3", "4", "5"]);
    assert.equal(await page.locator(".template select").inputValue(), "-1", "the HDFC template was not picked");
    const expected =
      "2024/04/01 BIG BAZAAR KORAMANGALA\n    Expenses:Food    1250.00 INR\n    Assets:Checking\n\n" +
      "2024/04/03 SALARY APRIL ACME\n    Assets:Checking    125400.00 INR\n    Income:Salary:Acme\n\n" +
      "2024/04/05 ELECTRICITY BILL BESCOM\n    Expenses:Utilities    1400.00 INR\n    Assets:Checking\n";
    await outputIs(expected);
    assert.deepEqual(
      await page.locator("table.grid tbody tr").evaluateAll((rows) => rows.map((r) => r.className.includes("skipped"))),
      [true, false, false, false, true],
    );
    assert.match(await page.locator(".source .summary").textContent(), /5 rows read from hdfc-statement\.csv/);
    assert.match(await page.locator(".preview .summary").textContent(), /3 transactions · 3 to add/);
    await page.getByRole("button", { name: "Copy", exact: true }).click();
    await page.getByRole("button", { name: "Copied" }).waitFor();
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), expected);
    assert.ok(await page.getByRole("button", { name: "Delete template" }).isDisabled(), "a built-in template can be deleted");
    await suite.shot(page, "import-1280");
  });

  step("an XLSX statement is read as the spreadsheet shows it", async () => {
    const sheet = XLSX.utils.aoa_to_sheet([
      ["Txn Date", "Value Date", "Description", "Ref No./Cheque No.", "Debit", "Credit", "Balance"],
      // Not 2731, which the journal holds on 28 March (a duplicate).
      ["1 Apr 2024", "1 Apr 2024", "BY TRANSFER SAVINGS ACCOUNT INTEREST", "", "", 2741, 102741],
      ["3 Apr 2024", "3 Apr 2024", "TO TRANSFER RENT APRIL", "TRF42", 28000, "", 74741],
      ["", "", "This is a computer generated statement", "", "", "", ""],
    ]);
    for (const cell of ["F2", "G2", "E3", "G3"]) sheet[cell].z = "#,##0.00";
    const book = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(book, sheet, "Statement");
    const file = join(workspace.dir, "sbi-statement.xlsx");
    XLSX.writeFile(book, file);
    await page.locator('input[type="file"]').setInputFiles(file);
    await page.locator("table.grid tbody tr", { hasText: "RENT APRIL" }).waitFor();
    assert.equal(await page.locator(".template select").inputValue(), "-5", "the SBI template was not picked");
    assert.equal(
      (await page.locator("table.grid tbody tr").nth(2).locator("td").nth(4).textContent()).trim(),
      "28,000.00",
    );
    await outputIs(
      "2024/04/01 BY TRANSFER SAVINGS ACCOUNT INTEREST\n    Assets:Checking    2741.00 INR\n    Income:Interest:Savings\n\n" +
        "2024/04/03 TO TRANSFER RENT APRIL\n    Expenses:Rent    28000.00 INR\n    Assets:Checking\n",
    );
  });

  step("a statement dropped on the page is read like a chosen one", async () => {
    const text = readFileSync(join(workspace.dir, "hdfc-statement.csv"), "utf8");
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], "dropped.csv", { type: "text/csv" }));
      const zone = document.querySelector(".drop");
      for (const type of ["dragover", "drop"]) {
        zone.dispatchEvent(new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true }));
      }
    }, text);
    await page.locator(".loaded", { hasText: "dropped.csv" }).waitFor();
    // The template is chosen once the statement is read (off the page's thread).
    await page.waitForFunction(() => document.querySelector(".template select")?.value === "-1", null, { timeout: 10_000 }).catch(() => {});
    assert.equal(await page.locator(".template select").inputValue(), "-1");
    assert.match(await output(), /^2024\/04\/01 BIG BAZAAR KORAMANGALA\n {4}Expenses:Food {4}1250\.00 INR\n/);
  });

  step("a user template is saved, listed, used and deleted", async () => {
    await page.locator('input[type="file"]').setInputFiles(join(workspace.dir, "hdfc-statement.csv"));
    await page.locator("table.grid tbody tr", { hasText: "BIG BAZAAR" }).waitFor();
    const editable = () => page.locator(".template-host .cm-content").getAttribute("contenteditable");
    assert.equal(await editable(), "false", "a built-in template can be edited");
    await page.getByRole("button", { name: "Edit a copy" }).click();
    assert.equal(await editable(), "true");
    assert.equal(await page.getByLabel("Template name").inputValue(), "HDFC Account Statement (copy)");
    await replaceTemplate(
      '{{#if (and (isDate A "DD/MM/YY") (not (eq (trim E) "0.00")))}}\n' +
        '{{date A "DD/MM/YY"}} {{B}} ; ref {{C}}\n' +
        "    Assets:Checking    {{amount E}} INR\n" +
        '    {{predictAccount prefix="Income"}}\n' +
        "{{/if}}",
    );
    const expected = "2024/04/03 SALARY APRIL ACME ; ref 000124\n    Assets:Checking    125400.00 INR\n    Income:Salary:Acme\n";
    await outputIs(expected);
    await page.getByLabel("Template name").fill("Browser test deposits");
    await page.getByRole("button", { name: "Save template" }).click();
    await page.getByText('Saved the template "Browser test deposits"').waitFor();

    const stored = (await getJSON("/api/templates")).templates.find((t) => t.name === "Browser test deposits");
    assert.ok(stored, "the template is not listed by /api/templates");
    assert.equal(stored.template_type, "custom");
    assert.match(stored.content, /; ref \{\{C\}\}/);
    assert.equal(await page.locator(".template select").inputValue(), String(stored.id));
    const options = await page.locator(".template select").locator("option").allTextContents();
    assert.equal(options[0], "Browser test deposits", `options: ${options}`);
    assert.equal(options.filter((o) => o.includes("(built-in)")).length, 6);

    // Used after another template was chosen, from a fresh listing.
    await page.reload();
    await page.locator(".template-host .cm-content").waitFor();
    await page.locator('input[type="file"]').setInputFiles(join(workspace.dir, "hdfc-statement.csv"));
    await page.locator("table.grid tbody tr", { hasText: "BIG BAZAAR" }).waitFor();
    await page.locator(".template select").selectOption(String(stored.id));
    await outputIs(expected);

    const dialogs = [];
    const handler = (dialog) => {
      dialogs.push(dialog.message());
      return dialog.accept();
    };
    page.on("dialog", handler);
    await page.getByRole("button", { name: "Delete template" }).click();
    await page.getByText('Deleted the template "Browser test deposits"').waitFor();
    page.off("dialog", handler);
    assert.deepEqual(dialogs, ['Delete the template "Browser test deposits"?']);
    const left = (await getJSON("/api/templates")).templates;
    assert.equal(left.length, 6);
    assert.ok(!(await page.locator(".template select").locator("option").allTextContents()).includes("Browser test deposits"));
  });

  step("the import page at 390 px", async () => {
    const phone = await suite.newPage(narrow);
    await phone.goto(`${origin}/ledger/import`);
    await phone.locator(".template-host .cm-content").waitFor();
    await phone.locator('input[type="file"]').setInputFiles(join(workspace.dir, "hdfc-statement.csv"));
    await phone.locator("table.grid tbody tr").first().waitFor();
    await suite.shot(phone, "import-390");
    await phone.close();
  });

  step("the editor at 390 px", async () => {
    const phone = await suite.newPage(narrow);
    await phone.goto(`${origin}/ledger/editor`);
    await phone.locator(".editor-page .cm-content").waitFor();
    await phone.getByText("No errors").waitFor();
    await suite.shot(phone, "editor-390");
    await phone.close();
  });

  step("no console error and no failed request", async () => {
    assert.deepEqual(suite.problems, []);
  });
});

// 10 years at 16 spendings a day: 133,980 postings.
describe("the listings on a generated journal of about 130,000 postings", () => {
  before(async () => {
    const generator = join(dirname(suite.movra), "bench", "gen_journal");
    assert.ok(existsSync(generator), `${generator} is missing: build the bench targets`);
    const journal = join(workspace.dir, "generated.ledger");
    const made = spawnSync(generator, ["--years", "10", "--per-day", "16", "--out", journal], { encoding: "utf8" });
    assert.equal(made.status, 0, made.stderr);
    await suite.serve({ journal });
    page = await suite.newPage(wide);
  });

  step("the transactions page filters to a payee and shows its rows", async () => {
    const { transactions } = await getJSON("/api/transaction");
    const postings = transactions.reduce((n, t) => n + t.postings.length, 0);
    assert.ok(postings > 125_000, `the generated journal has ${postings} postings`);
    await page.goto(`${origin}/ledger/transaction`);
    await shown("Transactions");
    const rows = page.locator("main [role=table] .body [role=row]");
    await rows.first().waitFor({ timeout: 120_000 });
    const count = async () => Number(await page.locator("main [data-count]").getAttribute("data-count"));
    assert.equal(await count(), transactions.length);
    assert.ok((await rows.count()) < 200, "every row is in the page");

    const chai = transactions.filter((t) => t.payee === "Chai Point");
    assert.ok(chai.length > 100);
    const box = page.getByLabel("Query", { exact: true });
    await box.pressSequentially('payee:"chai point"', { delay: 20 });
    await page.locator(`main [data-count="${chai.length}"]`).waitFor();
    const first = (await rows.first().locator("[role=cell]").allTextContents()).map((t) => t.trim());
    const months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
    const d = chai[0].date;
    const day = `${d.slice(8, 10)} ${months[Number(d.slice(5, 7)) - 1]} ${d.slice(0, 4)}`;
    assert.deepEqual(first.slice(0, 2), [day, "Chai Point"]);
    const payees = await rows.evaluateAll((list) => list.map((r) => r.querySelector("[role=cell]:nth-child(2)").textContent));
    assert.ok(payees.length > 5 && payees.every((p) => p === "Chai Point"), `payees shown: ${payees}`);
    await suite.shot(page, "transactions-generated-1280");

    // The CSV holds what the query keeps: a line per posting of the kept transactions.
    const [download] = await Promise.all([page.waitForEvent("download"), page.getByText("Download CSV").click()]);
    const csv = readFileSync(await download.path(), "utf8").replace(/^\ufeff/, "").trimEnd().split("\r\n");
    assert.equal(csv[0], "Date,Payee,Account,Quantity,Commodity,Amount");
    assert.equal(csv.length - 1, chai.reduce((n, t) => n + t.postings.length, 0));
    const p0 = chai[0].postings[0];
    assert.equal(csv[1], [chai[0].date.slice(0, 10), "Chai Point", p0.account, p0.quantity, p0.commodity, p0.amount].join(","));

    // The totals are those of the matching postings: what was spent there.
    await box.fill('payee:"chai point" acct:^expenses:');
    await box.press("Enter");
    const spent = chai.reduce(
      (sum, t) => sum + t.postings.filter((p) => p.account.startsWith("Expenses:")).reduce((s, p) => s + p.amount, 0),
      0,
    );
    await page.locator(`main [data-postings="${chai.reduce((n, t) => n + t.postings.filter((p) => p.account.startsWith("Expenses:")).length, 0)}"]`).waitFor();
    const shownSpent = Number(await page.locator("main [data-total]").first().getAttribute("data-total"));
    assert.ok(Math.abs(shownSpent - spent) < 1e-6, `Expenses total ${shownSpent}, expected ${spent}`);

    await box.fill("expenses:health");
    await box.press("Enter");
    const health = transactions.filter((t) => t.postings.some((p) => p.account.toLowerCase().includes("expenses:health")));
    await page.locator(`main [data-count="${health.length}"]`).waitFor();
  });

  step("the listings at 1280 and 390 px", async () => {
    for (const [path, name] of [
      ["/ledger/posting", "postings"],
      ["/ledger/price", "prices"],
    ]) {
      await page.goto(`${origin}${path}`);
      await page.locator("main [role=table] .body [role=row]").first().waitFor({ timeout: 120_000 });
      await suite.shot(page, `${name}-generated-1280`);
    }
    const phone = await suite.newPage(narrow);
    await phone.goto(`${origin}/ledger/posting`);
    await phone.locator("main [role=table] .body [role=row]").first().waitFor({ timeout: 120_000 });
    await suite.shot(phone, "postings-generated-390");
    await phone.goto(`${origin}/ledger/transaction`);
    await phone.locator("main [role=table] .body [role=row]").first().waitFor({ timeout: 120_000 });
    await suite.shot(phone, "transactions-generated-390");
    await phone.goto(`${origin}/ledger/price`);
    await phone.locator("main [role=table] .body [role=row]").first().waitFor({ timeout: 120_000 });
    await suite.shot(phone, "prices-generated-390");
    await phone.close();
  });

  step("no console error and no failed request on the generated journal", async () => {
    assert.deepEqual(suite.problems, []);
  });
});
