// Builds a journal's request body off the page's thread: encoding a
// 1.5 MB journal as JSON takes tens of milliseconds.
self.onmessage = (
  event: MessageEvent<{ id: number; name: string; content: string; base?: string }>,
) => {
  const { id, name, content, base } = event.data;
  const fields = base === undefined ? { name, content } : { name, content, base };
  const body = new Blob([JSON.stringify(fields)], { type: "application/json" });
  self.postMessage({ id, body });
};
