// What the browser tests need around the browser: a throw-away workspace
// with the sample journal, a `movra serve` child on port 7500, and Debian's
// chromium driven through playwright-core (installed with the front end).
import { spawn, spawnSync } from "node:child_process";
import {
  accessSync,
  closeSync,
  constants,
  copyFileSync,
  mkdirSync,
  mkdtempSync,
  openSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import { tmpdir } from "node:os";
import { delimiter, dirname, join, resolve } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

export const sourceDir = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const origin = "http://127.0.0.1:7500";

const require = createRequire(join(sourceDir, "web", "package.json"));

export function loadPlaywright() {
  try {
    return require("playwright-core");
  } catch (err) {
    throw new Error(
      `playwright-core is not installed in ${join(sourceDir, "web")}: run \`npm ci\` there ` +
        `(${err.message})`,
    );
  }
}

function executable(path) {
  try {
    accessSync(path, constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

// MOVRA_CHROMIUM, else the first of chromium / chromium-browser on PATH.
export function findChromium() {
  const chosen = process.env.MOVRA_CHROMIUM;
  if (chosen) {
    if (!executable(chosen)) {
      throw new Error(`MOVRA_CHROMIUM is set to ${chosen}, which is not an executable file`);
    }
    return chosen;
  }
  for (const dir of (process.env.PATH ?? "").split(delimiter).filter(Boolean)) {
    for (const name of ["chromium", "chromium-browser"]) {
      const path = join(dir, name);
      if (executable(path)) return path;
    }
  }
  throw new Error(
    "chromium was not found: the browser tests need Debian's chromium package " +
      "(scripts/setup installs it: apt-get install chromium), on PATH as `chromium` or " +
      "`chromium-browser`, or named by MOVRA_CHROMIUM",
  );
}

export const chromiumArgs = [
  "--headless",
  "--disable-gpu",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// The sample workspace with absolute paths, so that nothing depends on the
// directory movra runs in. `journal` names another journal file to copy in
// place of the sample's; `config` holds lines added to the configuration.
export function makeWorkspace({ journal: source, config: extra = "" } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "movra-e2e-"));
  const sample = join(sourceDir, "examples", "sample");
  const journal = join(dir, "personal.ledger");
  copyFileSync(source ?? join(sample, "personal.ledger"), journal);
  let config = readFileSync(join(sample, "movra.yaml"), "utf8");
  config = config
    .replace(/^journal_path:.*$/m, `journal_path: ${JSON.stringify(journal)}`)
    .replace(/^db_path:.*$/m, `db_path: ${JSON.stringify(join(dir, "movra.db"))}`);
  if (!config.includes(journal)) throw new Error("the sample configuration has no journal_path");
  config += extra;
  const configPath = join(dir, "movra.yaml");
  writeFileSync(configPath, config);
  const screenshots = join(dir, "screenshots");
  mkdirSync(screenshots);
  return { dir, configPath, screenshots };
}

export function removeWorkspace(workspace) {
  rmSync(workspace.dir, { recursive: true, force: true });
}

// workspace.env (optional) adds variables, such as the simulator's addresses.
// The server listens on the default address unless workspace.env names
// another (then workspace.origin says where it answers).
function movraEnv(workspace) {
  const env = { ...process.env, MOVRA_CONFIG: workspace.configPath };
  delete env.MOVRA_LISTEN;
  return { ...env, ...workspace.env };
}

export function runUpdate(movra, workspace, args = ["update", "-j"]) {
  const run = spawnSync(movra, args, {
    cwd: workspace.dir,
    env: movraEnv(workspace),
    encoding: "utf8",
    timeout: 180_000,
  });
  const command = `movra ${args.join(" ")}`;
  if (run.error) throw new Error(`${command} did not run: ${run.error.message}`);
  if (run.status !== 0) {
    throw new Error(`${command} exited with ${run.status}:\n${run.stdout}${run.stderr}`);
  }
}

// tools/marketsim from the same build as the movra binary (or MOVRA_MARKETSIM)
// on a free loopback port. env holds the MOVRA_*_URL variables pointing at it.
export async function startMarketsim(movra) {
  const binary =
    process.env.MOVRA_MARKETSIM ?? join(dirname(movra), "tools", "marketsim", "marketsim");
  if (!executable(binary)) {
    throw new Error(`the market simulator ${binary} is missing: build the marketsim target`);
  }
  const dir = mkdtempSync(join(tmpdir(), "movra-sim-"));
  const portFile = join(dir, "port");
  const child = spawn(binary, ["--port", "0", "--port-file", portFile], { stdio: "ignore" });
  const deadline = Date.now() + 10_000;
  let port = "";
  while (!port) {
    try {
      port = readFileSync(portFile, "utf8").trim();
    } catch {
      // not written yet
    }
    if (!port && (child.exitCode !== null || Date.now() > deadline)) {
      child.kill("SIGKILL");
      throw new Error("the market simulator did not start");
    }
    if (!port) await sleep(50);
  }
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    env: { MOVRA_AMFI_URL: url, MOVRA_MFNAV_URL: url, MOVRA_YAHOO_URL: url, MOVRA_LUMORA_URL: url },
    stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill("SIGTERM");
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// A workspace written by `movra init` (the demo journal since 2014 with its
// configuration) and filled by `movra update` from the simulator.
export function makeDemoWorkspace(movra, env) {
  const dir = mkdtempSync(join(tmpdir(), "movra-e2e-"));
  const workspace = { dir, configPath: join(dir, "movra.yaml"), env };
  runUpdate(movra, workspace, ["init"]);
  runUpdate(movra, workspace, ["update"]);
  return workspace;
}

// A workspace with the given journal text and configuration lines (paths added).
export function makeCustomWorkspace(journalText, configText = "", env = {}) {
  const dir = mkdtempSync(join(tmpdir(), "movra-e2e-"));
  const journal = join(dir, "personal.ledger");
  writeFileSync(journal, journalText);
  const configPath = join(dir, "movra.yaml");
  writeFileSync(
    configPath,
    `journal_path: ${JSON.stringify(journal)}\ndb_path: ${JSON.stringify(join(dir, "movra.db"))}\n` +
      `ledger_cli: ledger\ndefault_currency: INR\n${configText}`,
  );
  return { dir, configPath, env };
}

function portAnswers(port) {
  return new Promise((done) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.setTimeout(1000);
    socket.once("connect", () => {
      socket.destroy();
      done(true);
    });
    socket.once("timeout", () => {
      socket.destroy();
      done(false);
    });
    socket.once("error", () => done(false));
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts `movra serve` and resolves once port 7500 answers HTTP. The
// returned object's stop() ends the child; it is safe to call more than once
// and also from an exit hook (it only signals).
export async function startServer(movra, workspace) {
  if (await portAnswers(7500)) {
    throw new Error(
      "port 7500 is already taken by another process; the browser tests need it for " +
        "`movra serve` (stop that process, or run these tests alone)",
    );
  }
  const logPath = join(workspace.dir, "serve.log");
  const logFd = openSync(logPath, "w");
  const child = spawn(movra, ["serve"], {
    cwd: workspace.dir,
    env: movraEnv(workspace),
    stdio: ["ignore", logFd, logFd],
  });
  closeSync(logFd);
  let exited = null;
  const exit = new Promise((done) => {
    child.once("exit", (code, signal) => {
      exited = { code, signal };
      done();
    });
    child.once("error", (err) => {
      exited = { error: err };
      done();
    });
  });
  const server = {
    child,
    logPath,
    log: () => readFileSync(logPath, "utf8"),
    stop() {
      if (exited === null && child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
      }
    },
    async stopAndWait() {
      server.stop();
      const killer = setTimeout(() => exited === null && child.kill("SIGKILL"), 5000);
      await exit;
      clearTimeout(killer);
    },
  };

  const deadline = Date.now() + 30_000;
  for (;;) {
    if (exited !== null) {
      const how = exited.error?.message ?? `exit code ${exited.code}, signal ${exited.signal}`;
      throw new Error(`movra serve ended before answering (${how}):\n${server.log()}`);
    }
    try {
      const res = await fetch(`${workspace.origin ?? origin}/`, { signal: AbortSignal.timeout(2000) });
      await res.arrayBuffer();
      if (res.ok) return server;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      server.stop();
      throw new Error(`movra serve did not answer on port 7500 within 30 s:\n${server.log()}`);
    }
    await sleep(100);
  }
}

// Resolves once the page's data has arrived and every chart on it is drawn.
export async function pageDrawn(page, timeout = 30_000) {
  await page.waitForFunction(
    () => {
      const main = document.querySelector("main");
      if (!main || main.querySelector(".loading")) return false;
      return [...main.querySelectorAll(".chart")].every((c) => c.dataset.drawn === "true");
    },
    null,
    { timeout, polling: 20 },
  );
}

export async function getJSON(route) {
  const res = await fetch(`${origin}${route}`);
  if (!res.ok) throw new Error(`GET ${route} answered ${res.status}`);
  return res.json();
}

// What every browser suite does around its steps: parse the binary argument,
// find the browser, run servers on workspaces, collect the page's problems,
// and clean up however the run ends (a failed run keeps its workspaces).
export class BrowserSuite {
  constructor(script) {
    const given = process.argv[2] ?? process.env.MOVRA_BINARY;
    if (!given) {
      console.error(`usage: node ${script} <path to the movra binary> (or set MOVRA_BINARY)`);
      process.exit(2);
    }
    this.movra = resolve(given);
    // Without the browser nothing here can run: one clear failure, not a list of cancellations.
    try {
      ({ chromium: this.chromium } = loadPlaywright());
      this.executablePath = findChromium();
    } catch (err) {
      console.error(`browser tests cannot run: ${err.message}`);
      process.exit(1);
    }
    this.workspaces = [];
    this.server = null;
    this.browser = null;
    this.pages = [];
    this.failed = false;
    this.interrupted = false;
    this.problems = [];
    this.closing = null;
    // The server must not outlive the runner, however the runner ends.
    process.on("exit", () => this.server?.stop());
    for (const [signal, code] of [
      ["SIGTERM", 143],
      ["SIGINT", 130],
      ["SIGHUP", 129],
    ]) {
      process.once(signal, () => {
        this.interrupted = true;
        this.server?.stop();
        this.shutdown().finally(() => process.exit(code));
      });
    }
  }

  // A synced workspace with `movra serve` on it, in place of the one before.
  async serve(options) {
    this.failed = true;
    const workspace = makeWorkspace(options);
    this.workspaces.push(workspace);
    runUpdate(this.movra, workspace);
    // A page of the server that stops would go on asking it for news.
    await Promise.all(this.pages.splice(0).map((p) => p.close()));
    await this.server?.stopAndWait();
    this.server = await startServer(this.movra, workspace);
    this.failed = false;
    return workspace;
  }

  async launch() {
    this.browser ??= await this.chromium.launch({
      executablePath: this.executablePath,
      headless: true,
      args: chromiumArgs,
      handleSIGINT: false,
      handleSIGTERM: false,
      handleSIGHUP: false,
      timeout: 60_000,
    });
    return this.browser;
  }

  // A page whose console errors, page errors, failed requests and error
  // answers are collected in `problems` (answers of `expected` statuses are
  // part of what a test drives, not problems).
  async newPage(viewport = { width: 1280, height: 800 }, { expected = [] } = {}) {
    const browser = await this.launch();
    const page = await browser.newPage({ viewport });
    this.pages.push(page);
    page.setDefaultTimeout(20_000);
    const problems = this.problems;
    page.on("console", (msg) => {
      if (msg.type() === "error" && !expected.some((s) => msg.text().includes(`status of ${s}`))) {
        problems.push(`console error: ${msg.text()}`);
      }
    });
    page.on("pageerror", (err) => problems.push(`page error: ${err.message}`));
    page.on("requestfailed", (req) => {
      const failure = req.failure()?.errorText ?? "";
      // A download or a page left behind aborts its own requests.
      if (failure === "net::ERR_ABORTED") return;
      problems.push(`request failed: ${req.method()} ${req.url()}: ${failure}`);
    });
    page.on("response", (res) => {
      if (res.status() >= 400 && !expected.includes(res.status())) {
        problems.push(`${res.status()} for ${res.request().method()} ${res.url()}`);
      }
    });
    return page;
  }

  // Screenshots go to MOVRA_E2E_SCREENSHOTS when it is set (kept after the
  // run), else into the first workspace.
  async shot(page, name) {
    const dir = process.env.MOVRA_E2E_SCREENSHOTS ?? this.workspaces[0].screenshots;
    mkdirSync(dir, { recursive: true });
    await page.screenshot({ path: join(dir, `${name}.png`) });
  }

  // Marks the run failed so that the workspaces are kept for a look.
  step(name, fn) {
    test(name, async (t) => {
      try {
        await fn(t);
      } catch (err) {
        this.failed = true;
        throw err;
      }
    });
  }

  // Runs once, from the suite's end or from a signal, whichever comes first.
  // An interrupted run keeps nothing: its failures are the interruption's.
  shutdown() {
    this.closing ??= (async () => {
      if (this.browser) {
        let timer;
        const late = new Promise((r) => (timer = setTimeout(r, 5000)));
        await Promise.race([this.browser.close(), late]).catch(() => {});
        clearTimeout(timer);
      }
      await this.server?.stopAndWait();
      for (const workspace of this.workspaces) {
        if ((this.failed && !this.interrupted) || process.env.MOVRA_E2E_KEEP) {
          console.log(`workspace kept: ${workspace.dir} (screenshots, serve.log)`);
        } else {
          removeWorkspace(workspace);
        }
      }
    })();
    return this.closing;
  }
}

// The serious and critical violations axe-core finds on the page as it is.
export async function axeViolations(page) {
  await page.addScriptTag({ path: join(sourceDir, "web", "node_modules", "axe-core", "axe.min.js") });
  const results = await page.evaluate(() => window.axe.run(document, { resultTypes: ["violations"] }));
  return results.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join(", ")}`);
}
