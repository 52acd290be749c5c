import { describe, expect, it } from "vitest";
import { accountOfPath, accountPath } from "./account";

describe("account page addresses", () => {
  it.each([
    ["Assets:Checking", "/account/Assets:Checking"],
    ["Expenses:Food & Drink:Café", "/account/Expenses:Food%20%26%20Drink:Caf%C3%A9"],
    ["Assets:A/B?x#1", "/account/Assets:A%2FB%3Fx%231"],
  ])("%s lives at %s and reads back", (name, path) => {
    expect(accountPath(name)).toBe(path);
    expect(accountOfPath(path)).toBe(name);
  });

  it.each([["/account/"], ["/accounts/Assets"], ["/account/%E0%A4%A"], ["/"]])("%s names no account", (path) => {
    expect(accountOfPath(path)).toBeNull();
  });

  it("ignores a final slash", () => {
    expect(accountOfPath("/account/Assets:Bank/")).toBe("Assets:Bank");
  });
});
