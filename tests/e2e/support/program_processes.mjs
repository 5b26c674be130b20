// The processes of a program under test, read from /proc: the program and the WebKit processes of its
// desktop (web and network processes), which need not be its children and are known by the display
// they were given; its main view's web process; their sizes.
import { readFileSync, readdirSync } from "node:fs";

export function programProcesses(pid, display) {
  const found = [pid];
  for (const entry of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    const id = Number(entry);
    try {
      const name = readFileSync(`/proc/${id}/comm`, "utf8").trim();
      if (id === pid || !name.startsWith("WebKit") || name.startsWith("WebKitWebDriver")) continue;
      if (readFileSync(`/proc/${id}/environ`, "utf8").split("\0").includes(`DISPLAY=${display}`))
        found.push(id);
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

// The web process of the main view: the one the program's page extension is loaded into.
export function mainViewWebProcess(pid, display) {
  return programProcesses(pid, display).find((id) => {
    try {
      return (
        readFileSync(`/proc/${id}/comm`, "utf8").startsWith("WebKitWebProces") &&
        readFileSync(`/proc/${id}/maps`, "utf8").includes("libvantorel-web-extension.so")
      );
    } catch {
      return false;
    }
  });
}

// Proportional set size of a process in MiB, 0 once it has ended.
export function pssMiB(pid) {
  try {
    return (
      Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]) / 1024
    );
  } catch {
    return 0;
  }
}
