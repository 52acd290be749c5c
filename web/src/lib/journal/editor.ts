// The CodeMirror set-ups of the journal editor, the backup views and the
// import page's template editor and output.
import { autocompletion } from "@codemirror/autocomplete";
import { indentWithTab } from "@codemirror/commands";
import { lintGutter } from "@codemirror/lint";
import { MergeView } from "@codemirror/merge";
import { indentUnit } from "@codemirror/language";
import { Compartment, EditorState, Prec, type Extension } from "@codemirror/state";
import { EditorView, keymap } from "@codemirror/view";
import { basicSetup } from "codemirror";
import { templateHighlighting, templateLanguage } from "./handlebars";
import { completions, type Names } from "./completion";
import { journalHighlighting, journalLanguage } from "./language";
import "./tokens.css";

const theme = EditorView.theme({
  "&": { fontSize: "0.9rem", height: "100%" },
  ".cm-scroller": { fontFamily: "ui-monospace, SFMono-Regular, Menlo, Consolas, monospace" },
});

export function journalSupport(names?: () => Names): Extension[] {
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
export function journalState({ text, names, changed, save }: Omit<JournalEditorOptions, "parent">): EditorState {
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
    state: EditorState.create({ doc: text, extensions: [basicSetup, readOnly, journalSupport(), theme] }),
  });
}

// A backup (left) beside the current text (right), both read-only here:
// the current text is edited in the editor itself.
export function backupComparison(parent: HTMLElement, backup: string, current: string): MergeView {
  const side = [basicSetup, readOnly, journalSupport(), theme];
  return new MergeView({
    parent,
    a: { doc: backup, extensions: side },
    b: { doc: current, extensions: side },
    collapseUnchanged: { margin: 3, minSize: 6 },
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
    effects: templateLock.reconfigure(locked ? [readOnly, EditorView.contentAttributes.of({ tabindex: "0" })] : []),
  });
}

// Replaces the whole text of a view (a read-only one included).
export function replaceText(view: EditorView, text: string) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}
