// Light or dark, following the system setting as it changes.
const query = window.matchMedia("(prefers-color-scheme: dark)");
let dark = $state(query.matches);
query.addEventListener("change", (event) => {
  dark = event.matches;
});

export const theme = {
  get dark() {
    return dark;
  },
};

// Colours shared by charts and tables; CSS uses the same values via app.css.
export const colours = {
  gain: "#15803d",
  loss: "#dc2626",
  gainDark: "#4ade80",
  lossDark: "#f87171",
};
