import { execFileSync } from "node:child_process";
import { resolve } from "node:path";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";
import pkg from "./package.json" with { type: "json" };

function git(...args: string[]): string | null {
  try {
    return execFileSync("git", args, {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    }).trim();
  } catch {
    return null;
  }
}

// The build stamp is taken from the checked-out commit so that the same commit builds the same
// bytes; tests pin a fixed stamp so that the rendered texts can be compared exactly.
function buildStamp(mode: string): { id: string; time: string } {
  if (mode === "test") return { id: "343dd5a", time: "2026-09-28T22:41:32.513Z" };
  const epoch = process.env.SOURCE_DATE_EPOCH;
  const time = epoch
    ? new Date(Number(epoch) * 1000).toISOString()
    : new Date(git("log", "-1", "--format=%cI") ?? Date.now()).toISOString();
  return { id: git("rev-parse", "--short=7", "HEAD") ?? "unknown", time };
}

export default defineConfig(({ mode }) => {
  const stamp = buildStamp(mode);
  return {
    // Pages are served from app://localhost/ out of the embedded asset table.
    base: "./",
    plugins: [react(), tailwindcss()],
    define: {
      __APP_VERSION__: JSON.stringify(pkg.version),
      __BUILD_ID__: JSON.stringify(stamp.id),
      __BUILD_TIME__: JSON.stringify(stamp.time),
    },
    server: { port: 1420, strictPort: true },
    build: {
      outDir: "dist",
      emptyOutDir: true,
      // WebKitGTK supports module preloads natively.
      modulePreload: { polyfill: false },
      rolldownOptions: {
        input: {
          main: resolve(import.meta.dirname, "index.html"),
          splash: resolve(import.meta.dirname, "splash.html"),
        },
        output: {
          // The brand module is shared by both pages; the UI primitives change less than the app.
          codeSplitting: {
            groups: [
              { name: "brand", test: /src[\\/](brand[\\/]|lib[\\/]buildInfo)/ },
              { name: "primitives", test: /node_modules[\\/](radix-ui|@radix-ui)[\\/]/ },
            ],
          },
        },
      },
    },
    test: {
      environment: "jsdom",
      setupFiles: ["./src/testing/setup.ts"],
      include: ["src/**/*.test.{ts,tsx}"],
      // The first render of a file pulls in the whole UI kit, which takes seconds on a busy machine.
      testTimeout: 20000,
      // A hook that hangs fails its file instead of holding the run.
      hookTimeout: 20000,
      teardownTimeout: 20000,
    },
  };
});
