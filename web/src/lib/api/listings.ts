import { dayReader, get } from "./index";
import type { Posting } from "./types";

export interface Transaction {
  id: string;
  date: Date;
  payee: string;
  postings: Posting[];
}

export interface Price {
  id: number;
  date: Date;
  commodity_type: string;
  commodity_id: string;
  commodity_name: string;
  value: number;
}

// The listings run to 30 MB on a large journal: their dates are read where
// they are known to be, instead of in a walk over every member.
export const getPostings = () =>
  get("/api/ledger", (text) => {
    const answer = JSON.parse(text) as { postings: Posting[] };
    const day = dayReader();
    for (const p of answer.postings) p.date = day(p.date);
    return answer;
  });

export const getTransactions = () =>
  get("/api/transaction", (text) => {
    const answer = JSON.parse(text) as { transactions: Transaction[] };
    const day = dayReader();
    for (const t of answer.transactions) {
      t.date = day(t.date);
      for (const p of t.postings) p.date = day(p.date);
    }
    return answer;
  });

export const getPrices = () =>
  get("/api/price", (text) => {
    const answer = JSON.parse(text) as { prices: Record<string, Price[]> };
    const day = dayReader();
    for (const list of Object.values(answer.prices)) for (const p of list) p.date = day(p.date);
    return answer;
  });
