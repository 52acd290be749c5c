// Browser benchmark of the Ledger pages:
//   ip netns exec <ns> node bench/browser/journal.mjs [build/movra] [--runs N]
// On a generated ten-year journal of about 130,000 postings: the Transactions
// and Postings pages drawn after their JSON arrived, the answer time of each
// keystroke typed into the filter, and the JS heap. On a generated journal of
// about 50,000 lines: the validation round trip while typing in the editor
// against the server's own validation time for the same text.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { generatedWorkspace, jsHeap, launchBrowser, measureOpen, median, startServer } from "./support.mjs";

const args = process.argv.slice(2);
const runsAt = args.indexOf("--runs");
const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 3;
const movra = resolve(args.find((a, i) => !a.startsWith("--") && args[i - 1] !== "--runs") ?? "build/movra");
const origin = "http://127.0.0.1:7500";
const ms = (n) => `${n.toFixed(1)} ms`.padStart(10);
const mb = (n) => `${(n / 2 ** 20).toFixed(1)} MB`.padStart(9);
const postingLines = (file) => readFileSync(file, "utf8").split("\n").filter((l) => /^\s+[^\s;]/.test(l)).length;

// Types the text into the filter a key at a time; per key, the time from the
// key's event to the second frame after it (the page drawn with its answer:
// the listing updates in the input's own handler).
async function filterKeystrokes(page, text) {
  const times = [];
  for (const key of text) {
    await page.evaluate(() => {
      const input = document.querySelector("main input[type=search]");
      input.addEventListener("keydown", (e) => (window.__keyAt = e.timeStamp), { once: true });
    });
    await page.keyboard.press(key === " " ? "Space" : key);
    times.push(
      await page.evaluate(
        () =>
          new Promise((done) =>
            requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - window.__keyAt))),
          ),
      ),
    );
  }
  return times;
}

async function listings(browser) {
  const workspace = generatedWorkspace(movra, { perDay: 16 });
  const postings = postingLines(join(workspace.dir, "journal.ledger"));
  const server = await startServer(movra, workspace);
  try {
    console.log(`Listings: generated journal, 10 years, ${postings} postings; ${runs} runs, medians`);
    for (const path of ["/ledger/transaction", "/ledger/posting"]) {
      const warm = await browser.newPage();
      await measureOpen(warm, origin + path);
      await warm.close();
    }
    console.log("\npage                   drawn after JSON   JSON bytes    keystroke median / max    JS heap");
    for (const path of ["/ledger/transaction", "/ledger/posting", "/ledger/price"]) {
      const after = [];
      const keys = [];
      let bytes = 0;
      let heap = 0;
      for (let i = 0; i < runs; i++) {
        const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
        const page = await context.newPage();
        const m = await measureOpen(page, origin + path);
        after.push(m.drawn - m.json);
        bytes = m.bytes;
        await page.locator("main input[type=search]").click();
        keys.push(...(await filterKeystrokes(page, path === "/ledger/price" ? "ppfas" : "chai point")));
        heap = Math.max(heap, await jsHeap(page));
        await context.close();
      }
      console.log(
        `${path.padEnd(22)}${ms(median(after))}${String(bytes).padStart(13)}` +
          `    ${ms(median(keys))} / ${ms(Math.max(...keys))}${mb(heap)}`,
      );
    }
  } finally {
    await server.stopAndWait();
  }
}

async function validation(browser) {
  const workspace = generatedWorkspace(movra, { perDay: 3 });
  const file = join(workspace.dir, "journal.ledger");
  const text = readFileSync(file, "utf8");
  const server = await startServer(movra, workspace);
  try {
    const lines = text.split("\n").length;
    console.log(`\nValidation: generated journal of ${lines} lines (${(text.length / 2 ** 20).toFixed(1)} MB); ${runs * 3} rounds, medians`);
    // The server's own time for the same text, asked directly.
    const direct = [];
    for (let i = 0; i < runs * 3; i++) {
      const t0 = performance.now();
      const res = await fetch(`${origin}/api/editor/validate`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ name: "", content: text + `; ${i}\n` }),
      });
      await res.json();
      direct.push(performance.now() - t0);
    }

    const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
    await page.goto(`${origin}/ledger/editor`);
    await page.getByText(/^(No errors|\d+ errors?)$/).waitFor({ timeout: 120_000 });
    await page.locator(".cm-content").click();
    await page.keyboard.press("Control+End");
    const request = [];
    const roundTrip = [];
    for (let i = 0; i < runs * 3; i++) {
      const sent = page.waitForRequest((r) => r.url().endsWith("/api/editor/validate"));
      const t0 = await page.evaluate(() => performance.now());
      await page.keyboard.type(i % 2 ? "\n" : ";");
      await sent;
      await page.getByText(/^(No errors|\d+ errors?)$/).waitFor({ timeout: 120_000 });
      const t1 = await page.evaluate(() => performance.now());
      const entry = await page.evaluate(() => {
        const all = performance.getEntriesByType("resource").filter((e) => e.name.endsWith("/api/editor/validate"));
        const last = all[all.length - 1];
        return last.responseEnd - last.startTime;
      });
      request.push(entry);
      // The editor waits 300 ms after the last keystroke before it asks.
      roundTrip.push(t1 - t0 - 300);
    }
    await page.close();
    const server = median(direct);
    console.log(`server's own (direct POST)       ${ms(server)}`);
    console.log(`request from the editor          ${ms(median(request))}   (+${(median(request) - server).toFixed(1)} ms)`);
    console.log(
      `keystroke to marks, less 300 ms  ${ms(median(roundTrip))}   (+${(median(roundTrip) - server).toFixed(1)} ms)`,
    );
  } finally {
    await server.stopAndWait();
  }
}

const browser = await launchBrowser();
try {
  await listings(browser);
  await validation(browser);
} finally {
  await browser.close();
}
