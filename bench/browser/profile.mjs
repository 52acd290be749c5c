// Where a page's time goes while it opens, from Chromium's sampling profiler:
//   ip netns exec <ns> node bench/browser/profile.mjs [build/movra] /assets/allocation [--top N]
// Prints the main thread's CPU time and the functions with the most self
// time (warm: the page is opened once before the profiled open).
import { rmSync } from "node:fs";
import { resolve } from "node:path";
import { generatedWorkspace, launchBrowser, measureOpen, startServer } from "./support.mjs";

const args = process.argv.slice(2);
const topAt = args.indexOf("--top");
const top = topAt >= 0 ? Number(args[topAt + 1]) : 25;
const plain = args.filter((a, i) => !a.startsWith("--") && args[i - 1] !== "--top");
const movra = resolve(plain.find((a) => !a.startsWith("/")) ?? "build/movra");
const path = plain.find((a) => a.startsWith("/")) ?? "/";
const origin = "http://127.0.0.1:7500";

const workspace = generatedWorkspace(movra);
const server = await startServer(movra, workspace);
const browser = await launchBrowser();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  await measureOpen(page, `${origin}${path}`);
  await page.goto("about:blank");
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const metrics = async () =>
    Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
  await cdp.send("Profiler.enable");
  await cdp.send("Profiler.setSamplingInterval", { interval: 100 });
  if (top > 0) await cdp.send("Profiler.start");
  const before = await metrics();
  const times = await measureOpen(page, `${origin}${path}`);
  const after = await metrics();
  const { profile } = top > 0 ? await cdp.send("Profiler.stop") : { profile: { nodes: [], samples: [], startTime: 0, endTime: 0 } };
  const interval = (profile.endTime - profile.startTime) / 1000 / Math.max(1, profile.samples.length);
  const self = new Map();
  const counts = new Map();
  for (const id of profile.samples) counts.set(id, (counts.get(id) ?? 0) + 1);
  for (const node of profile.nodes) {
    const { functionName, url, lineNumber } = node.callFrame;
    const file = url.split("/").pop() || "(native)";
    const key = `${functionName || "(anonymous)"}  ${file}:${lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (counts.get(node.id) ?? 0) * interval);
  }
  console.log(`${path}: drawn at ${times.drawn.toFixed(0)} ms, JSON at ${times.json.toFixed(0)} ms`);
  // CPU time of the page's main thread, which a busy machine does not stretch
  // the way it stretches the wall-clock figures.
  const spent = (name) => ((after[name] - before[name]) * 1000).toFixed(0);
  console.log(
    `main thread CPU ${spent("ThreadTime")} ms; tasks ${spent("TaskDuration")}, script ${spent("ScriptDuration")}, ` +
      `layout ${spent("LayoutDuration")}, style ${spent("RecalcStyleDuration")} ms (wall)`,
  );
  const rows = [...self.entries()].sort((a, b) => b[1] - a[1]).slice(0, top);
  for (const [key, ms] of rows) console.log(`${ms.toFixed(1).padStart(8)} ms  ${key}`);
} finally {
  await browser.close();
  await server.stopAndWait();
  rmSync(workspace.dir, { recursive: true, force: true });
}
