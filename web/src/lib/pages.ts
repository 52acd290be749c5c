import table from "../pages.json";

export interface Page {
  path: string;
  label: string;
  title: string;
}

export interface MenuGroup {
  label: string;
  pages: Page[];
}

export type MenuEntry = Page | MenuGroup;

export const menu: MenuEntry[] = table;

export const pages: Page[] = menu.flatMap((entry) => ("pages" in entry ? entry.pages : [entry]));

export function findPage(path: string): Page | undefined {
  const normalized = path.length > 1 ? path.replace(/\/+$/, "") : path;
  return pages.find((page) => page.path === normalized);
}
