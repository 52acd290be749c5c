// Browser benchmark of the report pages on a generated ten-year journal:
//   ip netns exec <ns> node bench/browser/dashboard.mjs [build/movra] [--runs N] [--pages /a,/b] [--per-day M]
// Per page: time from navigation to the drawn page, the part of it after the
// JSON arrived, the JSON's size and the JS heap; then the compressed code of
// the shell with the first page and of each further page. Drawn: the page
// has left its loading state and every chart on it is drawn, two frames
// later (painted). Long tables that draw a screen of rows first (Harvest's)
// may still be adding the rest, in idle time.
import { readFileSync, rmSync } from "node:fs";
import { join, resolve } from "node:path";
import { sourceDir } from "../../tests/e2e/harness.mjs";
import {
  generatedWorkspace,
  pageDrawn,
  jsHeap,
  launchBrowser,
  measureOpen,
  median,
  recordCode,
  startServer,
} from "./support.mjs";

const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 3;
const pagesAt = args.indexOf("--pages");
const only = pagesAt >= 0 ? args[pagesAt + 1].split(",") : null;
const perDayAt = args.indexOf("--per-day");
const perDay = perDayAt >= 0 ? Number(args[perDayAt + 1]) : 4;
const movra = resolve(
  args.find((a, i) => !a.startsWith("--") && !["--runs", "--pages", "--per-day"].includes(args[i - 1])) ??
    "build/movra",
);
const origin = "http://127.0.0.1:7500";

const table = JSON.parse(readFileSync(join(sourceDir, "web", "src", "pages.json"), "utf8"));
const pages = table
  .flatMap((e) => e.pages ?? [e])
  .filter((p) => !p.path.startsWith("/ledger/") && (!only || only.includes(p.path)));

const workspace = generatedWorkspace(movra, { perDay });
const postings = readFileSync(join(workspace.dir, "journal.ledger"), "utf8")
  .split("\n")
  .filter((line) => /^\s+[A-Z]/.test(line)).length;
const server = await startServer(movra, workspace);
const browser = await launchBrowser();
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;

try {
  console.log(`journal: 10 years, ${postings} postings; ${runs} runs per page, medians`);
  // Every report is computed once before timing, so that the server's caches are warm.
  for (const p of pages) {
    const page = await browser.newPage();
    await measureOpen(page, origin + p.path);
    await page.close();
  }

  // Cold: a fresh browser profile, so the code comes from the server too.
  // Warm: the page opened again in the same profile (code revalidated from cache).
  console.log(
    "\n                          ---- cold ----    ---- warm ----\n" +
      "page                      drawn  after JSON  drawn  after JSON  JSON (encoded)  JS heap",
  );
  for (const p of pages) {
    const cold = { drawn: [], after: [] };
    const warm = { drawn: [], after: [] };
    let bytes = 0;
    let heap = 0;
    for (let i = 0; i < runs; i++) {
      const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
      const page = await context.newPage();
      for (const into of [cold, warm]) {
        const m = await measureOpen(page, origin + p.path);
        into.drawn.push(m.drawn);
        into.after.push(m.drawn - m.json);
        bytes = m.bytes;
      }
      heap = Math.max(heap, await jsHeap(page));
      await context.close();
    }
    const ms = (list) => median(list).toFixed(0);
    console.log(
      `${p.path.padEnd(24)}${ms(cold.drawn).padStart(7)}${ms(cold.after).padStart(12)}` +
        `${ms(warm.drawn).padStart(7)}${ms(warm.after).padStart(12)}` +
        `${kb(bytes).padStart(16)}${`${(heap / 1048576).toFixed(1)} MB`.padStart(9)}`,
    );
  }

  // Code: a fresh document on the first page, then every other page through the menu.
  if (!only) await codeSizes();
} finally {
  await browser.close();
  await server.stopAndWait();
  rmSync(workspace.dir, { recursive: true, force: true });
}

async function codeSizes() {
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const page = await context.newPage();
  const files = recordCode(page);
  await measureOpen(page, `${origin}/`);
  await page.waitForTimeout(300);
  const first = files.splice(0);
  const firstCode = first.filter((f) => !f.path.includes("/echarts-"));
  console.log(`\nshell + first page (/): ${kb(first.reduce((s, f) => s + f.gzip, 0))} gzip in ${first.length} files`);
  for (const f of first) console.log(`  ${f.path.replace("/static/_app/immutable/", "").padEnd(44)}${kb(f.gzip).padStart(10)}`);
  console.log(`  without the chart library (echarts-*): ${kb(firstCode.reduce((s, f) => s + f.gzip, 0))}`);
  console.log("\nfurther pages, code fetched when first opened (gzip):");
  for (const p of pages.slice(1)) {
    await page.evaluate((path) => {
      const link = document.querySelector(`nav a[href="${path}"]`);
      link.click();
    }, p.path);
    await page.locator("main h1", { hasText: p.title }).waitFor();
    await pageDrawn(page, 120_000);
    await page.waitForTimeout(200);
    const loaded = files.splice(0);
    const names = loaded.map((f) => f.path.replace("/static/_app/immutable/", "").replace(/-[\w-]{8}\.(js|css)$/, ".$1"));
    console.log(`  ${p.path.padEnd(24)}${kb(loaded.reduce((s, f) => s + f.gzip, 0)).padStart(10)}  ${names.join(", ")}`);
  }
  await context.close();
}
