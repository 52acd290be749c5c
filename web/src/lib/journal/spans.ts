// Journal text cut into highlighted spans, for text shown outside an editor.
import { highlightTree } from "@lezer/highlight";
import { journalHighlighter, journalLanguage } from "./language";

export interface Span {
  text: string;
  cls: string;
}

export function highlightJournal(text: string): Span[] {
  const tree = journalLanguage.parser.parse(text);
  const spans: Span[] = [];
  let at = 0;
  highlightTree(tree, journalHighlighter, (from, to, cls) => {
    if (from > at) spans.push({ text: text.slice(at, from), cls: "" });
    spans.push({ text: text.slice(from, to), cls });
    at = to;
  });
  if (at < text.length) spans.push({ text: text.slice(at), cls: "" });
  return spans;
}
