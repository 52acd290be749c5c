// What the add form held when it was closed without saving, for the next opening.
import type { Draft } from "./entry";

export const keptDraft: { draft: Draft | null; file: string | null } = { draft: null, file: null };
