// Account prediction over the server's tf-idf index: a statement row's text is
// weighed with the same tokenisation and formula as each account's document,
// and the accounts are ranked by the cosine similarity of the two vectors.

export interface Index {
  docs: Record<string, Record<string, number>>;
  tokens: Record<string, Record<string, number>>;
}

export interface TfIdf {
  tf_idf: Record<string, Record<string, number>>;
  index: Index;
}

// Words are runs of letters, marks and digits; white space and punctuation
// separate them ("LTD-SALARY", "GROCERIES,"), except a minus that begins a
// number (-300 is one word). The server splits the same way. Each character
// is lower-cased on its own, as the server does (no final-sigma rule).
const word = /-?[\p{L}\p{M}\p{N}]+/gu;

function lower(part: string): string {
  let out = "";
  for (const c of part) {
    const l = c.toLowerCase();
    out += [...l].length > 1 ? [...l][0] : l;
  }
  return out;
}

export function tokenize(text: string): string[] {
  const tokens: string[] = [];
  for (const m of text.matchAll(word)) {
    let part = m[0];
    // A minus counts as a sign only before a digit at a word's start.
    if (part.startsWith("-")) {
      const prev = m.index > 0 ? text[m.index - 1] : "";
      const startsWord = prev === "" || !/[\p{L}\p{M}\p{N}]/u.test(prev);
      if (!startsWord || !/^-[0-9]/.test(part)) part = part.slice(1);
    }
    if (part !== "") tokens.push(lower(part));
  }
  return tokens;
}

// An amount as the server writes it into an account's document: six
// decimals, then without trailing zeros and a trailing dot.
export function amountText(amount: number): string {
  return amount.toFixed(6).replace(/0+$/, "").replace(/\.+$/, "");
}

export interface Model {
  accounts: number;
  documentFrequency: (token: string) => number;
  vectors: { account: string; weights: Record<string, number>; norm: number }[];
}

export function buildModel({ tf_idf, index }: TfIdf): Model {
  const vectors = Object.keys(tf_idf)
    .sort()
    .map((account) => {
      const weights = tf_idf[account];
      let sum = 0;
      for (const w of Object.values(weights)) sum += w * w;
      return { account, weights, norm: Math.sqrt(sum) };
    })
    .filter((v) => v.norm > 0);
  return {
    accounts: Object.keys(index.docs).length,
    documentFrequency: (token) => {
      const where = Object.hasOwn(index.tokens, token) ? index.tokens[token] : undefined;
      return where ? Object.keys(where).length : 0;
    },
    vectors,
  };
}

// The server's index with more documents' words added (the user's
// corrections during an import, as if they were postings of the journal),
// weighed again the way the server weighs it.
export function learn({ index }: TfIdf, extra: { account: string; text: string }[]): TfIdf {
  if (extra.length === 0) return { tf_idf: weighAll(index), index };
  const docs: Index["docs"] = { ...index.docs };
  const tokens: Index["tokens"] = { ...index.tokens };
  for (const { account, text } of extra) {
    const doc = (docs[account] = { ...(docs[account] ?? {}) });
    for (const t of tokenize(text)) {
      doc[t] = (doc[t] ?? 0) + 1;
      const where = (tokens[t] = { ...(tokens[t] ?? {}) });
      where[account] = (where[account] ?? 0) + 1;
    }
  }
  const learned = { docs, tokens };
  return { tf_idf: weighAll(learned), index: learned };
}

function weighAll(index: Index): TfIdf["tf_idf"] {
  const n = Object.keys(index.docs).length;
  const out: TfIdf["tf_idf"] = {};
  for (const [account, counts] of Object.entries(index.docs)) {
    const distinct = Object.keys(counts).length;
    const weights: Record<string, number> = {};
    for (const [t, f] of Object.entries(counts)) {
      const d = Object.hasOwn(index.tokens, t) ? Object.keys(index.tokens[t]).length : 0;
      weights[t] = (f / distinct) * (Math.log(n / (d + 1)) + 1);
    }
    out[account] = weights;
  }
  return out;
}

// Weights of a text's tokens, as the server weighs an account's document.
export function weigh(text: string, model: Model): Map<string, number> {
  const counts = new Map<string, number>();
  for (const token of tokenize(text)) counts.set(token, (counts.get(token) ?? 0) + 1);
  const weights = new Map<string, number>();
  for (const [token, count] of counts) {
    const tf = count / counts.size;
    const idf = Math.log(model.accounts / (model.documentFrequency(token) + 1)) + 1;
    weights.set(token, tf * idf);
  }
  return weights;
}

// An account is under a prefix when it is the prefix or one of its sub-accounts.
export function isUnder(account: string, prefix: string): boolean {
  if (prefix === "") return true;
  const parent = prefix.endsWith(":") ? prefix : prefix + ":";
  return account === prefix.replace(/:$/, "") || account.startsWith(parent);
}

interface Score {
  account: string;
  score: number;
}

// Accounts under the prefix with a similarity above zero, best first; equal
// scores keep the accounts' byte order.
export function rank(text: string, model: Model, prefix = ""): Score[] {
  const query = weigh(text, model);
  let sum = 0;
  for (const w of query.values()) sum += w * w;
  const norm = Math.sqrt(sum);
  if (norm === 0) return [];
  const scores: Score[] = [];
  for (const { account, weights, norm: accountNorm } of model.vectors) {
    if (!isUnder(account, prefix)) continue;
    let dot = 0;
    for (const [token, w] of query) {
      if (Object.hasOwn(weights, token)) dot += w * weights[token];
    }
    if (dot > 0) scores.push({ account, score: dot / (norm * accountNorm) });
  }
  return scores.sort((a, b) => b.score - a.score);
}

// What a template writes when no account under the prefix resembles the row:
// a visible placeholder that the journal program accepts and the user can fix.
function unknownAccount(prefix: string): string {
  const base = prefix.replace(/:$/, "");
  return base === "" ? "Unknown" : `${base}:Unknown`;
}

export function predictAccount(text: string, model: Model | null, prefix = ""): string {
  const best = model ? rank(text, model, prefix)[0] : undefined;
  return best ? best.account : unknownAccount(prefix);
}
