// The request body of a journal's text, {"name", "content"} as a Blob, made
// in a worker where there is one. The editor asks for it while the user
// pauses, so that the validation request leaves as soon as the pause ends.
let worker: Worker | null | undefined;
let next = 0;
const waiting = new Map<
  number,
  { done: (body: Blob) => void; name: string; content: string; base?: string }
>();

function encodeHere(name: string, content: string, base?: string): Blob {
  return new Blob(
    [JSON.stringify(base === undefined ? { name, content } : { name, content, base })],
    {
      type: "application/json",
    },
  );
}

function bodyWorker(): Worker | null {
  if (worker !== undefined) return worker;
  try {
    worker = new Worker(new URL("./body.worker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<{ id: number; body: Blob }>) => {
      waiting.get(event.data.id)?.done(event.data.body);
      waiting.delete(event.data.id);
    };
    worker.onerror = () => {
      // Without the worker every waiting body is made here, and so are later ones.
      worker = null;
      for (const { done, name, content, base } of waiting.values())
        done(encodeHere(name, content, base));
      waiting.clear();
    };
  } catch {
    worker = null;
  }
  return worker;
}

// `base`, for a save: the hash of the text the save is based on.
export function journalBody(name: string, content: string, base?: string): Promise<Blob> {
  const w = typeof Worker === "function" ? bodyWorker() : null;
  if (!w) return Promise.resolve(encodeHere(name, content, base));
  const id = next++;
  return new Promise((done) => {
    waiting.set(id, { done, name, content, base });
    w.postMessage({ id, name, content, base });
  });
}

// The body of one document (an editor's Text or any object that stands for
// one text), remembered for the newest document only.
export class BodyCache<T extends object> {
  private last: { doc: T; body: Promise<Blob> } | null = null;

  constructor(private readonly text: (doc: T) => string) {}

  get(doc: T, name = ""): Promise<Blob> {
    if (this.last?.doc !== doc) this.last = { doc, body: journalBody(name, this.text(doc)) };
    return this.last.body;
  }
}
