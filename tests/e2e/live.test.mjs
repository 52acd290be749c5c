// Browser tests of a journal that another program edits while pages are
// open: node live.test.mjs <movra binary>
// The server syncs after the files fall quiet and the open pages draw the
// new data in place; a journal that cannot be read leaves the old figures
// with its error above them until it is fixed; `watch_journal: false`
// leaves all of that off. A start after the journal changed serves the
// stored figures at once, saying that a sync runs, and draws the new ones
// when it ends.
import assert from "node:assert/strict";
import {
  appendFileSync,
  chmodSync,
  mkdirSync,
  readFileSync,
  renameSync,
  utimesSync,
  writeFileSync,
} from "node:fs";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { after, before, describe } from "node:test";
import { axeViolations, BrowserSuite, getJSON, origin, pageDrawn, startServer } from "./harness.mjs";

const suite = new BrowserSuite("live.test.mjs");
const step = suite.step.bind(suite);

const wide = { width: 1280, height: 800 };
const narrow = { width: 390, height: 844 };
const listRows = "main [role=table] .body [role=row]";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let workspace;
let original;
const journalPath = () => join(workspace.dir, "personal.ledger");
const payees = async () => (await getJSON("/api/transaction")).transactions.map((t) => t.payee);
const generation = async () => (await getJSON("/api/status")).generation;
const syncs = () => suite.server.log().split("Syncing transactions from journal").length - 1;

const spending = (payee, amount = "123.00") =>
  `\n2024/03/30 ${payee}\n    Expenses:Food    ${amount} INR\n    Assets:Checking\n`;

// Set on the document: gone if the page reloads.
const setMarker = (page) => page.evaluate(() => (window.__live = "same document"));
const marker = (page) => page.evaluate(() => window.__live);

// Resolves once the server has synced after `from` and the files stayed
// quiet long enough for another sync to have started.
async function synced(from) {
  const deadline = Date.now() + 20_000;
  while ((await generation()) === from) {
    assert.ok(Date.now() < deadline, "no sync followed the edit");
    await sleep(50);
  }
  await sleep(1500);
  return (await generation()) - from;
}

after(() => suite.shutdown());

describe("a journal edited by another program", () => {
  let page;
  before(async () => {
    workspace = await suite.serve();
    original = readFileSync(journalPath(), "utf8");
    page = await suite.newPage(wide);
  });

  step("an edit shows up in /api/transaction and on the open transactions page", async () => {
    await page.goto(`${origin}/ledger/transaction`);
    await page.locator(listRows).first().waitFor();
    await page.getByRole("searchbox").fill("payee:Live");
    await page.getByRole("searchbox").press("Enter");
    await setMarker(page);
    const before = await generation();
    const logged = syncs();

    appendFileSync(journalPath(), spending("Live edit groceries"));
    assert.equal(await synced(before), 1);
    assert.equal(syncs(), logged + 1);
    assert.ok((await payees()).includes("Live edit groceries"));
    // The filter typed before the edit still applies to the new rows.
    await page.locator(listRows).filter({ hasText: "Live edit groceries" }).first().waitFor();
    assert.equal(await page.getByRole("searchbox").inputValue(), "payee:Live");
    assert.equal(await marker(page), "same document", "the page was reloaded");
  });

  step("the overview draws new figures in place and keeps its range", async () => {
    await page.goto(`${origin}/`);
    await pageDrawn(page);
    await page.locator(".range").getByRole("button", { name: "1Y", exact: true }).click();
    await setMarker(page);
    const worth = () => page.locator(".card", { hasText: "Net worth" }).locator(".card-value").textContent();
    const old = await worth();
    const before = await generation();
    // As an editor that writes a new file and renames it over the old.
    const text = readFileSync(journalPath(), "utf8") + spending("Live edit rent", "50000.00");
    writeFileSync(`${journalPath()}.swp`, text);
    renameSync(`${journalPath()}.swp`, journalPath());
    assert.equal(await synced(before), 1);
    await page.waitForFunction(
      (old) => document.querySelector(".card-value")?.textContent !== old,
      old,
    );
    assert.notEqual(await worth(), old);
    const pressed = page.locator(".range button[aria-pressed=true]");
    assert.equal((await pressed.textContent()).trim(), "1Y");
    assert.equal(await marker(page), "same document", "the page was reloaded");
  });

  step("a broken edit keeps the old figures and shows the error until it is fixed", async () => {
    const kept = await payees();
    const worth = await page.locator(".card-value").first().textContent();
    const before = await generation();
    appendFileSync(
      journalPath(),
      "\n2024/03/31 Half typed\n    Expenses:Food    10.00 INR\n    Assets:Checking    -9.00 INR\n",
    );
    await synced(before);
    const banner = page.locator(".journal-error");
    await banner.waitFor();
    assert.equal(await banner.getAttribute("role"), "alert");
    assert.match(await banner.textContent(), /The journal could not be read/);
    assert.match(await banner.locator("pre").textContent(), /does not balance/);
    assert.deepEqual(await payees(), kept, "the old data is served");
    assert.equal(await page.locator(".card-value").first().textContent(), worth);
    assert.match((await getJSON("/api/status")).journal_error, /does not balance/);
    await suite.shot(page, "live-error-1280");
    const phone = await suite.newPage(narrow);
    await phone.goto(`${origin}/`);
    await pageDrawn(phone);
    await phone.locator(".journal-error").waitFor();
    await suite.shot(phone, "live-error-390");
    await phone.close();

    // Fixed: the error goes, the fix shows.
    const fixed = await generation();
    writeFileSync(journalPath(), original + spending("Live edit fixed"));
    await synced(fixed);
    await banner.waitFor({ state: "detached" });
    assert.equal((await getJSON("/api/status")).journal_error, null);
    assert.ok((await payees()).includes("Live edit fixed"));
    assert.ok(!(await payees()).includes("Half typed"));
  });

  step("a burst of writes, in place and by rename, syncs once", async () => {
    const before = await generation();
    for (let i = 0; i < 15; i++) {
      const text = original + spending(`Burst ${i}`);
      if (i % 2) {
        writeFileSync(journalPath(), text);
      } else {
        writeFileSync(`${journalPath()}.tmp`, text);
        renameSync(`${journalPath()}.tmp`, journalPath());
      }
      await sleep(10);
    }
    assert.equal(await synced(before), 1);
    const now = await payees();
    assert.ok(now.includes("Burst 14") && !now.includes("Burst 13"), now.join(", "));
  });

  step("no console error and no failed request", () => {
    assert.deepEqual(suite.problems, []);
  });
});

describe("with watch_journal: false", () => {
  let page;
  before(async () => {
    workspace = await suite.serve({ config: "\nwatch_journal: false\n" });
    page = await suite.newPage(wide);
  });

  step("an edit waits for Sync Journal and the page stops asking", async () => {
    const asked = [];
    page.on("request", (req) => {
      if (new URL(req.url()).pathname === "/api/status") asked.push(req.url());
    });
    await page.goto(`${origin}/`);
    await pageDrawn(page);
    const before = await generation();
    appendFileSync(journalPath(), spending("Not followed"));
    await sleep(2500);
    assert.equal(await generation(), before);
    assert.ok(!(await payees()).includes("Not followed"));
    assert.equal((await getJSON("/api/status")).watching, false);
    assert.equal(asked.length, 1, "the page asked once and stopped");
  });

  step("no console error and no failed request", () => {
    assert.deepEqual(suite.problems, []);
  });
});

describe("a start after the journal changed while the server was down", () => {
  let page;
  let gate;
  before(async () => {
    workspace = await suite.serve();
    await Promise.all(suite.pages.splice(0).map((p) => p.close()));
    await suite.server.stopAndWait();
    suite.server = null;
    // The accounting program waits for the test's word, so that the pages
    // are looked at while the start's sync is surely running.
    const bin = join(workspace.dir, "gated");
    mkdirSync(bin);
    gate = join(workspace.dir, "go");
    const ledger = execFileSync("sh", ["-c", "command -v ledger"], { encoding: "utf8" }).trim();
    writeFileSync(
      join(bin, "ledger"),
      `#!/bin/sh\nwhile [ ! -e '${gate}' ]; do sleep 0.05; done\nexec '${ledger}' "$@"\n`,
    );
    chmodSync(join(bin, "ledger"), 0o755);
    workspace.env = { PATH: `${bin}:${process.env.PATH}` };
    appendFileSync(journalPath(), spending("Caught up at start"));
    const past = new Date("2001-01-01T00:00:00Z");
    utimesSync(journalPath(), past, past);
    suite.server = await startServer(suite.movra, workspace);
  });

  step("the pages draw the stored figures and say that a sync runs", async () => {
    assert.equal((await getJSON("/api/status")).syncing, true);
    for (const [viewport, width] of [
      [wide, 1280],
      [narrow, 390],
    ]) {
      page = await suite.newPage(viewport);
      await page.goto(`${origin}/`);
      await pageDrawn(page);
      const banner = page.locator(".journal-syncing");
      await banner.waitFor();
      assert.equal(await banner.getAttribute("role"), "status");
      assert.match(await banner.textContent(), /The journal is being synced/);
      for (const scheme of ["dark", "light"]) {
        await page.emulateMedia({ colorScheme: scheme });
        await suite.shot(page, `start-sync-overview-${width}-${scheme}`);
      }
      assert.deepEqual(await axeViolations(page), []);
    }
    await page.goto(`${origin}/ledger/transaction`);
    await page.locator(listRows).first().waitFor();
    await page.getByRole("searchbox").fill("payee:Caught");
    await page.getByRole("searchbox").press("Enter");
    await page.locator(listRows).first().waitFor({ state: "detached" });
    assert.ok(!(await payees()).includes("Caught up at start"));
    assert.equal((await getJSON("/api/status")).syncing, true, "the sync ended before its word");
  });

  step("once the sync ends the open page draws the journal as it is", async () => {
    await setMarker(page);
    writeFileSync(gate, "");
    await page.locator(listRows).filter({ hasText: "Caught up at start" }).first().waitFor();
    await page.locator(".journal-syncing").waitFor({ state: "detached" });
    assert.equal((await getJSON("/api/status")).syncing, false);
    assert.ok((await payees()).includes("Caught up at start"));
    assert.equal(await marker(page), "same document", "the page was reloaded");
  });

  step("no console error and no failed request", () => {
    assert.deepEqual(suite.problems, []);
  });
});
