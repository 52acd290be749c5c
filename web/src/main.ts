import { mount } from "svelte";
import App from "./App.svelte";
import "./app.css";

export interface StartOptions {
  env: Record<string, string>;
  paths: { base: string; assets: string };
  target: HTMLElement;
  version: string;
}

export function start({ target }: StartOptions) {
  return mount(App, { target });
}
