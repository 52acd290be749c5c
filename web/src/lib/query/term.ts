// Query terms made from a name the user did not type: its text taken
// literally, whatever regular-expression signs it holds.

// A quoted term that matches `text` in `field` ("" for the account, as a bare
// word), as the whole value when `whole`; null when the text is blank or
// holds a quote, which no term can carry.
export function literalTerm(text: string, field = "", whole = false): string | null {
  const name = text.trim();
  if (!name || name.includes('"')) return null;
  const pattern = name.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  return `${field ? `${field}:` : ""}"${whole ? `^${pattern}$` : pattern}"`;
}
