import { post } from "./index";

export interface SyncRequest {
  journal?: boolean;
  prices?: boolean;
  portfolios?: boolean;
}

export const postSync = (body: SyncRequest) => post<{ success: boolean }>("/api/sync", body);
