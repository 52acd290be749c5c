// Builds a journal's request body off the page's thread: encoding a
// 1.5 MB journal as JSON takes tens of milliseconds.
self.onmessage = (event: MessageEvent<{ id: number; name: string; content: string }>) => {
  const { id, name, content } = event.data;
  const body = new Blob([JSON.stringify({ name, content })], { type: "application/json" });
  self.postMessage({ id, body });
};
