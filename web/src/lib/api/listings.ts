import { get } from "./index";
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

export const getPostings = () => get<{ postings: Posting[] }>("/api/ledger");
export const getTransactions = () => get<{ transactions: Transaction[] }>("/api/transaction");
export const getPrices = () => get<{ prices: Record<string, Price[]> }>("/api/price");
