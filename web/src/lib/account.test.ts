import { describe, expect, it } from "vitest";
import { accountOfPath, accountPath, linkAccountNames } from "./account";
import { safeMarkup } from "./html";

describe("account page addresses", () => {
  it.each([
    ["Assets:Checking", "/account/Assets:Checking"],
    ["Expenses:Food & Drink:Café", "/account/Expenses:Food%20%26%20Drink:Caf%C3%A9"],
    ["Assets:A/B?x#1", "/account/Assets:A%2FB%3Fx%231"],
  ])("%s lives at %s and reads back", (name, path) => {
    expect(accountPath(name)).toBe(path);
    expect(accountOfPath(path)).toBe(name);
  });

  it.each([["/account/"], ["/accounts/Assets"], ["/account/%E0%A4%A"], ["/"]])(
    "%s names no account",
    (path) => {
      expect(accountOfPath(path)).toBeNull();
    },
  );

  it("ignores a final slash", () => {
    expect(accountOfPath("/account/Assets:Bank/")).toBe("Assets:Bank");
  });
});

describe("account names in the diagnosis' markup", () => {
  it("links bold account names and leaves other bold text", () => {
    const markup = safeMarkup(
      "<b>Assets:Food & Co</b> account went negative; <b>12.5000</b> got credited to <b>Income:Salary</b>",
    );
    expect(linkAccountNames(markup, (p) => `${p}?range=1Y`)).toBe(
      '<b><a class="account-link" href="/account/Assets:Food%20%26%20Co?range=1Y">Assets:Food &amp; Co</a></b> account went negative; ' +
        '<b>12.5000</b> got credited to <b><a class="account-link" href="/account/Income:Salary?range=1Y">Income:Salary</a></b>',
    );
  });

  it("keeps a name that tries to leave the attribute escaped", () => {
    const markup = safeMarkup('<b>Assets:x" onclick="alert(1)</b>');
    expect(linkAccountNames(markup)).toContain(
      'href="/account/Assets:x%22%20onclick%3D%22alert(1)"',
    );
  });
});
