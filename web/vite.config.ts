import { svelte } from "@sveltejs/vite-plugin-svelte";
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { datePaths, loadRoutes, routesFile } from "./scripts/answer-types.mjs";

// The module virtual:answer-dates: for each route of src/lib/api/routes.ts,
// where its answer's type puts members typed Date (see datePaths), read
// from the types at build time so that the pages' parse follows them.
function answerDates(): Plugin {
  const id = "virtual:answer-dates";
  return {
    name: "answer-dates",
    resolveId: (source) => (source === id ? `\0${id}` : undefined),
    load(resolved) {
      if (resolved !== `\0${id}`) return undefined;
      const api = join(routesFile, "..");
      for (const file of readdirSync(api)) this.addWatchFile(join(api, file));
      const { checker, routes } = loadRoutes();
      const table = Object.fromEntries(
        routes.map((r) => [r.path, datePaths(checker, r.type) ?? {}]),
      );
      return `export default ${JSON.stringify(table)};`;
    },
  };
}

// The build has no HTML entry: scripts/pages.mjs writes the page shell from
// the manifest. A relative base keeps every import relative to the module
// that makes it, wherever the shell loads the start module from.
export default defineConfig({
  plugins: [svelte(), answerDates()],
  resolve: {
    alias: { $lib: fileURLToPath(new URL("./src/lib", import.meta.url)) },
  },
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "_app/immutable",
    manifest: true,
    rollupOptions: {
      input: "src/main.ts",
      preserveEntrySignatures: "exports-only",
      output: {
        // The server compresses every static answer on the fly, in time that
        // grows with its size: the chart library's core comes in four pieces
        // over parallel connections instead of one large file.
        advancedChunks: {
          groups: [
            { name: "zrender", test: /node_modules[\\/]zrender[\\/]/ },
            { name: "model", test: /node_modules[\\/]echarts[\\/]lib[\\/](model|data|util)[\\/]/ },
            {
              name: "core",
              test: /node_modules[\\/]echarts[\\/]lib[\\/](core|scale|coord|label|layout|processor|visual|i18n|legacy|animation|export|theme|preprocessor|loading)[\\/]/,
            },
            {
              name: "views",
              test: /node_modules[\\/]echarts[\\/]lib[\\/]/,
            },
          ],
        },
        chunkFileNames(chunk) {
          const page = /\/routes\/(.+)\/Page\.svelte$/.exec(chunk.facadeModuleId ?? "");
          // Chunks of the chart library carry its name, so that its weight shows.
          const library = chunk.moduleIds.every((id) =>
            /node_modules\/(echarts|zrender|tslib)\/|src\/lib\/charts\/(base|echarts)/.test(id),
          );
          const name = page
            ? `page-${page[1].replaceAll("/", "-")}`
            : library
              ? "echarts-[name]"
              : "[name]";
          return `_app/immutable/${name}-[hash].js`;
        },
      },
    },
  },
  server: {
    proxy: { "/api": "http://127.0.0.1:7500" },
  },
  test: {
    include: ["src/**/*.test.ts"],
  },
});
