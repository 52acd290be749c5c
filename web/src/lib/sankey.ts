// A year's money-flow graph as a sankey diagram needs a graph without
// cycles, but money moves both ways between accounts (a purchase and a sale
// of a fund). Opposite links are netted, and of what remains the largest
// links are kept first; a link that would close a cycle is set aside.
import type { Graph } from "./api/reports";

export interface Flow {
  source: string;
  target: string;
  value: number;
}

export function acyclicFlows(graph: Graph): { kept: Flow[]; dropped: Flow[] } {
  const names = new Map(graph.nodes.map((n) => [n.id, n.name]));
  const net = new Map<string, Flow>();
  for (const link of graph.links) {
    const source = names.get(link.source);
    const target = names.get(link.target);
    if (source === undefined || target === undefined || source === target) continue;
    const [a, b, sign] = source < target ? [source, target, 1] : [target, source, -1];
    const key = `${a}\u0000${b}`;
    const flow = net.get(key) ?? { source: a, target: b, value: 0 };
    flow.value += sign * link.value;
    net.set(key, flow);
  }
  const flows = [...net.values()]
    .map((f) => (f.value < 0 ? { source: f.target, target: f.source, value: -f.value } : f))
    .filter((f) => f.value > 0.005)
    .sort((x, y) => y.value - x.value);

  const out = new Map<string, Set<string>>();
  const reaches = (from: string, to: string) => {
    const seen = new Set<string>([from]);
    const stack = [from];
    while (stack.length) {
      const node = stack.pop()!;
      if (node === to) return true;
      for (const next of out.get(node) ?? []) {
        if (!seen.has(next)) {
          seen.add(next);
          stack.push(next);
        }
      }
    }
    return false;
  };
  const kept: Flow[] = [];
  const dropped: Flow[] = [];
  for (const flow of flows) {
    if (reaches(flow.target, flow.source)) {
      dropped.push(flow);
      continue;
    }
    kept.push(flow);
    if (!out.has(flow.source)) out.set(flow.source, new Set());
    out.get(flow.source)!.add(flow.target);
  }
  return { kept, dropped };
}
