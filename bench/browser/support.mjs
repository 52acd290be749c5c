// What the browser benchmarks share: a generated journal in a throw-away
// workspace served by `movra serve`, Chromium, and per-page measurements.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { gzipSync } from "node:zlib";
import {
  chromiumArgs,
  findChromium,
  loadPlaywright,
  pageDrawn,
  runUpdate,
  startServer,
} from "../../tests/e2e/harness.mjs";

export { pageDrawn, startServer };

// pieces: the database is filled by bench/fill_workspace, a piece of the
// journal at a time, instead of `movra update -j` (which runs ledger over the
// whole journal at once: more memory than the machine has at a million
// postings).
export function generatedWorkspace(movra, { years = 10, perDay = 4, gen, pieces = false } = {}) {
  const generator = gen ?? join(dirname(movra), "bench", "gen_journal");
  const dir = mkdtempSync(join(tmpdir(), "movra-browser-bench-"));
  const journal = join(dir, "journal.ledger");
  const made = spawnSync(generator, ["--years", String(years), "--per-day", String(perDay), "--out", journal], {
    encoding: "utf8",
  });
  if (made.status !== 0) throw new Error(`${generator} failed: ${made.stderr ?? made.error}`);
  const configPath = join(dir, "movra.yaml");
  writeFileSync(
    configPath,
    `journal_path: '${journal}'\ndb_path: '${join(dir, "movra.db")}'\nledger_cli: ledger\n` +
      "default_currency: INR\nallocation_targets:\n  - name: Equity\n    target: 60\n    accounts: [Assets:Equity:*]\n" +
      "  - name: Debt\n    target: 40\n    accounts: [Assets:Debt:*]\n" +
      // The generator's equity funds, so that the tax pages have lots and sales.
      "commodities:\n" +
      ["NIFTY", "PPFAS", "ICICIGOLD"]
        .map((name, i) => `  - name: ${name}\n    type: mutualfund\n    code: ${100001 + i}\n    harvest: 365\n    tax_category: equity\n`)
        .join(""),
  );
  const workspace = { dir, configPath, env: {} };
  if (pieces) fillInPieces(movra, workspace);
  else runUpdate(movra, workspace);
  return workspace;
}

export function fillInPieces(movra, workspace) {
  const fill = join(dirname(movra), "bench", "fill_workspace");
  const run = spawnSync(fill, ["--config", workspace.configPath], { encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  if (run.status !== 0) throw new Error(`${fill} failed: ${run.stderr ?? run.error}`);
  process.stderr.write(run.stdout);
}

// An existing workspace: a folder with movra.yaml whose database is filled.
export function existingWorkspace(dir) {
  return { dir, configPath: join(dir, "movra.yaml"), env: {} };
}

// The resident and peak memory of a running process, in bytes (Linux).
export function processMemory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const kb = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(status)?.[1] ?? NaN) * 1024;
  return { resident: kb("VmRSS"), peak: kb("VmHWM") };
}

export async function launchBrowser() {
  const { chromium } = loadPlaywright();
  return chromium.launch({ executablePath: findChromium(), headless: true, args: chromiumArgs });
}

// Times in ms from the navigation's start, read in the page: when the last
// API answer arrived and when the page was drawn (two frames after the
// charts' options were set, so that they are painted).
export async function measureOpen(page, url) {
  await page.goto(url);
  await pageDrawn(page, 120_000);
  return page.evaluate(
    () =>
      new Promise((done) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            const api = performance
              .getEntriesByType("resource")
              .filter((e) => new URL(e.name).pathname.startsWith("/api/"));
            done({
              drawn: performance.now(),
              json: Math.max(0, ...api.map((e) => e.responseEnd)),
              bytes: api.reduce((s, e) => s + e.encodedBodySize, 0),
            });
          }),
        ),
      ),
  );
}

export async function jsHeap(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  await cdp.send("HeapProfiler.collectGarbage");
  const { metrics } = await cdp.send("Performance.getMetrics");
  await cdp.detach();
  return metrics.find((m) => m.name === "JSHeapUsedSize")?.value ?? NaN;
}

// Code the page fetched from /static/, with its gzip size, in load order.
export function recordCode(page) {
  const files = [];
  page.on("response", async (res) => {
    const path = new URL(res.url()).pathname;
    if (!path.startsWith("/static/") || !/\.(js|css)$/.test(path) || res.status() !== 200) return;
    const body = await res.body().catch(() => null);
    if (body) files.push({ path, gzip: gzipSync(body, { level: 9 }).length });
  });
  return files;
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
