// The real `movra serve` catches up at start: node --test start.test.mjs <movra binary>
// Whatever changed while it was down (a file the journal includes, in a
// subfolder or not named .ledger, another journal_path, no database at all),
// its first answers are those of the journal as it is. No browser: the
// server alone on port 7500.
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { after, test } from "node:test";
import {
  getJSON,
  makeCustomWorkspace,
  removeWorkspace,
  runUpdate,
  startMarketsim,
  startServer,
} from "./harness.mjs";

const given = process.argv[2] ?? process.env.MOVRA_BINARY;
if (!given) {
  console.error("usage: node start.test.mjs <path to the movra binary> (or set MOVRA_BINARY)");
  process.exit(2);
}
const movra = resolve(given);

const entry = (payee, amount = 10) =>
  `2024/01/15 ${payee}\n    Expenses:Food    ${amount} INR\n    Assets:Checking\n`;

let server = null;
const workspaces = [];
process.on("exit", () => server?.stop());
after(async () => {
  await server?.stopAndWait();
  for (const w of workspaces) if (!process.env.MOVRA_E2E_KEEP) removeWorkspace(w);
});

// The port opens before the start's sync ends: the answers after it are
// those of the journal as it is.
async function payeesServed(workspace) {
  server = await startServer(movra, workspace);
  try {
    while ((await getJSON("/api/status")).syncing) await new Promise((r) => setTimeout(r, 20));
    const { postings } = await getJSON("/api/ledger");
    return [...new Set(postings.map((p) => p.payee))].sort();
  } finally {
    await server.stopAndWait();
    server = null;
  }
}

// A time long past: only a check of the file's stamp, not of its age, sees
// the edit.
const past = new Date("2001-01-01T00:00:00Z");

test("an included file in a subfolder and one not named .ledger, edited while down", async () => {
  const workspace = makeCustomWorkspace(
    entry("Opening") + "include 2024/jan.ledger\ninclude prices.journal\n",
  );
  workspaces.push(workspace);
  mkdirSync(join(workspace.dir, "2024"));
  writeFileSync(join(workspace.dir, "2024/jan.ledger"), entry("January"));
  writeFileSync(join(workspace.dir, "prices.journal"), entry("Prices"));
  runUpdate(movra, workspace);
  assert.deepEqual(await payeesServed(workspace), ["January", "Opening", "Prices"]);

  writeFileSync(join(workspace.dir, "2024/jan.ledger"), entry("January") + entry("Edited"));
  utimesSync(join(workspace.dir, "2024/jan.ledger"), past, past);
  assert.deepEqual(await payeesServed(workspace), ["Edited", "January", "Opening", "Prices"]);

  writeFileSync(join(workspace.dir, "prices.journal"), entry("Repriced"));
  utimesSync(join(workspace.dir, "prices.journal"), past, past);
  assert.deepEqual(await payeesServed(workspace), ["Edited", "January", "Opening", "Repriced"]);

  // Nothing changed: the start syncs nothing.
  assert.deepEqual(await payeesServed(workspace), ["Edited", "January", "Opening", "Repriced"]);
  const log = readFileSync(join(workspace.dir, "serve.log"), "utf8");
  assert.ok(!log.includes("Syncing transactions from journal"), log);
});

test("another journal_path", async () => {
  const workspace = makeCustomWorkspace(entry("Old"));
  workspaces.push(workspace);
  runUpdate(movra, workspace);
  const other = join(workspace.dir, "other.ledger");
  writeFileSync(other, entry("New"));
  utimesSync(other, past, past);
  const config = readFileSync(workspace.configPath, "utf8");
  writeFileSync(
    workspace.configPath,
    config.replace(/^journal_path:.*$/m, `journal_path: ${JSON.stringify(other)}`),
  );
  assert.deepEqual(await payeesServed(workspace), ["New"]);
});

test("a missing database: movra init, then movra serve", async () => {
  // init writes a demo journal priced from the market services.
  const sim = await startMarketsim(movra);
  after(() => sim.stop());
  const workspace = makeCustomWorkspace("", "", sim.env);
  workspaces.push(workspace);
  rmSync(workspace.configPath);
  rmSync(join(workspace.dir, "personal.ledger"));
  runUpdate(movra, workspace, ["init"]);
  const served = await payeesServed(workspace);
  assert.ok(served.length > 10, served.join(", "));
  // What `movra update -j` reads from the same journal.
  runUpdate(movra, workspace);
  assert.deepEqual(await payeesServed(workspace), served);
});
