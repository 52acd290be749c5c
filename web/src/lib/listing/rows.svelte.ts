// The state of a listing page: its rows as loaded, the filter and the sort,
// and the rows shown in their order. One per page.
import { keepLoaded } from "$lib/api/live.svelte";
import { LazyTexts, Narrowing, nextSort, sortedOrder, type Key, type Sort } from "./listing";

export class Listing<T> {
  private readonly keys: Record<string, (row: T) => Key>;
  private readonly text: (row: T) => string;
  rows = $state.raw<T[]>([]);
  loading = $state(true);
  error = $state<string | null>(null);
  query = $state("");
  sort = $state<Sort | null>(null);

  // What the filter searches, made after the first drawing (or at the first
  // keystroke, if that comes sooner).
  private texts: LazyTexts | null = null;
  private readonly narrowing = new Narrowing();

  constructor(keys: Record<string, (row: T) => Key>, text: (row: T) => string) {
    this.keys = keys;
    this.text = text;
  }

  order = $derived.by(() => this.sorted());

  shown = $derived(
    this.narrowing.run(
      this.order,
      () => this.texts!.all(),
      this.query,
      () => this.texts!.masks(),
    ),
  );

  private sorted(): Uint32Array {
    const key = this.sort ? (this.keys[this.sort.column] ?? null) : null;
    return sortedOrder(this.rows, key, this.sort?.descending ?? false);
  }

  // Asked again whenever the server's data changes; the filter and the
  // sort stay.
  load(answer: () => Promise<T[]>) {
    keepLoaded(answer, (a) => {
      this.loading = false;
      if ("error" in a) {
        this.error = a.error.message;
        return;
      }
      const rows = a.data;
      this.rows = rows;
      this.error = null;
      this.texts = new LazyTexts(rows.length, (i) => this.text(rows[i]));
      this.texts.start();
    });
  }

  sortBy(column: string, firstDescending = false) {
    if (!this.keys[column]) return;
    this.sort = nextSort(this.sort, column, firstDescending);
  }
}
