import "./brand.css";

// Shared by the main page and the splash page.
export const brand = {
  short: "Olvande",
  suffix: "Corvantis",
  name: "Olvande Corvantis",
  logo: "/logo.png",
  icon: "/app-icon.png",
  copyright: "Velbris Software",
} as const;
