// The rows of a listing as the server answers them, a window at a time: the
// first window comes with the count and totals of the whole filtered set,
// the others are fetched when the table scrolls to them (from a lighter form
// of the route where it has one). A query the server cannot read leaves the
// last good answer in place with the server's message beside it.
import { APIError, get } from "../api/index";
import { queryRoute } from "../api/query";

export interface QueryProblem {
  message: string;
  // The term the server could not read, as written.
  term: string | null;
}

// A form of the route that answers the rows alone, asked for every window
// after the first: the parameters that ask for it and the rows of its answer.
export interface RowsForm<W, R> {
  params: Record<string, string>;
  rowsOf: (answer: W) => R[] | null;
}

export class QueryWindow<A, R, W = A> {
  answer = $state.raw<A | null>(null);
  problem = $state<QueryProblem | null>(null);
  // A failure with nothing to show (the route itself failed).
  failure = $state<string | null>(null);
  busy = $state(false);
  // Counts the windows that arrived, so that rows drawn from them redraw.
  private arrived = $state(0);
  private pages = new Map<number, R[]>();
  private asked = new Set<number>();
  private params = $state.raw(new URLSearchParams());
  private latest = 0;

  constructor(
    private readonly route: string,
    private readonly rowsOf: (answer: A) => R[] | null,
    private readonly countOf: (answer: A) => number = (answer) =>
      (answer as { count: number }).count,
    readonly pageSize = 200,
    private readonly rowsForm?: RowsForm<W, R>,
  ) {}

  // The rows of the window at offset of the shown query, from the rows-only
  // form where there is one.
  private async windowRows(params: URLSearchParams, offset: number, limit: number) {
    if (!this.rowsForm) {
      return this.rowsOf(await get<A>(queryRoute(this.route, params, { offset, limit }))) ?? [];
    }
    const more = { ...this.rowsForm.params, offset, limit };
    return this.rowsForm.rowsOf(await get<W>(queryRoute(this.route, params, more))) ?? [];
  }

  get count(): number {
    return this.answer ? this.countOf(this.answer) : 0;
  }

  // The status of a failure with nothing to show (404: no such thing).
  failureStatus = $state(0);

  // The parameters of the rows shown (the last good query).
  get shownParams(): URLSearchParams {
    return this.params;
  }

  async load(params: URLSearchParams) {
    const mine = ++this.latest;
    this.busy = true;
    try {
      const answer = await get<A>(
        queryRoute(this.route, params, { offset: 0, limit: this.pageSize }),
      );
      if (mine !== this.latest) return;
      this.params = params;
      this.pages = new Map([[0, this.rowsOf(answer) ?? []]]);
      this.asked = new Set([0]);
      this.answer = answer;
      this.problem = null;
      this.failure = null;
      this.failureStatus = 0;
      this.arrived++;
    } catch (err) {
      if (mine !== this.latest) return;
      const error = err as Error;
      if (error instanceof APIError && error.status === 400) {
        const term = (error.body as { term?: unknown } | null | undefined)?.term;
        const problem = { message: error.message, term: typeof term === "string" ? term : null };
        if (this.answer === null && params.has("q")) {
          // An address with a bad query: the rows without it, under the message.
          const rest = new URLSearchParams(params);
          rest.delete("q");
          await this.load(rest);
          if (mine === this.latest - 1) this.problem = problem;
          return;
        }
        this.problem = problem;
      } else if (this.answer === null || (error instanceof APIError && error.status === 404)) {
        this.failure = error.message;
        this.failureStatus = error instanceof APIError ? error.status : 0;
        this.answer = null;
      } else {
        this.problem = { message: error.message, term: null };
      }
    } finally {
      if (mine === this.latest) this.busy = false;
    }
  }

  row(index: number): R | undefined {
    void this.arrived;
    return this.pages.get(Math.floor(index / this.pageSize))?.[index % this.pageSize];
  }

  // Every row of the shown query, in windows of the largest size the route
  // answers (for a download made in the page).
  async all(): Promise<R[]> {
    const params = this.params;
    const out: R[] = [];
    for (let offset = 0; offset < this.count; offset += 1000)
      out.push(...(await this.windowRows(params, offset, 1000)));
    return out;
  }

  // Fetches the windows of the rows first..last (last excluded) not yet here.
  need(first: number, last: number) {
    const end = Math.min(last, this.count);
    const params = this.params;
    for (let page = Math.floor(first / this.pageSize); page * this.pageSize < end; page++) {
      if (this.asked.has(page)) continue;
      this.asked.add(page);
      const pages = this.pages;
      this.windowRows(params, page * this.pageSize, this.pageSize).then(
        (rows) => {
          if (pages !== this.pages) return;
          pages.set(page, rows);
          this.arrived++;
        },
        () => {
          // Asked again when the table next shows the rows.
          if (pages === this.pages) this.asked.delete(page);
        },
      );
    }
  }
}
