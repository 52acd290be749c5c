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
