// Completion of the names the journal already uses: accounts at the start of
// a posting, payees after a transaction's date, commodities after an amount.
import type {
  Completion,
  CompletionContext,
  CompletionResult,
  CompletionSource,
} from "@codemirror/autocomplete";

export interface Names {
  accounts: string[];
  payees: string[];
  commodities: string[];
}

export type Place = { kind: keyof Names; from: number } | null;

const header = /^(\d{4}[-/.]\d{1,2}[-/.]\d{1,2}(?:=\S+)?\s+(?:[*!]\s+)?(?:\([^)]*\)\s+)?)([^;]*)$/;
const postingAccount = /^(\s+(?:[*!]\s+)?)((?:[^\s;]| (?=[^\s]))*)$/;
const afterAmount =
  /^\s+\S(?:[^\s;]| (?=\S))*(?:\s{2,}|\t)\s*[^;]*?[-+]?\d[\d,]*(?:\.\d*)?\s*(?:[^\s\d;@]*)$/;
const priceCommodity = /^P\s+\S+(?:\s+\d{1,2}:\d{2}(?::\d{2})?)?\s+([^\s\d;@]*)$/;
const directiveAccount = /^account\s+(.*)$/;
const directiveCommodity = /^commodity\s+(\S*)$/;

// Where in the line before the cursor a name of which kind begins.
export function place(before: string): Place {
  let m = header.exec(before);
  if (m) return { kind: "payees", from: m[1].length };
  m = postingAccount.exec(before);
  if (m) return { kind: "accounts", from: m[1].length };
  if (afterAmount.test(before)) {
    const word = /[^\s\d;@]*$/.exec(before)![0];
    return { kind: "commodities", from: before.length - word.length };
  }
  m = priceCommodity.exec(before);
  if (m) return { kind: "commodities", from: before.length - m[1].length };
  m = directiveAccount.exec(before);
  if (m) return { kind: "accounts", from: before.length - m[1].length };
  m = directiveCommodity.exec(before);
  if (m) return { kind: "commodities", from: before.length - m[1].length };
  return null;
}

const kinds: Record<keyof Names, string> = {
  accounts: "account",
  payees: "payee",
  commodities: "commodity",
};

export function completions(names: () => Names): CompletionSource {
  const cache = new Map<unknown, Completion[]>();
  const options = (kind: keyof Names): Completion[] => {
    const list = names()[kind];
    let made = cache.get(list);
    if (!made) {
      made = [...new Set(list)].sort().map((label) => ({ label, type: kinds[kind] }));
      cache.set(list, made);
    }
    return made;
  };
  return (context: CompletionContext): CompletionResult | null => {
    const line = context.state.doc.lineAt(context.pos);
    const before = line.text.slice(0, context.pos - line.from);
    const found = place(before);
    if (!found) return null;
    const typed = before.slice(found.from);
    if (typed === "" && !context.explicit) return null;
    return {
      from: line.from + found.from,
      options: options(found.kind),
      validFor: found.kind === "commodities" ? /^[^\s\d;@]*$/ : /^[^;]*$/,
    };
  };
}
