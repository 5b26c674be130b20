// Local paths use "/" only: a backslash is part of a name. The empty path is the places view.

function stripTrailingSlashes(path: string): string {
  let end = path.length;
  while (end > 1 && path[end - 1] === "/") end -= 1;
  return path.slice(0, end);
}

// "/" goes up to the places view; the places view has no parent.
export function localParent(path: string): string | null {
  if (path === "") return null;
  const stripped = stripTrailingSlashes(path);
  if (stripped === "/") return "";
  const slash = stripped.lastIndexOf("/");
  if (slash < 0) return "";
  if (slash === 0) return "/";
  return stripTrailingSlashes(stripped.slice(0, slash));
}

export function localJoin(folder: string, name: string): string {
  if (folder === "") return name;
  return folder.endsWith("/") ? folder + name : `${folder}/${name}`;
}

export function remoteParent(path: string): string | null {
  if (path === "" || path === "/") return null;
  const stripped = stripTrailingSlashes(path);
  if (stripped === "/") return null;
  const slash = stripped.lastIndexOf("/");
  if (slash <= 0) return "/";
  return stripped.slice(0, slash);
}

export function remoteJoin(folder: string, name: string): string {
  return folder.endsWith("/") ? folder + name : `${folder}/${name}`;
}
