// The routes of the Ledger pages: editor, import and the three listings.
// The listings' calls are in ./listings.
import type { TfIdf } from "../import/predict";
import { journalBody } from "../journal/body";
import type { LedgerFileError } from "../journal/validation";
import { ajax, get, post } from "./index";

export type { TfIdf, LedgerFileError };

export interface LedgerFile {
  name: string;
  content: string;
  versions: string[] | null;
}

export interface EditorFiles {
  files: LedgerFile[];
  accounts: string[];
  payees: string[];
  commodities: string[];
}

export interface SaveResult {
  errors: LedgerFileError[];
  saved: boolean;
  file?: LedgerFile;
}

export interface Template {
  id: number;
  name: string;
  content: string;
  template_type: "builtin" | "custom";
}

export const getEditorFiles = () => get<EditorFiles>("/api/editor/files");

export const getEditorFile = (name: string) =>
  post<{ file: LedgerFile }>("/api/editor/file", { name }).then((r) => r.file);

// A whole journal as the body: Chrome hands a Blob to the network in half
// the time of a string (about 20 against 45 ms for 1.5 MB), which counts
// while the user types. The body is {"name", "content"} (see journalBody).
async function postJournal<T>(route: string, body: Blob | Promise<Blob>): Promise<T> {
  return ajax<T>(route, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: await body,
  });
}

// The text with an empty name, as a body from journalBody("", text).
export const validateJournal = (body: Blob | Promise<Blob>) =>
  postJournal<{ errors: LedgerFileError[] }>("/api/editor/validate", body).then((r) => r.errors ?? []);

export const saveJournal = (name: string, content: string) =>
  postJournal<SaveResult>("/api/editor/save", journalBody(name, content));

export const deleteBackups = (name: string) =>
  post<{ file: LedgerFile }>("/api/editor/file/delete_backups", { name }).then((r) => r.file);

export const getTemplates = () =>
  get<{ templates: Template[] }>("/api/templates").then((r) => r.templates);

export const upsertTemplate = (name: string, content: string) =>
  post<Template>("/api/templates/upsert", { name, content });

export const deleteTemplate = (id: number) => post<object>("/api/templates/delete", { id });

export const getTfIdf = () => get<TfIdf>("/api/account/tf_idf");

export interface AppendResult {
  saved: boolean;
  errors: LedgerFileError[] | null;
  file?: LedgerFile;
  error?: string;
}

// Appends entries to a journal file under the server's guard: validated by
// the accounting program with the whole journal, a backup kept, synced.
export const appendEntry = (name: string, text: string) => post<AppendResult>("/api/editor/append", { name, text });
