// The import page's work off its thread: reading the statement, rendering it
// with the template a slice of rows at a time (progress after each slice),
// predicting accounts and finding the rows the journal holds already.
import type { TfIdf } from "./predict";
import { buildModel, learn, type Model } from "./predict";
import { compile, renderRows, type RowResult } from "./render";
import { readBytes, type Sheet } from "./sheet";
import { DuplicateFinder, fromListing, type JournalTransaction } from "./duplicates";
import type { Request, Reply, RowView } from "./protocol";
import { looksLikeTransaction } from "./protocol";

let sheets: Sheet[] = [];
let index: TfIdf | null = null;
let journal: JournalTransaction[] | null = null;
let current = 0;

const post = (reply: Reply) => (self as unknown as Worker).postMessage(reply);

async function load<T>(route: string): Promise<T> {
  const res = await fetch(route);
  if (!res.ok) throw new Error(`${route} answered ${res.status}`);
  return (await res.json()) as T;
}

async function journalData(): Promise<{ model: Model | null; finder: DuplicateFinder; modelError: string | null }> {
  let modelError: string | null = null;
  if (!index) {
    try {
      index = await load<TfIdf>("/api/account/tf_idf");
    } catch (err) {
      modelError = (err as Error).message;
    }
  }
  if (!journal) {
    try {
      journal = fromListing((await load<{ transactions: never[] }>("/api/transaction")).transactions);
    } catch {
      journal = [];
    }
  }
  return { model: null, finder: new DuplicateFinder(journal), modelError };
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
    post({ type: "rendered", id, error: (err as Error).message, modelError: null });
    return;
  }
  const data = await journalData();
  if (current !== id) return;
  let model: Model | null = null;
  if (index) model = buildModel(req.corrections.length > 0 ? learn(index, req.corrections) : index);
  const total = sheet.rows.length;
  for (let from = 0; from < total; ) {
    const to = Math.min(total, from + slice(from));
    const rows: RowView[] = renderRows(compiled, sheet.rows, model, from, to).map((r: RowResult) => {
      const duplicate = r.tx ? data.finder.find(r.tx) : null;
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
  post({ type: "rendered", id, error: null, modelError: data.modelError });
}

self.onmessage = async (event: MessageEvent<Request>) => {
  const req = event.data;
  if (req.type === "read") {
    try {
      sheets = readBytes(req.name, req.data);
      post({ type: "read", id: req.id, sheets, error: null });
    } catch (err) {
      sheets = [];
      post({ type: "read", id: req.id, sheets: [], error: (err as Error).message });
    }
  } else if (req.type === "journal") {
    index = null;
    journal = null;
  } else if (req.type === "render") {
    await render(req);
  }
};
