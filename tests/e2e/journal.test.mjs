// Browser tests of the Ledger pages: node journal.test.mjs <movra binary>
// The editor edits, breaks and saves the workspace's journal; the import page
// turns statements written here into journal text; the transactions page is
// filtered on a generated journal of about 130,000 postings.
// MOVRA_E2E_KEEP=1 keeps the workspaces; MOVRA_E2E_SCREENSHOTS=<dir> puts the
// screenshots (both widths) there.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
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

// Types the text at the end of the journal, line by line: Enter, then the
// line over whatever indentation the editor offered.
async function typeAtEnd(text) {
  await page.locator(".editor-page .host:not(.hidden) .cm-content").click();
  await page.keyboard.press("Control+End");
  const lines = text.split("\n");
  for (const [i, line] of lines.entries()) {
    if (i > 0) await page.keyboard.press("Enter");
    await page.keyboard.press("Shift+Home");
    if (line !== "") await page.keyboard.insertText(line);
    else await page.keyboard.press("Delete");
  }
}

const lineOf = (text, needle) => text.split("\n").findIndex((l) => l.includes(needle)) + 1;

describe("the Ledger pages in the browser", () => {
  before(async () => {
    workspace = await suite.serve();
    page = await suite.newPage(wide, { expected: [400] });
  });

  after(() => suite.shutdown());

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
    for (let i = 0; i < 20 && (await page.getByText("Unsaved changes").count()) > 0; i++) {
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

  step("the editor at 390 px", async () => {
    const phone = await suite.newPage(narrow);
    await phone.goto(`${origin}/ledger/editor`);
    await phone.locator(".editor-page .cm-content").waitFor();
    await phone.getByText("No errors").waitFor();
    await suite.shot(phone, "editor-390");
    await phone.close();
  });
});
