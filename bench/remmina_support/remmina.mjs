// What the benchmarks' Remmina rows share (bench/terminal_view, bench/vnc_frames): Remmina on an X
// display with one connection profile, its home, settings, data and cache in a folder of the row's
// own, so no user's Remmina set-up takes part.
import { spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";

// Writes the profile's `settings` (its "key=value" lines) to `profile` and starts Remmina on it;
// `env` adds to its environment. Returns the viewer and the environment it runs in.
export function spawnRemmina({ display, home, profile, settings, env: more = {} }) {
  writeFileSync(profile, ["[remmina]", ...settings, ""].join("\n"));
  const env = {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    ...more,
  };
  const viewer = spawn("remmina", ["-c", profile], { env, stdio: "ignore" });
  return { viewer, env };
}
