// Journal text (ledger and hledger syntax) for CodeMirror: a line-oriented
// stream parser, since a journal is read line by line and every construct
// that matters for colouring is decided at the start of its line.
import { StreamLanguage, syntaxHighlighting, type StringStream } from "@codemirror/language";
import { Tag, tagHighlighter, tags } from "@lezer/highlight";

const journalTags = {
  date: Tag.define(tags.literal),
  status: Tag.define(tags.operator),
  code: Tag.define(tags.labelName),
  payee: Tag.define(tags.heading),
  account: Tag.define(tags.variableName),
  amount: Tag.define(tags.number),
  commodity: Tag.define(tags.unit),
  comment: Tag.define(tags.comment),
  directive: Tag.define(tags.keyword),
  operator: Tag.define(tags.operator),
  text: Tag.define(tags.string),
};

type Name = keyof typeof journalTags;

interface State {
  // What the rest of the line holds.
  line: "header" | "posting" | "amounts" | "directive" | "price" | "none";
  // Inside a transaction (or a directive's block), new lines are postings.
  block: boolean;
}

const date = /^\d{4}[-/.]\d{1,2}[-/.]\d{1,2}(?:=\d{4}[-/.]\d{1,2}[-/.]\d{1,2})?/;
const number = /^[-+]?(?:\d[\d,]*(?:\.\d*)?|\.\d+)(?:[eE][-+]?\d+)?/;
const commodity = /^(?:"[^"]*"|[^\s\d;@=*,.+\-()"][^\s\d;@=*,+\-()"]*)/;

function amounts(stream: StringStream): Name | null {
  if (stream.eatSpace()) return null;
  if (stream.peek() === ";") {
    stream.skipToEnd();
    return "comment";
  }
  if (stream.match(/^@@?|^=|^\(|^\)|^\*/)) return "operator";
  if (stream.match(number)) return "amount";
  if (stream.match(commodity)) return "commodity";
  stream.next();
  return null;
}

function token(stream: StringStream, state: State): Name | null {
  if (stream.sol()) {
    state.line = "none";
    const first = stream.peek();
    if (first === undefined) return null;
    if (";#%|*".includes(first)) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match(date)) {
      state.line = "header";
      state.block = true;
      return "date";
    }
    if (first === "~" || first === "=") {
      stream.skipToEnd();
      state.block = true;
      return "directive";
    }
    if (stream.eatSpace()) {
      state.line = "posting";
      return null;
    }
    const word = stream.match(/^[A-Za-z][\w-]*/) as RegExpMatchArray | null;
    if (word) {
      state.block = ["account", "commodity", "payee", "tag", "python"].includes(word[0]);
      state.line = word[0] === "P" ? "price" : "directive";
      if (word[0] === "commodity") state.line = "amounts";
      return "directive";
    }
    stream.skipToEnd();
    return null;
  }

  switch (state.line) {
    case "header":
      if (stream.eatSpace()) return null;
      if (stream.peek() === ";") {
        stream.skipToEnd();
        return "comment";
      }
      if (stream.match(/^[*!](?=\s|$)/)) return "status";
      if (stream.match(/^\([^)]*\)/)) return "code";
      // The payee runs to a comment or the line's end.
      stream.match(/^[^;]*[^;\s]/);
      return "payee";
    case "posting":
      if (stream.peek() === ";") {
        stream.skipToEnd();
        return "comment";
      }
      if (stream.match(/^[*!](?=\s)/)) return "status";
      // An account name ends at two blanks, a tab or the line's end.
      stream.match(/^(?:[^\s;]| (?=[^\s]))+/);
      state.line = "amounts";
      return "account";
    case "amounts":
      return amounts(stream);
    case "price":
      if (stream.eatSpace()) return null;
      if (stream.match(date)) return "date";
      if (stream.match(/^\d{1,2}:\d{2}(?::\d{2})?/)) return "date";
      state.line = "amounts";
      return amounts(stream);
    case "directive":
      if (stream.eatSpace()) return null;
      if (stream.peek() === ";") {
        stream.skipToEnd();
        return "comment";
      }
      stream.match(/^[^;]*[^;\s]/);
      return "text";
    default:
      stream.skipToEnd();
      return null;
  }
}

export const journalLanguage = StreamLanguage.define<State>({
  name: "journal",
  startState: () => ({ line: "none", block: false }),
  copyState: (s) => ({ ...s }),
  token,
  blankLine: (s) => {
    s.line = "none";
    s.block = false;
  },
  indent: (s, _, context) => (s.block ? context.unit : 0),
  tokenTable: journalTags,
  languageData: { commentTokens: { line: ";" } },
});

// Class names that tests and the stylesheet can rely on.
export const journalHighlighter = tagHighlighter(
  (Object.keys(journalTags) as Name[]).map((name) => ({
    tag: journalTags[name],
    class: `tok-${name}`,
  })),
);

export const journalHighlighting = syntaxHighlighting(journalHighlighter);
