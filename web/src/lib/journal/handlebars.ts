// Handlebars template text for CodeMirror: the expressions in braces stand
// out from the journal text they write around them.
import { StreamLanguage, syntaxHighlighting, type StringStream } from "@codemirror/language";
import { Tag, tagHighlighter, tags } from "@lezer/highlight";

const templateTags = {
  brace: Tag.define(tags.brace),
  block: Tag.define(tags.keyword),
  helper: Tag.define(tags.macroName),
  cell: Tag.define(tags.variableName),
  string: Tag.define(tags.string),
  number: Tag.define(tags.number),
  key: Tag.define(tags.propertyName),
  comment: Tag.define(tags.comment),
};

type Name = keyof typeof templateTags;

interface State {
  inside: boolean;
  first: boolean;
}

function token(stream: StringStream, state: State): Name | null {
  if (!state.inside) {
    if (stream.match(/^\{\{!--[\s\S]*?--\}\}/) || stream.match(/^\{\{![^}]*\}\}/)) return "comment";
    if (stream.match(/^\{\{\{?~?/)) {
      state.inside = true;
      state.first = true;
      return "brace";
    }
    if (!stream.skipTo("{{")) stream.skipToEnd();
    return null;
  }
  if (stream.eatSpace()) return null;
  if (stream.match(/^~?\}\}\}?/)) {
    state.inside = false;
    return "brace";
  }
  if (stream.match(/^[#/^]?(?:if|else|unless|each|with)\b/) || stream.match(/^[#/^]/)) {
    return "block";
  }
  if (stream.match(/^"(?:[^"\\]|\\.)*"?/) || stream.match(/^'(?:[^'\\]|\\.)*'?/)) return "string";
  if (stream.match(/^-?\d+(?:\.\d+)?/)) return "number";
  if (stream.match(/^[A-Za-z_][\w-]*(?==)/)) return "key";
  if (stream.match(/^[()=]/)) {
    if (stream.current() === "(") state.first = true;
    return "brace";
  }
  if (stream.match(/^[A-Za-z_@][\w.-]*/)) {
    const name = state.first && /^[a-z]/.test(stream.current()) ? "helper" : "cell";
    state.first = false;
    return name;
  }
  stream.next();
  return null;
}

export const templateLanguage = StreamLanguage.define<State>({
  name: "handlebars",
  startState: () => ({ inside: false, first: false }),
  copyState: (s) => ({ ...s }),
  token,
  tokenTable: templateTags,
});

export const templateHighlighter = tagHighlighter(
  (Object.keys(templateTags) as Name[]).map((name) => ({
    tag: templateTags[name],
    class: `tok-hb-${name}`,
  })),
);

export const templateHighlighting = syntaxHighlighting(templateHighlighter);
