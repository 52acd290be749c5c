// Records that several routes share.

export interface Posting {
  id: number;
  transaction_id: string;
  date: Date;
  payee: string;
  account: string;
  commodity: string;
  quantity: number;
  amount: number;
  market_amount: number;
}

export interface Point {
  date: Date;
  value: number;
}

// A date the page keeps as its RFC 3339 text (2023-04-01T00:00:00Z) instead
// of reading it into a Date: members typed Date are read, these are not.
export type DateText = string & { readonly dateText?: never };

// "/api/status": the count of publications of new data, and the journal's state.
export interface Status {
  generation: number;
  watching: boolean;
  journal_error: string | null;
  syncing: boolean;
}
