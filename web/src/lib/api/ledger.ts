// The routes of the Ledger pages: editor, import and the three listings.
// The listings' calls are in ./listings.
import type { TfIdf } from "../import/predict";
import { journalBody } from "../journal/body";
import type { LedgerFileError } from "../journal/validation";
import { ajax, answer, post } from "./index";

export type { TfIdf, LedgerFileError };

export interface LedgerFile {
  name: string;
  content: string;
  versions: string[] | null;
  // The fingerprint of content that a save names as its base.
  hash: string;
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
  // After a save: the file with its versions. After a save refused because
  // the file changed on disk (409): the file as it is now.
  file?: LedgerFile;
  // Saved, but reading the journal afterwards failed: the program's message.
  sync_error?: string;
  // Nothing written: why (409 changed since, 403 read-only, 500 the write failed).
  error?: string;
  // A refused save's own text (409).
  content?: string;
}

export interface Template {
  id: number;
  name: string;
  content: string;
  template_type: "builtin" | "custom";
}

export const getEditorFiles = () => answer("/api/editor/files");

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
  postJournal<{ errors: LedgerFileError[] }>("/api/editor/validate", body).then(
    (r) => r.errors ?? [],
  );

// `base` is the hash of the text the editor loaded; a file changed on disk
// since answers 409 with both texts (an APIError whose body is the SaveResult).
export const saveJournal = (name: string, content: string, base: string) =>
  postJournal<SaveResult>("/api/editor/save", journalBody(name, content, base));

// Adds journal entries at the end of the file as it is on disk now (one
// blank line between), after the same checks as a save: "saved" false with
// "errors" when the journal program refuses the result, an APIError (400 for
// text the guard refuses, 403 read-only, 404 no such file) when nothing was
// written, "sync_error" when it was written but reading the journal failed.
export const appendJournal = (name: string, text: string) =>
  post<SaveResult>("/api/editor/append", { name, text });

export const deleteBackups = (name: string) =>
  post<{ file: LedgerFile }>("/api/editor/file/delete_backups", { name }).then((r) => r.file);

export interface TemplatesAnswer {
  templates: Template[];
}

export const getTemplates = () => answer("/api/templates").then((r) => r.templates);

export const upsertTemplate = (name: string, content: string) =>
  post<Template>("/api/templates/upsert", { name, content });

export const deleteTemplate = (id: number) => post<object>("/api/templates/delete", { id });

export const getTfIdf = () => answer("/api/account/tf_idf");
