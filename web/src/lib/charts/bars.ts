// Where the bars of a bar chart go, in values: per series and category the
// span [from, to] of its bar. Stacked bars pile positives up from zero and
// negatives down from it, so that a month with sales still reads right.
export interface Bar {
  name: string;
  values: number[];
  colour?: string;
  // A colour per category, where a bar's colour tells something (its sign).
  colours?: string[];
  // The account the bars are, for a legend entry that links to its page.
  account?: string;
}

export interface Bars {
  spans: [number, number][][];
  low: number;
  high: number;
}

export function barSpans(values: number[][], stacked: boolean): Bars {
  const categories = Math.max(0, ...values.map((v) => v.length));
  const up = new Array<number>(categories).fill(0);
  const down = new Array<number>(categories).fill(0);
  let low = 0;
  let high = 0;
  const spans = values.map((series) =>
    series.map((v, i): [number, number] => {
      let span: [number, number];
      if (!stacked) span = v >= 0 ? [0, v] : [v, 0];
      else if (v >= 0) span = [up[i], (up[i] += v)];
      else span = [(down[i] += v), down[i] - v];
      low = Math.min(low, span[0]);
      high = Math.max(high, span[1]);
      return span;
    }),
  );
  return { spans, low, high };
}

// Every k-th category label, so that labels about `chars` wide do not overlap.
export function labelStep(count: number, width: number, chars: number): number {
  const room = chars * 6.5 + 10;
  return Math.max(1, Math.ceil((count * room) / Math.max(1, width)));
}
