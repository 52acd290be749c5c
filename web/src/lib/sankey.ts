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

export interface SankeyNode {
  name: string;
  value: number;
  column: number;
  x: number;
  y: number;
  height: number;
}

export interface SankeyLink extends Flow {
  // The band's top at its source and at its target, and its thickness.
  sy: number;
  ty: number;
  width: number;
}

// Where a sankey's nodes and links go in a box of `width` × `height`: a node
// stands in the column of its longest path from a source, the accounts the
// money ends in stand in the last column, each column is ordered by where its
// money comes from, and a node is as tall as the larger of what comes in and
// what goes out. `flows` must have no cycle (see acyclicFlows).
export function sankeyLayout(
  flows: Flow[],
  {
    width,
    height,
    nodeWidth = 16,
    gap = 10,
  }: { width: number; height: number; nodeWidth?: number; gap?: number },
): { nodes: SankeyNode[]; links: SankeyLink[] } {
  const into = new Map<string, Flow[]>();
  const out = new Map<string, Flow[]>();
  const names: string[] = [];
  for (const f of flows) {
    for (const n of [f.source, f.target]) {
      if (into.has(n)) continue;
      into.set(n, []);
      out.set(n, []);
      names.push(n);
    }
    out.get(f.source)!.push(f);
    into.get(f.target)!.push(f);
  }
  const sum = (list: Flow[]) => list.reduce((s, f) => s + f.value, 0);
  const column = new Map<string, number>();
  const depth = (name: string): number => {
    let d = column.get(name);
    if (d === undefined) {
      d = Math.max(-1, ...into.get(name)!.map((f) => depth(f.source))) + 1;
      column.set(name, d);
    }
    return d;
  };
  names.forEach(depth);
  const last = Math.max(0, ...column.values());
  for (const n of names)
    if (out.get(n)!.length === 0 && into.get(n)!.length > 0) column.set(n, last);

  const nodes = new Map<string, SankeyNode>();
  const columns: SankeyNode[][] = Array.from({ length: last + 1 }, () => []);
  const step = last > 0 ? (width - nodeWidth) / last : 0;
  for (const n of names) {
    const c = column.get(n)!;
    const node = {
      name: n,
      value: Math.max(sum(into.get(n)!), sum(out.get(n)!)),
      column: c,
      x: c * step,
      y: 0,
      height: 0,
    };
    nodes.set(n, node);
    columns[c].push(node);
  }
  const scale = Math.min(
    ...columns.map(
      (list) =>
        (height - gap * (list.length - 1)) /
        Math.max(
          1e-9,
          list.reduce((s, n) => s + n.value, 0),
        ),
    ),
  );
  // Column by column, a node goes where the money that feeds it sits, the
  // larger first among those fed from the same place.
  const centre = (n: SankeyNode) => {
    const feeds = into.get(n.name)!;
    if (feeds.length === 0) return -n.value;
    return (
      sum(
        feeds.map((f) => ({
          ...f,
          value: f.value * (nodes.get(f.source)!.y + nodes.get(f.source)!.height / 2),
        })),
      ) / sum(feeds)
    );
  };
  for (const list of columns) {
    list.sort((a, b) => centre(a) - centre(b) || b.value - a.value);
    let y = 0;
    for (const n of list) {
      n.height = Math.max(1, n.value * scale);
      n.y = y;
      y += n.height + gap;
    }
  }

  const links: SankeyLink[] = flows.map((f) => ({
    ...f,
    sy: 0,
    ty: 0,
    width: Math.max(1, f.value * scale),
  }));
  const at = (name: string) => nodes.get(name)!;
  const fromEach = new Map<string, number>();
  const intoEach = new Map<string, number>();
  for (const l of [...links].sort((a, b) => at(a.target).y - at(b.target).y)) {
    const offset = fromEach.get(l.source) ?? 0;
    l.sy = at(l.source).y + offset;
    fromEach.set(l.source, offset + l.width);
  }
  for (const l of [...links].sort((a, b) => at(a.source).y - at(b.source).y)) {
    const offset = intoEach.get(l.target) ?? 0;
    l.ty = at(l.target).y + offset;
    intoEach.set(l.target, offset + l.width);
  }
  return { nodes: [...nodes.values()], links };
}
