// Rendering a statement with a template: once per row, the row's output kept
// when the template accepted it (wrote anything but blanks).
import { createEnvironment } from "./functions";
import type { Model } from "./predict";
import type { Row } from "./sheet";

const environment = createEnvironment();

export interface RowResult {
  index: number;
  text: string | null;
}

export interface Rendering {
  rows: RowResult[];
  journal: string;
  error: string | null;
}

export type Compiled = (row: Row, options: { data: object }) => string;

export function compile(template: string): Compiled {
  return environment.compile(template, { noEscape: true, strict: false }) as Compiled;
}

export function render(template: string, rows: Row[], model: Model | null): Rendering {
  let compiled: Compiled;
  try {
    compiled = compile(template);
    // Handlebars compiles lazily: a syntax error shows on the first call.
    compiled({}, { data: { rows: [{}], index: 0, model: null } });
  } catch (err) {
    return { rows: [], journal: "", error: (err as Error).message };
  }
  const results: RowResult[] = [];
  try {
    rows.forEach((row, index) => {
      const out = compiled(row, { data: { rows, index, model } });
      results.push({ index, text: out.trim() === "" ? null : out.replace(/^\s*\n/, "") });
    });
  } catch (err) {
    const at = results.length;
    return { rows: results, journal: "", error: `row ${at + 1}: ${(err as Error).message}` };
  }
  const journal = results
    .filter((r) => r.text !== null)
    .map((r) => r.text!.replace(/\s+$/, "") + "\n")
    .join("\n");
  return { rows: results, journal, error: null };
}
