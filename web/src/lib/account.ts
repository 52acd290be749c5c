// The address of an account's page, /account/<name>: every place that draws
// an account name links it here (tables, trees, chart legends, listings).
// The colons stay readable; anything else that an address cannot hold
// (spaces, slashes, ...) is escaped per segment.

const accountPrefixPath = "/account/";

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

const unescape = (text: string) =>
  text
    .replaceAll("&lt;", "<")
    .replaceAll("&gt;", ">")
    .replaceAll("&quot;", '"')
    .replaceAll("&#39;", "'")
    .replaceAll("&amp;", "&");

// Markup made by safeMarkup with every account name set in bold (as the
// diagnosis writes them) linked to the account's page; `href` adds what the
// link carries. The address holds only escaped characters, so it is safe in
// the attribute.
export function linkAccountNames(
  markup: string,
  href: (path: string) => string = (p) => p,
): string {
  return markup.replace(/<b>([^<]+)<\/b>/g, (whole, text: string) => {
    const name = unescape(text);
    if (!isAccountName(name)) return whole;
    return `<b><a class="account-link" href="${href(accountPath(name))}">${text}</a></b>`;
  });
}
