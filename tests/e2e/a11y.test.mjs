// Every page at 1280 and 390 px, light and dark, on the demo and on an empty
// journal: a screenshot of each into the output folder (MOVRA_E2E_SCREENSHOTS,
// else a folder printed at the start), axe-core on each (no serious or
// critical violation), and on a phone nothing in the page wider than the
// screen. node --test a11y.test.mjs <movra binary>
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  BrowserSuite,
  axeViolations,
  makeCustomWorkspace,
  makeDemoWorkspace,
  origin,
  pageDrawn,
  runUpdate,
  sourceDir,
  startMarketsim,
  startServer,
} from "./harness.mjs";

const suite = new BrowserSuite("a11y.test.mjs");
const stamp = new Date().toISOString().replace(/[:.]/g, "-");
const shots = process.env.MOVRA_E2E_SCREENSHOTS ?? join(tmpdir(), `movra-a11y-screenshots-${stamp}`);
mkdirSync(shots, { recursive: true });
console.log(`screenshots: ${shots}`);

const table = JSON.parse(readFileSync(join(sourceDir, "web", "src", "pages.json"), "utf8"));
// Every page of the table and an unknown path; on the demo also an account's
// page (an empty journal has no account to show, and the route says so: 404).
const menuPaths = table.flatMap((e) => e.pages ?? [e]).map((p) => p.path);
const paths = [...menuPaths, "/no/such/page"];
const views = [
  { width: 1280, height: 900, scheme: "light" },
  { width: 1280, height: 900, scheme: "dark" },
  { width: 390, height: 844, scheme: "light" },
  { width: 390, height: 844, scheme: "dark" },
];

// Elements of the page that reach past the screen, or that scroll
// sideways inside their box (a table the person would have to drag).
async function sideways(page) {
  return page.evaluate(async () => {
    const frame = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const out = [];
    const width = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > width) out.push(`the page is ${document.documentElement.scrollWidth} px wide`);
    // Each table as the person scrolls to it: a part of the page far from
    // the view is laid out only when it comes near.
    for (const box of document.querySelectorAll("main .scroll")) {
      box.scrollIntoView();
      await frame();
      if (box.scrollWidth > box.clientWidth + 1) {
        const heads = [...box.querySelectorAll("thead th")].map((th) => th.textContent.trim()).join("|");
        out.push(`a table (${heads}) is ${box.scrollWidth} px in a ${box.clientWidth} px box`);
      }
    }
    window.scrollTo(0, 0);
    return out;
  });
}

function name(prefix, path, view) {
  const page = path === "/" ? "overview" : path.slice(1).replace(/[/?=&%:]+/g, "-");
  return `${prefix}-${page}-${view.width}-${view.scheme}`;
}

function journey(prefix, makeWorkspace, extra = []) {
  const s = { problems: [] };
  before(async () => {
    s.workspace = await makeWorkspace();
    suite.workspaces.push(s.workspace);
    s.server = await startServer(suite.movra, s.workspace);
    suite.server = s.server;
    s.page = await suite.newPage();
  });
  after(async () => {
    await s.page?.close();
    await s.server?.stopAndWait();
    suite.server = null;
  });

  for (const path of [...paths, ...extra]) {
    suite.step(`${prefix} ${path}: readable at both widths in both themes`, async () => {
      const found = [];
      for (const view of views) {
        await s.page.emulateMedia({ colorScheme: view.scheme });
        await s.page.setViewportSize({ width: view.width, height: view.height });
        await s.page.goto(`${origin}${path}`);
        await pageDrawn(s.page);
        const tall = await s.page.evaluate(() => document.documentElement.scrollHeight);
        await s.page.setViewportSize({ width: view.width, height: Math.min(Math.max(tall, view.height), 8000) });
        await pageDrawn(s.page);
        await s.page.waitForTimeout(150);
        // With the whole page in view, so that every table has been laid out.
        found.push(...(await sideways(s.page)).map((p) => `${view.width} px: ${p}`));
        await s.page.screenshot({ path: join(shots, `${name(prefix, path, view)}.png`) });
        found.push(...(await axeViolations(s.page)).map((v) => `${view.width} px ${view.scheme}: ${v}`));
      }
      assert.deepEqual(found, []);
    });
  }
  return s;
}

// The element that has the keyboard's focus, as "tag: name".
const focused = (page) =>
  page.evaluate(() => {
    const e = document.activeElement;
    return `${e.tagName.toLowerCase()}: ${(e.getAttribute("aria-label") ?? e.textContent).trim()}`;
  });

describe("every page on the demo workspace", () => {
  let sim;
  const s = journey("demo", async () => {
    sim = await startMarketsim(suite.movra);
    return makeDemoWorkspace(suite.movra, sim.env);
  }, ["/account/Assets:Checking"]);
  after(() => sim?.stop());

  suite.step("a month is chosen on the chart with the keyboard alone", async () => {
    await s.page.emulateMedia({ colorScheme: "light" });
    await s.page.setViewportSize({ width: 1280, height: 900 });
    await s.page.goto(`${origin}/expense/monthly`);
    await pageDrawn(s.page);
    const chart = s.page.getByRole("slider", { name: /Enter chooses one/ });
    await chart.focus();
    const last = await chart.getAttribute("aria-valuenow");
    await s.page.keyboard.press("ArrowLeft");
    await s.page.keyboard.press("ArrowLeft");
    assert.equal(Number(await chart.getAttribute("aria-valuenow")), Number(last) - 2);
    const text = await chart.getAttribute("aria-valuetext");
    await s.page.keyboard.press("Enter");
    await s.page.waitForFunction(() => new URL(location.href).searchParams.has("month"));
    const month = await s.page.evaluate(() => new URL(location.href).searchParams.get("month"));
    assert.ok(text.startsWith(month) || text.includes(month.slice(0, 4)), `${month} chosen, ${text} said`);
  });

  suite.step("the range control is used with Tab and Enter", async () => {
    await s.page.goto(`${origin}/`);
    await pageDrawn(s.page);
    const button = s.page.getByRole("button", { name: "1Y", exact: true });
    await button.focus();
    await s.page.keyboard.press("Enter");
    await s.page.waitForFunction(() => new URL(location.href).searchParams.get("range") === "1Y");
    assert.equal(await button.getAttribute("aria-pressed"), "true");
    await s.page.keyboard.press("Tab");
    await s.page.keyboard.press("Enter");
    assert.notEqual(await s.page.evaluate(() => new URL(location.href).searchParams.get("range")), "1Y");
  });

  suite.step("the failure dialog takes the focus", async () => {
    await s.page.goto(`${origin}/`);
    await pageDrawn(s.page);
    await s.page.route("**/api/sync", (route) => route.fulfill({ status: 502, body: "" }));
    await s.page.getByRole("button", { name: "Update Prices", exact: true }).click();
    await s.page.getByRole("alertdialog").waitFor();
    assert.equal(await focused(s.page), "button: Reload");
    assert.deepEqual(await axeViolations(s.page), []);
    await s.page.screenshot({ path: join(shots, "demo-sync-failed-1280-light.png") });
    await s.page.unroute("**/api/sync");
  });

  suite.step("the open backup in the editor stands out in the dark theme", async () => {
    await s.page.emulateMedia({ colorScheme: "dark" });
    await s.page.goto(`${origin}/ledger/editor`);
    await s.page.locator(".cm-content").first().waitFor();
    await s.page.locator(".cm-content").first().click();
    await s.page.keyboard.press("Control+End");
    await s.page.keyboard.insertText("\n; a note\n");
    await s.page.getByText("No errors").waitFor();
    await s.page.getByRole("button", { name: "Save", exact: true }).click();
    await s.page.getByText("Saved personal.ledger").waitFor();
    const version = s.page.locator("aside .versions li button").first();
    await version.click();
    await s.page.locator(".badge", { hasText: "read-only backup" }).waitFor();
    const [open, aside] = await Promise.all([
      version.evaluate((e) => getComputedStyle(e).backgroundColor),
      s.page.locator("aside").evaluate((e) => getComputedStyle(e).backgroundColor),
    ]);
    assert.notEqual(open, aside, "the open backup has a background of its own");
    assert.deepEqual(await axeViolations(s.page), []);
    await s.page.screenshot({ path: join(shots, "demo-editor-backup-1280-dark.png") });
    await s.page.emulateMedia({ colorScheme: "light" });
  });

  suite.step("an unknown page says so and links to every page", async () => {
    await s.page.goto(`${origin}/no/such/page`);
    await s.page.getByRole("heading", { name: "Page not found" }).waitFor();
    assert.ok((await s.page.locator("main").textContent()).includes("/no/such/page"));
    const links = await s.page.locator("main a").evaluateAll((list) => list.map((a) => a.getAttribute("href")));
    assert.deepEqual(links, menuPaths);
  });
});

describe("every page on an empty journal", () => {
  journey("empty", () => {
    const w = makeCustomWorkspace("");
    runUpdate(suite.movra, w);
    return w;
  });
});

test("no console error and no failed request", () => {
  // The failed sync is the one a step asked for.
  assert.deepEqual(
    suite.problems.filter((p) => !p.includes("/api/sync") && !p.includes("status of 502")),
    [],
  );
});

after(() => suite.shutdown());
