// The import page's work off its thread: reading the statement, rendering it
// with the template a slice of rows at a time (progress after each slice),
// predicting accounts and finding the rows the journal holds already.
import type { TfIdf } from "./predict";
import { buildModel, learn, type Model } from "./predict";
import { compile, renderRows, type RowResult } from "./render";
import { readBytes, type Sheet } from "./sheet";
import {
  day,
  dayText,
  DuplicateFinder,
  fromListing,
  missingSpans,
  spanOf,
  type JournalTransaction,
  type Span,
} from "./duplicates";
import type { Request, Reply, RowView } from "./protocol";
import { looksLikeTransaction } from "./protocol";
import { recall } from "./remember";

let sheets: Sheet[] = [];
let index: TfIdf | null = null;
// The journal's transactions on the days asked so far (one span of days),
// kept until the journal changes.
let journal: JournalTransaction[] = [];
let covered: Span | null = null;
// Counts the journal's changes: an answer asked before one is not kept.
let journalChanges = 0;
let current = 0;

const post = (reply: Reply) => (self as unknown as Worker).postMessage(reply);

async function load<T>(route: string): Promise<T> {
  const res = await fetch(route);
  if (!res.ok) throw new Error(`${route} answered ${res.status}`);
  return (await res.json()) as T;
}

// The prediction's index, asked once and kept until the journal changes; a
// failed answer is asked again next time.
async function model(): Promise<string | null> {
  if (index) return null;
  try {
    index = await load<TfIdf>("/api/account/tf_idf");
    return null;
  } catch (err) {
    return (err as Error).message;
  }
}

// The journal's transactions of a span of days, from the windowed listing.
async function transactionsOn(span: Span, currency: string): Promise<JournalTransaction[]> {
  const out: JournalTransaction[] = [];
  const q = `date:${dayText(span.from)}..${dayText(span.to)}`;
  for (let offset = 0; ; offset += 1000) {
    const params = new URLSearchParams({ q, offset: String(offset), limit: "1000" });
    const answer = await load<{ count: number; transactions: never[] }>(
      `/api/query/transactions?${params}`,
    );
    out.push(...fromListing(answer.transactions, currency));
    if (offset + 1000 >= answer.count) return out;
  }
}

// Gives the finder the journal's transactions around the rows' days that it
// does not have yet; the message of a failed answer, else null.
async function journalAround(
  rows: RowResult[],
  finder: DuplicateFinder,
  currency: string,
): Promise<string | null> {
  const wanted = spanOf(rows.flatMap((r) => (r.tx ? [r.tx] : [])));
  if (!wanted) return null;
  for (const span of missingSpans(covered, wanted)) {
    try {
      const asked = journalChanges;
      const found = await transactionsOn(span, currency);
      finder.add(found);
      if (asked !== journalChanges) continue;
      // A rendering started meanwhile may have asked for some of the same
      // days: only the days still missing join the kept ones.
      const missing = missingSpans(covered, span);
      if (missing.length === 0) continue;
      const inMissing = (t: JournalTransaction) => {
        const d = day(t.date);
        return missing.some((m) => d >= m.from && d <= m.to);
      };
      journal.push(...found.filter(inMissing));
      covered = covered
        ? { from: Math.min(covered.from, span.from), to: Math.max(covered.to, span.to) }
        : span;
    } catch (err) {
      return (err as Error).message;
    }
  }
  return null;
}

const slice = (done: number) => (done === 0 ? 100 : 1000);
const pause = () => new Promise((r) => setTimeout(r, 0));

async function render(req: Extract<Request, { type: "render" }>) {
  const id = req.id;
  current = id;
  const sheet = sheets[req.sheet];
  if (!sheet) return;
  let compiled;
  try {
    compiled = compile(req.template);
  } catch (err) {
    post({
      type: "rendered",
      id,
      error: (err as Error).message,
      modelError: null,
      journalError: null,
    });
    return;
  }
  const modelError = await model();
  if (current !== id) return;
  let predictor: Model | null = null;
  if (index)
    predictor = buildModel(req.corrections.length > 0 ? learn(index, req.corrections) : index);
  const finder = new DuplicateFinder(journal);
  let journalError: string | null = null;
  const total = sheet.rows.length;
  for (let from = 0; from < total;) {
    const to = Math.min(total, from + slice(from));
    const rendered = renderRows(compiled, sheet.rows, predictor, from, to);
    journalError ??= await journalAround(rendered, finder, req.currency);
    if (current !== id) return;
    const rows: RowView[] = rendered.map((r: RowResult) => {
      const duplicate = r.tx ? finder.find(r.tx) : null;
      return {
        ...r,
        looks: r.text === null && looksLikeTransaction(sheet.rows[r.index]),
        duplicate: duplicate ? { id: duplicate.id, text: duplicate.text } : null,
      };
    });
    post({ type: "rows", id, from, rows, total });
    from = to;
    await pause();
    if (current !== id) return;
  }
  post({ type: "rendered", id, error: null, modelError, journalError });
}

// The template for a new statement: the one remembered for its bank, else
// the one shown when it is being edited or writes some of the first rows,
// else the one that writes the most of them.
function chooseTemplate(req: Extract<Request, { type: "read" }>, sheet: Sheet): string {
  const remembered = recall(req.choices, req.name, sheet.rows);
  const known = req.templates.find((t) => t.name === remembered);
  if (known) return known.content;
  if (req.keep) return req.current;
  const head = sheet.rows.slice(0, 300);
  const writes = (content: string) => {
    try {
      return renderRows(compile(content), head, null).filter((r) => r.text !== null).length;
    } catch {
      return 0;
    }
  };
  if (writes(req.current) > 0) return req.current;
  let best = req.current;
  let most = 0;
  for (const t of req.templates) {
    const n = writes(t.content);
    if (n > most) [best, most] = [t.content, n];
  }
  return best;
}

self.onmessage = async (event: MessageEvent<Request>) => {
  const req = event.data;
  if (req.type === "read") {
    current = req.render;
    try {
      sheets = readBytes(req.name, req.data);
    } catch (err) {
      sheets = [];
      post({
        type: "read",
        id: req.id,
        sheets: [],
        sheet: 0,
        template: null,
        error: (err as Error).message,
      });
      return;
    }
    const sheet = Math.max(
      0,
      sheets.findIndex((s) => s.rows.some((r) => Object.values(r).some((c) => c.trim() !== ""))),
    );
    const template = chooseTemplate(req, sheets[sheet]);
    post({ type: "read", id: req.id, sheets, sheet, template, error: null });
    await render({
      type: "render",
      id: req.render,
      sheet,
      template,
      corrections: [],
      currency: req.currency,
    });
  } else if (req.type === "journal") {
    index = null;
    journal = [];
    covered = null;
    journalChanges++;
  } else if (req.type === "render") {
    await render(req);
  }
};
