// What the import page and its worker say to each other.
import type { RowResult } from "./render";
import type { Choice } from "./remember";
import type { Row, Sheet } from "./sheet";

export interface RowView extends RowResult {
  // A row the template did not write that holds a date and an amount.
  looks: boolean;
  // The journal entry the row repeats.
  duplicate: { id: string; text: string } | null;
}

export type Request =
  // Read a file, choose a template for it and render it as job `render`.
  | {
      type: "read";
      id: number;
      render: number;
      name: string;
      data: ArrayBuffer;
      templates: { name: string; content: string }[];
      current: string; // the template text shown now
      keep: boolean; // the shown text is being edited: keep it
      choices: Choice[];
      currency: string; // the default currency, for the journal's entries shown
    }
  | {
      type: "render";
      id: number;
      sheet: number;
      template: string;
      corrections: { account: string; text: string }[];
      currency: string;
    }
  | { type: "journal" };

export type Reply =
  | {
      type: "read";
      id: number;
      sheets: Sheet[];
      sheet: number;
      template: string | null;
      error: string | null;
    }
  | { type: "rows"; id: number; from: number; rows: RowView[]; total: number }
  | {
      type: "rendered";
      id: number;
      error: string | null;
      modelError: string | null;
      journalError: string | null;
    };

const dateLike =
  /^\s*(\d{1,2}[-/ .](\d{1,2}|[A-Za-z]{3,9})[-/ .,]*\d{2,4}|\d{4}[-/.]\d{1,2}[-/.]\d{1,2})(\s.*)?$/;
const amountLike =
  /^\s*[-+(]?\s*(₹|Rs\.?|INR)?\s*\d{1,3}(,\d{2,3})*(\.\d{1,4})?\)?\s*(Cr|Dr|CR|DR)?\s*$|^\s*[-+]?\d+\.\d{1,4}\s*$/;

// A row with a date and an amount, as a statement's transactions have.
export function looksLikeTransaction(row: Row): boolean {
  let date = false;
  let amount = false;
  for (const cell of Object.values(row)) {
    if (!date && dateLike.test(cell)) date = true;
    else if (!amount && amountLike.test(cell) && /\d/.test(cell) && /[.,]|\d{3}/.test(cell))
      amount = true;
  }
  return date && amount;
}
