// Account trees from colon-separated names: every ancestor appears, parents
// come before their children, siblings in name order.

export interface TreeRow<T> {
  name: string;
  label: string;
  depth: number;
  parent: string | null;
  hasChildren: boolean;
  value: T | undefined;
}

function ancestors(name: string): string[] {
  const parts = name.split(":");
  return parts.map((_, i) => parts.slice(0, i + 1).join(":"));
}

export function buildTree<T>(entries: Record<string, T> | Map<string, T>): TreeRow<T>[] {
  const values = entries instanceof Map ? entries : new Map(Object.entries(entries));
  const names = new Set<string>();
  for (const name of values.keys()) for (const a of ancestors(name)) names.add(a);
  // Comparing segment lists keeps "A:B" next to "A" even when "A-C" sorts between them.
  const sorted = [...names].sort((a, b) => {
    const x = a.split(":");
    const y = b.split(":");
    for (let i = 0; i < Math.min(x.length, y.length); i++) {
      if (x[i] !== y[i]) return x[i] < y[i] ? -1 : 1;
    }
    return x.length - y.length;
  });
  const parents = new Set<string>();
  for (const name of sorted) {
    const cut = name.lastIndexOf(":");
    if (cut > 0) parents.add(name.slice(0, cut));
  }
  return sorted.map((name) => {
    const cut = name.lastIndexOf(":");
    return {
      name,
      label: cut >= 0 ? name.slice(cut + 1) : name,
      depth: name.split(":").length - 1,
      parent: cut >= 0 ? name.slice(0, cut) : null,
      hasChildren: parents.has(name),
      value: values.get(name),
    };
  });
}

// Nested form for tree maps: each node's value is its own plus its descendants'.
export interface TreeNode {
  name: string;
  path: string;
  value: number;
  children: TreeNode[];
}

export function nestTree(amounts: Record<string, number>): TreeNode[] {
  const roots: TreeNode[] = [];
  const nodes = new Map<string, TreeNode>();
  for (const row of buildTree(amounts)) {
    const node: TreeNode = { name: row.label, path: row.name, value: 0, children: [] };
    nodes.set(row.name, node);
    if (row.parent) nodes.get(row.parent)!.children.push(node);
    else roots.push(node);
  }
  for (const [name, amount] of Object.entries(amounts)) {
    for (const a of ancestors(name)) nodes.get(a)!.value += amount;
  }
  return roots;
}
