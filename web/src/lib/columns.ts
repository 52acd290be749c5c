import type { Posting } from "$lib/api/types";
import type { Column } from "$lib/components/table";

// The columns of a list of postings, as several pages show them.
export const postingColumns: Column<Posting>[] = [
  { label: "Date", kind: "date", value: (p) => p.date },
  { label: "Payee", value: (p) => p.payee },
  { label: "Account", kind: "account", value: (p) => p.account },
  { label: "Amount", kind: "money", key: true, value: (p) => p.amount },
];
