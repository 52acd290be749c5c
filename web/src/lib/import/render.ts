// Rendering a statement with a template: once per row, the row's output kept
// when the template accepted it (wrote anything but blanks), read back as a
// transaction, its predicted accounts chosen from its payee and amount.
import Handlebars from "handlebars";
import { checkTransaction, postingValue, type Transaction } from "./check";
import {
  blockHelpers,
  createEnvironment,
  functionNames,
  predictionMarks,
  type RowData,
} from "./functions";
import { amountText, predictAccount, type Model } from "./predict";
import type { Row } from "./sheet";

const environment = createEnvironment();

export interface RowResult {
  index: number;
  // The transaction's text, or null when the template wrote nothing for the row.
  text: string | null;
  tx: Transaction | null;
  // Why the written text is no transaction either program would read.
  error: string | null;
  // Why the template wrote nothing: the condition that failed.
  reason: string | null;
  // Postings whose account was predicted, and the text each was predicted from.
  predicted: { posting: number; prefix: string; text: string }[];
}

interface Rendering {
  rows: RowResult[];
  journal: string;
  error: string | null;
}

type Compiled = (row: Row, options: { data: object }) => string;

class TemplateError extends Error {}

const known = new Set([...functionNames, ...blockHelpers]);
const column = /^[A-Z]{1,3}$/;

// Names the template calls that are no template function, and bare names
// that are neither a function nor a column: each with its line.
function unknownNames(template: string): string[] {
  const problems: string[] = [];
  const seen = new Set<string>();
  const report = (name: string, line: number, what: string) => {
    const key = `${line}:${name}`;
    if (seen.has(key)) return;
    seen.add(key);
    const near = [...known].find((k) => k.toLowerCase() === name.toLowerCase() || close(k, name));
    problems.push(`line ${line}: ${what} "${name}"${near ? ` (did you mean "${near}"?)` : ""}`);
  };
  type Node = { type: string; [key: string]: unknown };
  const visit = (node: unknown): void => {
    if (!node || typeof node !== "object") return;
    if (Array.isArray(node)) return node.forEach(visit);
    const n = node as Node;
    const path = n.path as { type: string; data?: boolean; parts?: string[] } | undefined;
    const line = (n.loc as { start: { line: number } } | undefined)?.start.line ?? 0;
    if (
      path?.type === "PathExpression" &&
      (n.type === "MustacheStatement" || n.type === "SubExpression" || n.type === "BlockStatement")
    ) {
      const called =
        ((n.params as unknown[]) ?? []).length > 0 ||
        n.hash !== undefined ||
        n.type !== "MustacheStatement";
      // A name of the row (or of a block's context, ../A), not of private data.
      const name = path.parts?.[0] ?? "";
      if (!path.data && (path.parts?.length ?? 0) === 1 && !known.has(name)) {
        if (called) report(name, line, "unknown template function");
        else if (!column.test(name))
          report(name, line, "unknown name (neither a template function nor a column)");
      }
    }
    for (const [key, value] of Object.entries(n)) if (key !== "loc" && key !== "path") visit(value);
  };
  visit(Handlebars.parse(template));
  return problems;
}

// One letter added, dropped or changed.
function close(a: string, b: string): boolean {
  if (Math.abs(a.length - b.length) > 1) return false;
  let i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  let j = 0;
  while (j < a.length - i && j < b.length - i && a[a.length - 1 - j] === b[b.length - 1 - j]) j++;
  return a.length - i - j <= 1 && b.length - i - j <= 1;
}

// A template ready to render, or a TemplateError that names the line.
export function compile(template: string): Compiled {
  let compiled: Compiled;
  try {
    const problems = unknownNames(template);
    if (problems.length > 0) throw new TemplateError(problems.join("; "));
    compiled = environment.compile(template, { noEscape: true, strict: false }) as Compiled;
    // Handlebars compiles lazily: a syntax error shows on the first call.
    compiled({}, { data: { rows: [{}], index: 0, facts: [], predictions: [], refusals: [] } });
  } catch (err) {
    if (err instanceof TemplateError) throw err;
    throw new TemplateError((err as Error).message);
  }
  return compiled;
}

// The rows [from, to) of the sheet; predictions from the model.
export function renderRows(
  compiled: Compiled,
  rows: Row[],
  model: Model | null,
  from = 0,
  to = rows.length,
): RowResult[] {
  const results: RowResult[] = [];
  for (let index = from; index < to; index++) {
    const data: RowData = { rows, index, facts: [], predictions: [], refusals: [] };
    let out: string;
    try {
      out = compiled(rows[index], { data });
    } catch (err) {
      results.push({
        index,
        text: null,
        tx: null,
        error: null,
        reason: `the template failed: ${(err as Error).message}`,
        predicted: [],
      });
      continue;
    }
    if (out.trim() === "") {
      results.push({
        index,
        text: null,
        tx: null,
        error: null,
        reason: data.refusals[0] ?? "the template wrote nothing",
        predicted: [],
      });
      continue;
    }
    results.push(
      finish(out.replace(/^\s*\n/, "").replace(/\s+$/, ""), index, data.predictions, model),
    );
  }
  return results;
}

// The row's transaction with its predicted accounts filled in.
function finish(raw: string, index: number, prefixes: string[], model: Model | null): RowResult {
  const checked = checkTransaction(raw);
  const predicted: RowResult["predicted"] = [];
  if (!checked.tx) {
    const text = raw.replace(
      predictionMarks,
      (_, n) => `${prefixes[Number(n)] || "Unknown"}:Unknown`,
    );
    return { index, text, tx: null, error: checked.error, reason: null, predicted };
  }
  const tx = checked.tx;
  const accounts = new Map<string, string>();
  tx.postings.forEach((p, i) => {
    // eslint-disable-next-line no-control-regex -- the mark of predictionMark
    const mark = /^\u0001predict(\d+)\u0001$/.exec(p.account);
    if (!mark) return;
    const value = postingValue(tx, i);
    // The text of the row is shaped like a document of the index: amount and payee.
    const text = `${value ? amountText(value.value) : ""} ${tx.payee}`.trim();
    const prefix = prefixes[Number(mark[1])] ?? "";
    accounts.set(p.account, predictAccount(text, model, prefix));
    predicted.push({ posting: i, prefix, text });
  });
  const text = raw.replace(predictionMarks, (m) => accounts.get(m) ?? "Unknown");
  const again = checkTransaction(text);
  if (!again.tx) return { index, text, tx: null, error: again.error, reason: null, predicted };
  return { index, text, tx: again.tx, error: null, reason: null, predicted };
}

function journalOf(results: RowResult[]): string {
  return results
    .filter((r) => r.tx !== null)
    .map((r) => r.text + "\n")
    .join("\n");
}

// The whole sheet at once: for tests and small statements.
export function render(template: string, rows: Row[], model: Model | null): Rendering {
  let compiled: Compiled;
  try {
    compiled = compile(template);
  } catch (err) {
    return { rows: [], journal: "", error: (err as Error).message };
  }
  const results = renderRows(compiled, rows, model);
  return { rows: results, journal: journalOf(results), error: null };
}
