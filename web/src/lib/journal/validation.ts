// Validation while the user types: the newest text is posted after a pause,
// at most one request is in flight, and an answer for a text that has since
// changed is dropped (the newest text follows as soon as the line is free).
import type { Diagnostic } from "@codemirror/lint";
import type { Text } from "@codemirror/state";

export interface LedgerFileError {
  line_from: number;
  line_to: number;
  error: string;
  message: string;
}

// T is the text: a string, or an editor document that becomes one only
// when it is sent.
export interface ValidatorOptions<T> {
  check: (text: T) => Promise<LedgerFileError[]>;
  // Called with the errors of the text that is still the newest one.
  settled: (text: T, errors: LedgerFileError[]) => void;
  failed?: (text: T, error: Error) => void;
  same?: (a: T, b: T) => boolean;
  delay?: number;
}

export class Validator<T = string> {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private newest: T | null = null;
  private inFlight = false;
  private sent: T | null = null;
  private readonly delay: number;
  private readonly same: (a: T, b: T) => boolean;

  constructor(private readonly options: ValidatorOptions<T>) {
    this.delay = options.delay ?? 300;
    this.same = options.same ?? ((a, b) => a === b);
  }

  private isNewest(text: T): boolean {
    return this.newest !== null && this.same(this.newest, text);
  }

  get busy(): boolean {
    return this.inFlight || this.timer !== null;
  }

  update(text: T) {
    this.newest = text;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      this.send();
    }, this.delay);
  }

  // Validates the newest text without the pause (for a save, say).
  flush() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.send();
  }

  cancel() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.newest = null;
    this.sent = null;
  }

  private send() {
    if (this.inFlight || this.newest === null) return;
    if (this.sent !== null && this.same(this.newest, this.sent)) return;
    const text = this.newest;
    this.sent = text;
    this.inFlight = true;
    this.options
      .check(text)
      .then(
        (errors) => {
          if (this.isNewest(text)) this.options.settled(text, errors);
        },
        (error: Error) => {
          this.sent = null;
          if (this.isNewest(text)) this.options.failed?.(text, error);
        },
      )
      .finally(() => {
        this.inFlight = false;
        if (this.timer === null && !this.isNewest(text)) this.send();
      });
  }
}

// Line ranges of the journal program (1-based, inclusive) as marks over the
// text; a range past the end of the text marks its last line. The program
// counts the blank line that ends an entry as part of it: the mark stays on
// the entry's own lines, and a range of blank lines only moves up to the
// entry above it.
export function diagnostics(doc: Text, errors: LedgerFileError[]): Diagnostic[] {
  const blank = (n: number) => doc.line(n).text.trim() === "";
  return errors.map((e) => {
    let first = Math.min(Math.max(e.line_from || 1, 1), doc.lines);
    let last = Math.min(Math.max(e.line_to || first, first), doc.lines);
    while (last > first && blank(last)) last--;
    while (first < last && blank(first)) first++;
    if (blank(first)) {
      while (first > 1 && blank(first)) first--;
      last = first;
    }
    const message = [e.error, e.message].filter((s) => s && s.trim() !== "").join("\n");
    return {
      from: doc.line(first).from,
      to: doc.line(last).to,
      severity: "error",
      message: message || "The journal program refused this text",
    };
  });
}

// A refusal the server answers as {"error": "..."} (a directive that runs
// code, an include outside the journal's folder) becomes an error on the
// line its message names, or on the first line.
export function refusal(message: string): LedgerFileError {
  const m = /\bline (\d+)/i.exec(message);
  const line = m ? Number(m[1]) : 1;
  return { line_from: line, line_to: line, error: message, message: "" };
}
