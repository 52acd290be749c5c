// The CodeMirror set-ups of the journal editor, the backup views and the
// import page's template editor and output.
import { autocompletion } from "@codemirror/autocomplete";
import { indentWithTab } from "@codemirror/commands";
import { lintGutter } from "@codemirror/lint";
import { MergeView } from "@codemirror/merge";
import { indentUnit } from "@codemirror/language";
import { Compartment, EditorState, Prec, type Extension } from "@codemirror/state";
import { EditorView, ViewPlugin, keymap, lineNumbers } from "@codemirror/view";
import { basicSetup, minimalSetup } from "codemirror";
import { templateHighlighting, templateLanguage } from "./handlebars";
import { completions, type Names } from "./completion";
import { journalHighlighting, journalLanguage } from "./language";
import "./tokens.css";

const theme = EditorView.theme({
  "&": { fontSize: "0.9rem", height: "100%" },
  ".cm-scroller": { fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace" },
});

// A name for the text box, and a read-only view that scrolls takes focus so
// that the keyboard can scroll it.
function named(label: string): Extension[] {
  return [
    // The text box counts as the focusable part of its scrolling region.
    EditorView.contentAttributes.of({ "aria-label": label, tabindex: "0" }),
    ViewPlugin.define((view) => {
      const sync = () => {
        if (view.state.facet(EditorView.editable)) view.scrollDOM.removeAttribute("tabindex");
        else view.scrollDOM.tabIndex = 0;
      };
      sync();
      return { update: sync };
    }),
  ];
}

function journalSupport(names?: () => Names): Extension[] {
  const support: Extension[] = [journalLanguage, journalHighlighting, indentUnit.of("    ")];
  if (names) {
    support.push(
      journalLanguage.data.of({ autocomplete: completions(names) }),
      autocompletion({ activateOnTyping: true }),
    );
  }
  return support;
}

export interface JournalEditorOptions {
  parent: HTMLElement;
  text: string;
  names: () => Names;
  changed: (view: EditorView) => void;
  save: () => void;
}

// A fresh state per file: the undo history of one file never reaches another.
export function journalState({
  text,
  names,
  changed,
  save,
}: Omit<JournalEditorOptions, "parent">): EditorState {
  return EditorState.create({
    doc: text,
    extensions: [
      Prec.highest(
        keymap.of([
          {
            key: "Mod-s",
            preventDefault: true,
            run: () => {
              save();
              return true;
            },
          },
        ]),
      ),
      basicSetup,
      named("Journal file text"),
      keymap.of([indentWithTab]),
      lintGutter(),
      journalSupport(names),
      theme,
      EditorView.updateListener.of((update) => {
        if (update.docChanged) changed(update.view);
      }),
    ],
  });
}

export function journalEditor(options: JournalEditorOptions): EditorView {
  return new EditorView({ parent: options.parent, state: journalState(options) });
}

const readOnly: Extension[] = [EditorState.readOnly.of(true), EditorView.editable.of(false)];

export function readOnlyJournal(parent: HTMLElement, text: string): EditorView {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [basicSetup, readOnly, named("Backup text"), journalSupport(), theme],
    }),
  });
}

// A backup (left) beside the current text (right), both read-only here:
// the current text is edited in the editor itself.
export function backupComparison(parent: HTMLElement, backup: string, current: string): MergeView {
  const side = [basicSetup, readOnly, journalSupport(), theme];
  return new MergeView({
    parent,
    a: { doc: backup, extensions: [...side, named("Backup text")] },
    b: { doc: current, extensions: [...side, named("Current text")] },
    collapseUnchanged: { margin: 3, minSize: 6 },
    gutter: true,
  });
}

// Text in a changed part keeps its contrast on the part's tinted background.
const mergeTheme = EditorView.theme({
  "del .tok-comment, ins .tok-comment, .cm-changedLine .tok-comment": { color: "var(--text)" },
  ".cm-collapsedLines": { background: "var(--surface)", color: "var(--muted)" },
});

// A save refused because the file changed on disk: the file as it is now
// (left, read-only) beside the user's text (right, editable), each changed
// part of the left with a control that takes it over into the right.
export function conflictMerge(
  parent: HTMLElement,
  name: string,
  onDisk: string,
  mine: string,
): MergeView {
  // Named, and reachable by Tab, so that each side can be read with a keyboard.
  // Without the fold gutter, each side keeps its width for the text.
  const side = (label: string) => [
    minimalSetup,
    lineNumbers(),
    journalSupport(),
    theme,
    mergeTheme,
    // Two sides share the width: long lines wrap rather than hide their amounts.
    EditorView.lineWrapping,
    named(label),
  ];
  return new MergeView({
    parent,
    a: { doc: onDisk, extensions: [readOnly, side(`${name} on disk now (read-only)`)] },
    b: { doc: mine, extensions: side("Your text, which is saved") },
    // The parts that differ are in view at once.
    collapseUnchanged: { margin: 3, minSize: 6 },
    revertControls: "a-to-b",
    renderRevertControl: () => {
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = "⇝";
      const label = "Replace this part of your text with the file on disk's";
      button.setAttribute("aria-label", label);
      button.title = label;
      // The merge view acts on a press of the mouse; Enter and Space do the same.
      button.addEventListener("keydown", (event) => {
        if (event.key !== "Enter" && event.key !== " ") return;
        event.preventDefault();
        button.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, cancelable: true }));
      });
      return button;
    },
    gutter: true,
  });
}

const templateLock = new Compartment();

export function templateEditor(
  parent: HTMLElement,
  text: string,
  changed: (text: string) => void,
): EditorView {
  return new EditorView({
    parent,
    state: EditorState.create({
      doc: text,
      extensions: [
        templateLock.of([]),
        EditorView.contentAttributes.of({ "aria-label": "Template text" }),
        // Long lines wrap: the end of a posting line is what a template is read for.
        EditorView.lineWrapping,
        basicSetup,
        named("Template text"),
        keymap.of([indentWithTab]),
        templateLanguage,
        templateHighlighting,
        theme,
        EditorView.updateListener.of((update) => {
          if (update.docChanged) changed(update.state.doc.toString());
        }),
      ],
    }),
  });
}

export function lockTemplate(view: EditorView, locked: boolean) {
  // A locked text still takes focus, so that it scrolls with the keyboard.
  view.dispatch({
    effects: templateLock.reconfigure(
      locked ? [readOnly, EditorView.contentAttributes.of({ tabindex: "0" })] : [],
    ),
  });
}

// Replaces the whole text of a view (a read-only one included).
export function replaceText(view: EditorView, text: string) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}
