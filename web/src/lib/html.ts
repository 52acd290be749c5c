// The diagnosis writes a little markup into its texts (<b>, <br />). Only
// those tags survive; everything else is shown as text.
const allowed = /&lt;(\/?)(b|strong|i|em|code)&gt;|&lt;br\s*\/?&gt;/g;

export function safeMarkup(text: string): string {
  const escaped = text
    .replaceAll("&", "&amp;")
    .replaceAll("<", "&lt;")
    .replaceAll(">", "&gt;")
    .replaceAll('"', "&quot;")
    .replaceAll("'", "&#39;");
  return escaped.replace(allowed, (match, slash: string, tag: string) =>
    tag ? `<${slash}${tag}>` : "<br>",
  );
}
