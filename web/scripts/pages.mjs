// Writes the page shell after `vite build`: it loads the start module named
// in Vite's manifest from the loopback server, and one copy of it is written
// for every page path so that each page is also a file under /static/.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

const dist = "dist";
const assets = "http://127.0.0.1:7500/static";
const version = String(Date.now());

const manifestPath = join(dist, ".vite", "manifest.json");
const manifest = JSON.parse(readFileSync(manifestPath, "utf8"));
const entry = Object.values(manifest).find((chunk) => chunk.isEntry);
if (!entry) throw new Error(`no entry chunk in ${manifestPath}`);

const preloads = [entry.file];
const styles = [...(entry.css ?? [])];
const seen = new Set();
(function collect(chunk) {
  for (const key of chunk.imports ?? []) {
    if (seen.has(key)) continue;
    seen.add(key);
    const imported = manifest[key];
    preloads.push(imported.file);
    styles.push(...(imported.css ?? []));
    collect(imported);
  }
})(entry);

// The page that the address opens, fetched together with the shell instead
// of after the start module has run: its code and, for pages that draw
// charts, the chart library's base. The server answers every page path with
// this one shell, so the choice is made in the page by its path.
const pageTable = JSON.parse(readFileSync("src/pages.json", "utf8")).flatMap((e) => e.pages ?? [e]);
const chartBase = "src/lib/charts/base.ts";
function closure(key, into) {
  const chunk = manifest[key];
  if (!chunk || into.has(chunk.file)) return into;
  into.add(chunk.file);
  for (const imported of chunk.imports ?? []) closure(imported, into);
  return into;
}
const pagePreloads = {};
for (const { path, dir } of pageTable) {
  const key = `src/routes/${dir}/Page.svelte`;
  if (!manifest[key]) continue;
  const files = closure(key, new Set());
  const draws = [...files].some((file) =>
    Object.values(manifest).some(
      (c) => c.file === file && (c.dynamicImports ?? []).includes(chartBase),
    ),
  );
  if (draws) closure(chartBase, files);
  pagePreloads[path] = [...files]
    .filter((file) => !preloads.includes(file))
    .map((file) => file.replace(/^_app\/immutable\//, ""));
}

const icon =
  "data:image/svg+xml,<svg xmlns=%22http://www.w3.org/2000/svg%22 viewBox=%220 0 100 100%22>" +
  "<text y=%22.9em%22 font-size=%2290%22>₹</text></svg>";

const shell = `<!doctype html>
<html lang="en">
	<head>
		<meta charset="utf-8" />
		<meta name="viewport" content="width=device-width, initial-scale=1" />
		<link rel="icon" href="${icon}" />
		<title>Movra</title>
		<meta http-equiv="content-security-policy" content="" />
${preloads.map((f) => `		<link rel="modulepreload" href="${assets}/${f}" />`).join("\n")}
${[...new Set(styles)].map((f) => `		<link rel="stylesheet" href="${assets}/${f}" />`).join("\n")}
		<script>
			{
				const files = ${JSON.stringify(pagePreloads)};
				let path = location.pathname;
				while (path.length > 1 && path.endsWith("/")) path = path.slice(0, -1);
				for (const file of files[path] ?? []) {
					const link = document.createElement("link");
					link.rel = "modulepreload";
					link.href = "${assets}/_app/immutable/" + file;
					document.head.appendChild(link);
				}
			}
		</script>
	</head>
	<body>
		<div style="display: contents">
			<script type="module" data-movra-start>
				import { start } from "${assets}/${entry.file}";
				start({
					env: {},
					paths: { base: "", assets: "${assets}" },
					target: document.querySelector("script[data-movra-start]").parentElement,
					version: "${version}"
				});
			</script>
		</div>
	</body>
</html>
`;

for (const { path } of pageTable) {
  const file = join(dist, path === "/" ? "index.html" : `${path.slice(1)}.html`);
  mkdirSync(dirname(file), { recursive: true });
  writeFileSync(file, shell);
}
mkdirSync(join(dist, "_app"), { recursive: true });
writeFileSync(join(dist, "_app", "version.json"), JSON.stringify({ version }));
rmSync(join(dist, ".vite"), { recursive: true, force: true });
