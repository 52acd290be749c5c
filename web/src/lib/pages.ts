// The page table is src/pages.json: one entry per page with its path, menu
// label, heading and folder. To add a page, add its entry there and write
// src/routes/<dir>/Page.svelte (its data loading and parts live beside it);
// the menu, the lazy loading and the page shells of the build follow from it.
import type { Component } from "svelte";
import table from "../pages.json";
import { accountOfPath } from "./account";

export interface Page {
  path: string;
  label: string;
  title: string;
  dir: string;
}

export interface MenuGroup {
  label: string;
  pages: Page[];
}

export type MenuEntry = Page | MenuGroup;

export const menu: MenuEntry[] = table;

export const pages: Page[] = menu.flatMap((entry) => ("pages" in entry ? entry.pages : [entry]));

// Each page is its own chunk, fetched when the page is first opened.
const loaders = import.meta.glob<{ default: Component }>("../routes/**/Page.svelte");

export function loadPage(page: Page): Promise<{ default: Component }> {
  const load = loaders[`../routes/${page.dir}/Page.svelte`];
  if (!load)
    return Promise.reject(new Error(`no component for ${page.path} in routes/${page.dir}`));
  return load();
}

// An account's page (/account/<name>) is reached from the account names, not
// from the menu; its heading is the account's name.
export function findPage(path: string): Page | undefined {
  const normalized = path.length > 1 ? path.replace(/\/+$/, "") : path;
  const account = accountOfPath(normalized);
  if (account !== null) return { path: normalized, label: account, title: account, dir: "account" };
  return pages.find((page) => page.path === normalized);
}
