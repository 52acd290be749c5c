// The time from starting `movra serve` to its port accepting connections,
// and to the journal's data being current, on generated ten-year journals:
// a normal start (the database holds the journal as it is) and a start after
// the journal changed while the server was down (the start syncs it).
//
//   ip netns exec <namespace> node bench/start.mjs build/movra [--before OLD] [--per-day "4 16 32"] [--runs N]
//
// --before runs another movra binary on the same workspaces, in turn with
// the first, for a side-by-side table. Needs port 7500.
//
// Then, after a run that built every answer ("The reports are ready"), a
// normal start asks every GET route of the route table (bench/route_speed
// --list) once, one after another, as soon as the port accepts: the slowest
// first answer, the route it was, and the median; then each route's first
// answer (the median of the runs), slowest first.
//
// --workspace DIR serves the workspace whose movra.yaml is in DIR (filled
// beforehand, e.g. by bench/fill_workspace at a million postings) instead of
// generating journals: normal starts and first answers only, since a start
// after a change would sync the whole journal.
import { spawn, spawnSync } from "node:child_process";
import { appendFileSync, closeSync, openSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import net from "node:net";
import { dirname, join, resolve } from "node:path";
import { generatedWorkspace, median } from "./browser/support.mjs";

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args.splice(i, 2)[1] : fallback;
};
const before = option("--before", null);
const perDays = option("--per-day", "4 16 32").split(/[ ,]+/).map(Number);
const runs = Number(option("--runs", "3"));
const given = option("--workspace", null);
if (!args[0]) {
  console.error('usage: node bench/start.mjs <movra> [--before OLD] [--per-day "4 16 32"] [--runs N]');
  process.exit(2);
}
const movra = resolve(args[0]);
const binaries = before ? [["before", resolve(before)], ["after", movra]] : [["movra", movra]];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const connects = () =>
  new Promise((done) => {
    const socket = net.connect({ host: "127.0.0.1", port: 7500 });
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("error", () => done(false));
  });

async function status() {
  try {
    const res = await fetch("http://127.0.0.1:7500/api/status");
    return res.ok ? await res.json() : null;
  } catch {
    return null;
  }
}

// `movra serve` on the workspace, its output in serve.log.
function serve(binary, workspace) {
  const log = openSync(join(workspace.dir, "serve.log"), "w");
  const child = spawn(binary, ["serve"], {
    cwd: workspace.dir,
    env: { ...process.env, MOVRA_CONFIG: workspace.configPath },
    stdio: ["ignore", log, log],
  });
  closeSync(log);
  return { child, exited: new Promise((r) => child.once("exit", r)) };
}

// Milliseconds from the spawn to the port open, and to the data current
// (no sync running and the transactions answered).
async function start(binary, workspace) {
  const t0 = performance.now();
  const { child, exited } = serve(binary, workspace);
  try {
    while (!(await connects())) {
      if (child.exitCode !== null) throw new Error(`movra serve ended: see ${workspace.dir}/serve.log`);
      await sleep(1);
    }
    const open = performance.now() - t0;
    for (;;) {
      const s = await status();
      if (s && !s.syncing) break;
      await sleep(5);
    }
    await fetch("http://127.0.0.1:7500/api/transaction").then((r) => r.arrayBuffer());
    return { open, current: performance.now() - t0 };
  } finally {
    child.kill("SIGTERM");
    await exited;
  }
}

// Serves until every answer is built and kept ("The reports are ready").
async function built(binary, workspace) {
  const logPath = join(workspace.dir, "serve.log");
  const { child, exited } = serve(binary, workspace);
  try {
    while (!readFileSync(logPath, "utf8").includes("The reports are ready")) {
      if (child.exitCode !== null) throw new Error(`movra serve ended: see ${logPath}`);
      await sleep(20);
    }
  } finally {
    child.kill("SIGTERM");
    await exited;
  }
}

// Reads an answer as the server sends it, with the codings Chromium asks
// for and without unpacking it: the time is the server's, not the client's.
const fetchAsSent = (path) =>
  new Promise((done, fail) => {
    const req = http.get(
      { host: "127.0.0.1", port: 7500, path, headers: { "Accept-Encoding": "gzip, deflate, br, zstd" } },
      (res) => {
        res.on("data", () => {});
        res.on("end", done);
        res.on("error", fail);
      },
    );
    req.on("error", fail);
  });

// Milliseconds of each route's first answer after a normal start, asked one
// after another from the moment the port accepts.
async function firstAnswers(binary, workspace, routes) {
  const { child, exited } = serve(binary, workspace);
  try {
    while (!(await connects())) {
      if (child.exitCode !== null) throw new Error(`movra serve ended: see ${workspace.dir}/serve.log`);
      await sleep(1);
    }
    const times = {};
    for (const route of routes) {
      const t0 = performance.now();
      await fetchAsSent(route);
      times[route] = performance.now() - t0;
    }
    return times;
  } finally {
    child.kill("SIGTERM");
    await exited;
  }
}

const listRoutes = (workspace) => {
  const list = spawnSync(join(dirname(movra), "bench", "route_speed"), ["--list", workspace.configPath], {
    encoding: "utf8",
  });
  if (list.status !== 0) throw new Error(`route_speed --list failed: ${list.stderr}`);
  // An account the data does not hold is answered too (404).
  return [...list.stdout.split("\n").filter(Boolean), "/api/account?name=Nope"];
};

const rows = [];
const firsts = [];
const perRoute = [];
let edits = 0;
for (const perDay of given ? ["given"] : perDays) {
  const workspace = given
    ? { dir: resolve(given), configPath: join(resolve(given), "movra.yaml"), env: {} }
    : generatedWorkspace(movra, { perDay });
  const journal = join(workspace.dir, "journal.ledger");
  const change = () =>
    appendFileSync(journal, `\n2024/03/30 Start bench ${++edits}\n    Expenses:Food    1 INR\n    Assets:Checking\n`);
  const figures = {};
  for (const [name] of binaries) figures[name] = { normal: [], changed: [], current: [] };
  for (let run = 0; run < runs; run++) {
    for (const [name, binary] of binaries) {
      await start(binary, workspace); // leaves the database holding the journal
      figures[name].normal.push((await start(binary, workspace)).open);
      if (given) continue;
      change();
      const changed = await start(binary, workspace);
      figures[name].changed.push(changed.open);
      figures[name].current.push(changed.current);
    }
  }
  const routes = listRoutes(workspace);
  for (const [name, binary] of binaries) {
    const slowest = [];
    const medians = [];
    let worst = "";
    const each = {};
    for (let run = 0; run < runs; run++) {
      await built(binary, workspace);
      const times = await firstAnswers(binary, workspace, routes);
      for (const [route, ms] of Object.entries(times)) (each[route] ??= []).push(ms);
      const sorted = Object.entries(times).sort((a, b) => b[1] - a[1]);
      slowest.push(sorted[0][1]);
      if (run === 0) worst = sorted[0][0];
      medians.push(median(Object.values(times)));
    }
    firsts.push({
      "postings/day": perDay,
      binary: name,
      routes: routes.length,
      "slowest first answer (ms)": Math.round(median(slowest)),
      "slowest route": worst,
      "median first answer (ms)": Number(median(medians).toFixed(1)),
    });
    for (const [route, times] of Object.entries(each))
      perRoute.push({
        "postings/day": perDay,
        binary: name,
        route,
        "first answer (ms)": Number(median(times).toFixed(1)),
        // The first run computes what the runs before did not ask.
        "in the first run (ms)": Number(times[0].toFixed(1)),
      });
  }
  for (const [name] of binaries) {
    const f = figures[name];
    rows.push({
      "postings/day": perDay,
      binary: name,
      "normal start: port open (ms)": Math.round(median(f.normal)),
      "changed journal: port open (ms)": given ? "-" : Math.round(median(f.changed)),
      "changed journal: data current (ms)": given ? "-" : Math.round(median(f.current)),
    });
  }
  if (!given) rmSync(workspace.dir, { recursive: true, force: true });
}
console.table(rows);
console.log("First answer of every route after a normal start:");
console.table(firsts);
console.log("Each route's first answer after a normal start (median of the runs), slowest first:");
console.table(perRoute.sort((a, b) => b["first answer (ms)"] - a["first answer (ms)"]));
