// The diagnosis lists one finding per posting or account; the page groups
// them by rule and then by the account each one names, with counts.
import { isAccountName } from "$lib/account";
import type { Issue } from "$lib/api/reports";

export interface AccountFindings {
  account: string;
  details: string[];
}

export interface RuleFindings {
  level: Issue["level"];
  summary: string;
  description: string;
  count: number;
  accounts: AccountFindings[];
}

// The account a finding's text names: the first bold account name, else the
// field after the date of a tab-separated line.
export function accountOf(details: string): string {
  for (const [, bold] of details.matchAll(/<b>([^<]*)<\/b>/g))
    if (isAccountName(bold.trim())) return bold.trim();
  const fields = details.split("\t");
  if (fields.length > 2 && isAccountName(fields[1].trim())) return fields[1].trim();
  return "Other";
}

export function groupFindings(issues: Issue[]): RuleFindings[] {
  const rules = new Map<string, RuleFindings & { byAccount: Map<string, AccountFindings> }>();
  for (const issue of issues) {
    let rule = rules.get(issue.summary);
    if (!rule) {
      rule = { ...issue, count: 0, accounts: [], byAccount: new Map() };
      rules.set(issue.summary, rule);
    }
    rule.count++;
    const name = accountOf(issue.details);
    let account = rule.byAccount.get(name);
    if (!account) {
      account = { account: name, details: [] };
      rule.byAccount.set(name, account);
      rule.accounts.push(account);
    }
    account.details.push(issue.details);
  }
  // Dangers first; within a rule the accounts with most findings first.
  return [...rules.values()]
    .map(({ byAccount: _, ...rule }) => ({
      ...rule,
      accounts: [...rule.accounts].sort(
        (a, b) => b.details.length - a.details.length || a.account.localeCompare(b.account),
      ),
    }))
    .sort((a, b) => Number(b.level === "danger") - Number(a.level === "danger"));
}
