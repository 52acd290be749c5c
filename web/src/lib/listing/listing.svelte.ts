// The state of a page listed from a windowed route: the query and the time
// range, read from the address once so that a deep link asks only for its
// own rows, and the rows of the route, asked again whenever either or the
// journal changes. Made while a component starts (it holds an effect).
import type { Cell } from "../csv";
import { live } from "../api/live.svelte";
import { queryParams } from "../api/query";
import type { Column } from "../components/table";
import { QueryWindow, type RowsForm } from "../query/window.svelte";
import { addressRange, type Range } from "../range";
import { getParam, router } from "../router.svelte";

// A column of a listing: what the table shows (Column's value, kind and
// format), what a download made in the page writes (the value), and its
// width on a wide screen and a phone (`wide` columns are left out there).
export interface ListingColumn<R> extends Column<R> {
  width: string;
  narrow?: string;
  // The cell is drawn by the page's `custom` snippet.
  custom?: boolean;
  // Written to the download, not shown in the table.
  hidden?: boolean;
  // Shows "…" while its row is on its way.
  pending?: boolean;
}

export class Listing<A, R, W = A> {
  query = $state(getParam("q") ?? "");
  range = $state<Range>(addressRange(new URLSearchParams(router.search)) ?? "ALL");
  readonly rows: QueryWindow<A, R, W>;
  private readonly more: Record<string, string>;
  params = $derived.by(() => {
    const p = queryParams(this.query, this.range);
    for (const [key, value] of Object.entries(this.more)) p.set(key, value);
    return p;
  });

  constructor(
    route: string,
    rowsOf: (answer: A) => R[] | null,
    options: {
      countOf?: (answer: A) => number;
      more?: Record<string, string>;
      // The route's rows-only form, for the windows after the first.
      rowsForm?: RowsForm<W, R>;
    } = {},
  ) {
    this.rows = new QueryWindow<A, R, W>(
      route,
      rowsOf,
      options.countOf,
      undefined,
      options.rowsForm,
    );
    this.more = options.more ?? {};
    $effect(() => {
      void live.changes;
      void this.rows.load(this.params);
    });
  }
}

// The header and the lines of a download of rows, with every column the
// listing declares, shown or not.
export function listingCSV<R>(columns: ListingColumn<R>[], rows: R[]): [string[], Cell[][]] {
  return [columns.map((c) => c.label), rows.map((r) => columns.map((c) => c.value(r)))];
}
