// Every answer agrees with its declared type: node shapes.test.mjs <movra binary>
// The front end declares the answer of each GET route once, in the table
// Routes of web/src/lib/api/routes.ts. This starts the real `movra serve`
// on the demo workspace, on a generated ten-year journal (taxed under the
// statute, with a benchmark) and on an empty journal, asks every route of
// the table with the parameters the pages send, and fails, naming the route
// and the member, where an answer holds a member its type lacks, lacks a
// member its type requires, or holds a value of another JSON type (a Date
// member: RFC 3339 text). No browser: the server alone on port 7500.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  makeCustomWorkspace,
  makeDemoWorkspace,
  origin,
  removeWorkspace,
  runUpdate,
  sourceDir,
  startMarketsim,
  startServer,
} from "./harness.mjs";

const { datePaths, disagreements, loadRoutes } = await import(join(sourceDir, "web", "scripts", "answer-types.mjs"));

const given = process.argv[2] ?? process.env.MOVRA_BINARY;
if (!given) {
  console.error("usage: node shapes.test.mjs <path to the movra binary> (or set MOVRA_BINARY)");
  process.exit(2);
}
const movra = resolve(given);

// The addresses each route is asked at, as the pages ask them; `names`
// holds accounts of the journal served (an investment, a loan, a group of
// two levels), found from its own answers.
const listing = ["offset=0&limit=200", "offset=200&limit=200", "q=Expenses&offset=0&limit=200", "from=2020-04-01&to=2021-03-31&offset=0&limit=1000"];
const addresses = {
  "/api/returns/group": (n) => [n.group, n.investment].filter(Boolean).map((a) => `account=${encodeURIComponent(a)}`),
  "/api/query/postings": () => listing,
  "/api/query/transactions": () => [...listing, "offset=0&limit=1"],
  "/api/query/prices": () => listing,
  "/api/account": (n) =>
    [n.investment, n.loan, n.group, "Assets:Checking", "Expenses"]
      .filter((a) => a && n.accounts.some((b) => b === a || b.startsWith(`${a}:`)))
      .flatMap((a) => [
        `name=${encodeURIComponent(a)}&offset=0&limit=200`,
        `name=${encodeURIComponent(a)}&q=amount%3E0&from=2020-04-01&offset=0&limit=200`,
        // The register alone, as the page asks for the windows after the first.
        `name=${encodeURIComponent(a)}&part=register&offset=200&limit=200`,
        `name=${encodeURIComponent(a)}&q=amount%3E0&from=2020-04-01&part=register&offset=0&limit=1000`,
      ]),
};

async function fetchJSON(address) {
  const res = await fetch(`${origin}${address}`);
  const text = await res.text();
  assert.equal(res.status, 200, `GET ${address} answered ${res.status}: ${text.slice(0, 200)}`);
  return JSON.parse(text);
}

async function namesOf() {
  const { accounts } = await fetchJSON("/api/editor/files");
  const gains = (await fetchJSON("/api/gain")).gain_timeline_breakdown ?? [];
  const investment = gains.map((g) => g.account).find((a) => a.split(":").length > 2);
  const group = investment?.split(":").slice(0, 2).join(":");
  const loan = accounts.find((a) => a.startsWith("Liabilities:"));
  return { accounts, investment, group, loan };
}

const { checker, routes } = loadRoutes();

// Every route of the table asked and checked; the lines of what disagrees.
async function checkServed(label) {
  while ((await fetchJSON("/api/status")).syncing) await new Promise((r) => setTimeout(r, 50));
  const names = await namesOf();
  const found = [];
  for (const { path, type } of routes) {
    // One line for each place of a route, however many addresses show it.
    const seen = new Set();
    const queries = addresses[path]?.(names) ?? [""];
    for (const query of queries) {
      const address = query ? `${path}?${query}` : path;
      for (const d of disagreements(checker, type, await fetchJSON(address))) {
        if (seen.has(`${d.shape} ${d.message}`)) continue;
        seen.add(`${d.shape} ${d.message}`);
        const more = d.count > 1 ? ` (and ${d.count - 1} more at ${d.shape})` : "";
        found.push(`${label}: GET ${address}: ${d.path} ${d.message}${more}`);
      }
    }
  }
  return found;
}

// The check itself, on a table of one route (tests/fixtures/shapes/routes.ts):
// each change of a sound answer and the disagreement it must find.
describe("the check of an answer against its type", () => {
  const fixture = loadRoutes(join(sourceDir, "tests", "fixtures", "shapes", "routes.ts"));
  const [{ type }] = fixture.routes;
  const day = "2023-04-01T00:00:00Z";
  const sound = () => ({
    count: 1,
    name: "x",
    open: false,
    day,
    stamp: "2023-04-01T05:30:00+05:30",
    parent: null,
    status: "found",
    exists: true,
    rows: [{ day, label: "a" }, { day, label: "b" }],
    by_name: { "Assets:Bank": { day, label: "c" } },
    range: [0, 2],
    shape: { kind: "square", side: 2 },
    reasons: { xirr: "no_index" },
  });
  const check = (answer) => disagreements(fixture.checker, type, answer).map((d) => [d.path, d.message, d.count]);

  test("a sound answer, with and without its optional member, agrees", () => {
    assert.deepEqual(check(sound()), []);
    assert.deepEqual(check({ ...sound(), note: "n", parent: "Assets", reasons: {} }), []);
  });

  const cases = [
    ["a member renamed in the answer", (a) => ((a.counted = a.count), delete a.count), [["counted", "is in the answer but not in the type", 1], ["count", "is in the type but missing from the answer", 1]]],
    ["a number written as text", (a) => (a.count = "1"), [["count", 'is string "1", the type says number', 1]]],
    ["a boolean as a number", (a) => (a.open = 0), [["open", "is number 0, the type says boolean", 1]]],
    ["null where the type has none", (a) => (a.name = null), [["name", "is null, the type says string", 1]]],
    ["an optional member of another type", (a) => (a.note = 3), [["note", "is number 3, the type says string", 1]]],
    ["a word outside a union of words", (a) => (a.status = "lost"), [["status", 'is string "lost", the type says "found" | "no_root"', 1]]],
    ["false for a member typed true", (a) => (a.exists = false), [["exists", "is boolean false, the type says true", 1]]],
    ["a Date member holding a day only", (a) => (a.rows[1].day = "2023-04-01"), [["rows[1].day", 'is string "2023-04-01", which is no RFC 3339 date (the type says Date)', 1]]],
    ["a date text member holding no date", (a) => (a.stamp = "soon"), [["stamp", 'is string "soon", which is no RFC 3339 date (the type says DateText)', 1]]],
    ["a member missing from every item", (a) => a.rows.forEach((r) => delete r.label), [["rows[0].label", "is in the type but missing from the answer", 2]]],
    ["a record's value of another shape", (a) => (a.by_name["Assets:Bank"] = 5), [['by_name["Assets:Bank"]', "is number 5, the type says Row", 1]]],
    ["a pair of three", (a) => a.range.push(3), [["range", "has 3 items, the type says [number, number]", 1]]],
    ["a member of the other union member", (a) => (a.shape = { kind: "square", radius: 2 }), [["shape.radius", "is in the answer but not in the type", 1], ["shape.side", "is in the type but missing from the answer", 1]]],
    ["an object where an array belongs", (a) => (a.rows = {}), [["rows", "is an object, the type says Row[]", 1]]],
  ];
  for (const [name, change, expected] of cases) {
    test(`finds ${name}`, () => {
      const answer = sound();
      change(answer);
      assert.deepEqual(check(answer), expected);
    });
  }

  test("finds the Date members the pages' parse reads, and only those", () => {
    assert.deepEqual(datePaths(fixture.checker, type), { day: true, rows: { "[]": { day: true } }, by_name: { "*": { day: true } } });
  });
});

test("the table declares every GET route of the server that answers JSON", () => {
  const paths = routes.map((r) => r.path);
  assert.deepEqual(Object.keys(addresses).filter((p) => !paths.includes(p)), [], "addresses of routes not in the table");
  // The server's route table: every route named there but those posted to
  // and the downloads; the status route is named by its constant.
  const source = readFileSync(join(sourceDir, "src", "http", "routes.cpp"), "utf8");
  const served = source
    .split("\n")
    .filter((line) => !line.includes('"POST"'))
    .flatMap((line) => [...line.matchAll(/"(\/api\/[^"?]*)"/g)].map((m) => m[1]))
    .filter((path) => !path.endsWith("/csv"));
  assert.ok(served.length > 0, "no route found in src/http/routes.cpp");
  if (source.includes('{"GET", kStatusPath')) served.push("/api/status");
  assert.deepEqual([...new Set(served)].filter((p) => !paths.includes(p)), [], "GET routes without an entry in web/src/lib/api/routes.ts");
});

describe("the answers and their types", () => {
  let sim;
  let server = null;
  const workspaces = [];
  process.on("exit", () => server?.stop());
  before(async () => {
    sim = await startMarketsim(movra);
  });
  after(async () => {
    await server?.stopAndWait();
    sim?.stop();
    for (const w of workspaces) if (!process.env.MOVRA_E2E_KEEP) removeWorkspace(w);
  });

  async function agree(label, workspace) {
    workspaces.push(workspace);
    server = await startServer(movra, workspace);
    try {
      const found = await checkServed(label);
      assert.deepEqual(found, [], `answers that disagree with their types in web/src/lib/api:\n${found.join("\n")}`);
    } finally {
      await server.stopAndWait();
      server = null;
    }
  }

  test("on the demo workspace", async () => {
    await agree("demo", makeDemoWorkspace(movra, sim.env));
  });

  test("on a generated journal of ten years, taxed under the statute, with a benchmark", async () => {
    const generator = join(dirname(movra), "bench", "gen_journal");
    assert.ok(existsSync(generator), `${generator} is missing: build the bench targets`);
    const workspace = makeCustomWorkspace("", generatedConfig, sim.env);
    const journal = join(workspace.dir, "personal.ledger");
    const made = spawnSync(generator, ["--years", "10", "--out", journal], { encoding: "utf8" });
    assert.equal(made.status, 0, made.stderr);
    runUpdate(movra, workspace, ["update"]);
    await agree("generated", workspace);
  });

  test("on an empty journal", async () => {
    const workspace = makeCustomWorkspace("");
    runUpdate(movra, workspace);
    await agree("empty", workspace);
  });
});

// The configuration of scripts/answer-workspaces' generated workspace, with
// the statute's tax rules and a benchmark, so that their members are there,
// and prices the simulator has for every fund.
const generatedConfig = `commodities:
  - {name: NIFTY, type: mutualfund, code: 120716, harvest: 365, tax_category: equity}
  - {name: PPFAS, type: mutualfund, code: 122639, harvest: 365, tax_category: equity}
  - {name: ABCBF, type: mutualfund, code: 119533, tax_category: debt}
  - {name: ICICIGOLD, type: mutualfund, code: 119132, tax_category: debt}
allocation_targets:
  - {name: Equity, target: 60, accounts: [Assets:Equity:*]}
  - {name: Debt, target: 40, accounts: [Assets:Debt:*, Assets:Gold:*]}
schedule_al:
  - {code: bank, accounts: [Assets:Checking]}
  - {code: liability, accounts: [Liabilities:*]}
retirement: {swr: 3.5}
tax_rules: statute
benchmark: {name: NIFTY50, type: mutualfund, code: 120716}
`;
