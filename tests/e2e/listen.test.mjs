// The app from another address than the default one: node --test listen.test.mjs <movra binary>
// With MOVRA_LISTEN set to a second loopback address the page shell must load
// the front end from the server the page was opened on, not from 127.0.0.1.
import assert from "node:assert/strict";
import { after, before, describe } from "node:test";
import { BrowserSuite, makeWorkspace, pageDrawn, runUpdate, startServer } from "./harness.mjs";

const suite = new BrowserSuite("listen.test.mjs");
const address = "127.0.0.2";
const site = `http://${address}:7500`;

describe("movra listening on another address", () => {
  before(async () => {
    const workspace = makeWorkspace();
    workspace.env = { MOVRA_LISTEN: address };
    workspace.origin = site;
    suite.workspaces.push(workspace);
    runUpdate(suite.movra, workspace);
    suite.server = await startServer(suite.movra, workspace);
  });

  after(() => suite.shutdown());

  suite.step("every page's code comes from the page's own server, and the pages draw", async () => {
    const page = await suite.newPage();
    const requested = [];
    page.on("request", (req) => requested.push(req.url()));
    for (const [path, title] of [
      ["/", "Overview"],
      ["/assets/balance", "Balance"],
      ["/ledger/posting", "Postings"],
    ]) {
      const response = await page.goto(`${site}${path}`);
      assert.equal(response.status(), 200);
      assert.doesNotMatch(await response.text(), /127\.0\.0\.1/);
      await page.locator("main h1", { hasText: title }).first().waitFor();
      await pageDrawn(page);
    }
    assert.ok(requested.some((url) => url.startsWith(`${site}/static/_app/immutable/`)));
    assert.deepEqual(
      requested.filter((url) => !url.startsWith(`${site}/`) && !url.startsWith("data:")),
      [],
    );
    assert.deepEqual(suite.problems, []);
  });
});
