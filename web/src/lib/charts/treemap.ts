// Squarified tree-map layout: values laid out as rectangles whose areas are
// in proportion to them, in rows that keep each rectangle close to a square.
export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// Rectangles for `values` (largest first gives the squarest result) filling
// `into`; a value of zero or less gets an empty rectangle.
export function squarify(values: number[], into: Rect): Rect[] {
  const out: Rect[] = values.map(() => ({ x: into.x, y: into.y, w: 0, h: 0 }));
  const order = values.map((v, i) => [v, i] as const).filter(([v]) => v > 0);
  const total = order.reduce((s, [v]) => s + v, 0);
  if (total <= 0 || into.w <= 0 || into.h <= 0) return out;
  const scale = (into.w * into.h) / total;
  let { x, y, w, h } = into;
  let row: (readonly [number, number])[] = [];
  let rowArea = 0;

  // The worst aspect ratio of a row of areas along a side of length `side`.
  const worst = (areas: number[], sum: number, side: number) => {
    const max = Math.max(...areas);
    const min = Math.min(...areas);
    return Math.max((side * side * max) / (sum * sum), (sum * sum) / (side * side * min));
  };
  const place = () => {
    const horizontal = w >= h;
    const side = horizontal ? h : w;
    const thick = rowArea / side;
    let at = horizontal ? y : x;
    for (const [v, i] of row) {
      const length = (v * scale) / thick;
      out[i] = horizontal ? { x, y: at, w: thick, h: length } : { x: at, y, w: length, h: thick };
      at += length;
    }
    if (horizontal) {
      x += thick;
      w -= thick;
    } else {
      y += thick;
      h -= thick;
    }
    row = [];
    rowArea = 0;
  };

  for (const item of order) {
    const area = item[0] * scale;
    const side = Math.min(w, h);
    const areas = row.map(([v]) => v * scale);
    if (row.length && worst([...areas, area], rowArea + area, side) > worst(areas, rowArea, side))
      place();
    row.push(item);
    rowArea += area;
  }
  if (row.length) place();
  return out;
}
