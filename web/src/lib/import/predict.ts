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

const separators = /[ .()/:]+/u;

export function tokenize(text: string): string[] {
  return text
    .split(separators)
    .map((part) => part.toLowerCase())
    .filter((part) => part.trim() !== "");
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

export interface Score {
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
export function unknownAccount(prefix: string): string {
  const base = prefix.replace(/:$/, "");
  return base === "" ? "Unknown" : `${base}:Unknown`;
}

export function predictAccount(text: string, model: Model | null, prefix = ""): string {
  const best = model ? rank(text, model, prefix)[0] : undefined;
  return best ? best.account : unknownAccount(prefix);
}
