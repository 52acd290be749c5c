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
import { recall } from "./remember";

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

interface JournalData {
  finder: DuplicateFinder;
  modelError: string | null;
  journalError: string | null;
}

// The prediction's index and the journal's transactions, asked together and
// kept until the journal changes; a failed answer is asked again next time.
async function journalData(): Promise<JournalData> {
  const [model, listing] = await Promise.allSettled([
    index ?? load<TfIdf>("/api/account/tf_idf"),
    journal ?? load<{ transactions: never[] }>("/api/transaction").then((a) => fromListing(a.transactions)),
  ]);
  if (model.status === "fulfilled") index = model.value;
  if (listing.status === "fulfilled") journal = listing.value;
  const reason = (r: PromiseSettledResult<unknown>) => (r.status === "rejected" ? (r.reason as Error).message : null);
  return { finder: new DuplicateFinder(journal ?? []), modelError: reason(model), journalError: reason(listing) };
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
    post({ type: "rendered", id, error: (err as Error).message, modelError: null, journalError: null });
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
  post({ type: "rendered", id, error: null, modelError: data.modelError, journalError: data.journalError });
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
      post({ type: "read", id: req.id, sheets: [], sheet: 0, template: null, error: (err as Error).message });
      return;
    }
    const sheet = Math.max(0, sheets.findIndex((s) => s.rows.some((r) => Object.values(r).some((c) => c.trim() !== ""))));
    const template = chooseTemplate(req, sheets[sheet]);
    post({ type: "read", id: req.id, sheets, sheet, template, error: null });
    await render({ type: "render", id: req.render, sheet, template, corrections: [] });
  } else if (req.type === "journal") {
    index = null;
    journal = null;
  } else if (req.type === "render") {
    await render(req);
  }
};
