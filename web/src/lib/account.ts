// The address of an account's page, /account/<name>: every place that draws
// an account name links it here (tables, trees, chart legends, listings).
// The colons stay readable; anything else that an address cannot hold
// (spaces, slashes, ...) is escaped per segment.

export const accountPrefixPath = "/account/";

export function accountPath(name: string): string {
  return accountPrefixPath + name.split(":").map(encodeURIComponent).join(":");
}

// The account a page path names, or null when the path is not an account page
// (or cannot be read).
export function accountOfPath(path: string): string | null {
  if (!path.startsWith(accountPrefixPath)) return null;
  const rest = path.slice(accountPrefixPath.length).replace(/\/+$/, "");
  if (rest === "") return null;
  try {
    return decodeURIComponent(rest);
  } catch {
    return null;
  }
}

// Names of the four roots the reports use and their descendants; other text
// in an account column (a group label, a total) is no account.
export function isAccountName(text: string): boolean {
  return /^(Assets|Liabilities|Income|Expenses|Equity)(:|$)/.test(text);
}
