// The keyboard shortcuts of every page: single keys, and `g` followed by a
// letter that goes to a page. Keys typed into a field are the field's.

export interface GoTo {
  key: string;
  path: string;
  label: string;
}

export const goTo: GoTo[] = [
  { key: "o", path: "/", label: "Overview" },
  { key: "e", path: "/expense/monthly", label: "Monthly expenses" },
  { key: "y", path: "/expense/yearly", label: "Yearly expenses" },
  { key: "c", path: "/expense/flow", label: "Cash flow" },
  { key: "b", path: "/assets/balance", label: "Asset balance" },
  { key: "v", path: "/assets/investment", label: "Investment" },
  { key: "g", path: "/assets/gain", label: "Gain" },
  { key: "a", path: "/assets/allocation", label: "Allocation" },
  { key: "z", path: "/assets/analysis", label: "Portfolio analysis" },
  { key: "l", path: "/liabilities/balance", label: "Liability balance" },
  { key: "u", path: "/liabilities/repayment", label: "Repayment" },
  { key: "k", path: "/liabilities/interest", label: "Interest" },
  { key: "i", path: "/income", label: "Income" },
  { key: "m", path: "/ledger/import", label: "Import" },
  { key: "j", path: "/ledger/editor", label: "Editor (journal files)" },
  { key: "t", path: "/ledger/transaction", label: "Transactions" },
  { key: "p", path: "/ledger/posting", label: "Postings" },
  { key: "q", path: "/ledger/price", label: "Prices" },
  { key: "x", path: "/tax/harvest", label: "Tax harvest" },
  { key: "s", path: "/tax/capital_gains", label: "Capital gains" },
  { key: "f", path: "/tax/schedule_al", label: "Schedule AL" },
  { key: "r", path: "/retirement/progress", label: "Retirement" },
  { key: "d", path: "/doctor", label: "Doctor" },
  { key: "h", path: "/help", label: "Help" },
];

export const singleKeys: { keys: string; label: string }[] = [
  { keys: "?", label: "Show this list of shortcuts" },
  { keys: "/", label: "Go to the page's query or filter box" },
  { keys: "n", label: "Add a transaction" },
  { keys: "g then a letter", label: "Go to a page (below)" },
  { keys: "Esc", label: "Close a dialog or the menu" },
  {
    keys: "↑ ↓ PgUp PgDn Home End",
    label: "In a listing or register (Tab to it): move through the rows",
  },
  {
    keys: "Enter",
    label: "In a listing: open the marked row's account. In the add form: add a posting",
  },
  { keys: "Ctrl+Enter or ⌘+Enter", label: "In the add form: save the transaction" },
];

export type Action =
  | { kind: "help" }
  | { kind: "focus" }
  | { kind: "add" }
  | { kind: "go"; path: string }
  | { kind: "wait" };

// What a key does, given whether `g` came just before; null: the key is not a shortcut.
export function shortcut(key: string, afterG: boolean): Action | null {
  if (afterG) {
    const target = goTo.find((g) => g.key === key.toLowerCase());
    return target ? { kind: "go", path: target.path } : null;
  }
  switch (key) {
    case "?":
      return { kind: "help" };
    case "/":
      return { kind: "focus" };
    case "n":
      return { kind: "add" };
    case "g":
      return { kind: "wait" };
  }
  return null;
}

// Whether a key press belongs to what has the focus (a field, the editor).
export function typingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag !== "INPUT") return false;
  const type = (target as HTMLInputElement).type;
  return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file"].includes(
    type,
  );
}
