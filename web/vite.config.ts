import { svelte } from "@sveltejs/vite-plugin-svelte";
import { defineConfig } from "vitest/config";

// The build has no HTML entry: scripts/pages.mjs writes the page shell from
// the manifest. A relative base keeps every import relative to the module
// that makes it, wherever the shell loads the start module from.
export default defineConfig({
  plugins: [svelte()],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "_app/immutable",
    manifest: true,
    rollupOptions: {
      input: "src/main.ts",
      preserveEntrySignatures: "exports-only",
    },
  },
  server: {
    proxy: { "/api": "http://127.0.0.1:7500" },
  },
  test: {
    include: ["src/**/*.test.ts"],
  },
});
