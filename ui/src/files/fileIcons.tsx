import {
  File,
  FileArchive,
  FileAudio,
  FileCode,
  FileImage,
  FileSpreadsheet,
  FileText,
  FileVideo,
  Folder,
  FolderSymlink,
  HardDrive,
  House,
  type LucideIcon,
} from "lucide-react";
import type { FileEntry, Place } from "./fileEntry";

interface IconGroup {
  icon: LucideIcon;
  color: string;
  extensions: string[];
}

const groups: IconGroup[] = [
  {
    icon: FileArchive,
    color: "#f3b755",
    extensions: ["zip", "tar", "gz", "tgz", "bz2", "xz", "7z", "rar", "zst"],
  },
  {
    icon: FileImage,
    color: "#c08cff",
    extensions: ["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "ico", "tif", "tiff"],
  },
  { icon: FileVideo, color: "#f08a5d", extensions: ["mp4", "mkv", "mov", "avi", "webm"] },
  { icon: FileAudio, color: "#e879b9", extensions: ["mp3", "wav", "flac", "ogg", "m4a"] },
  { icon: FileSpreadsheet, color: "#3ccf91", extensions: ["xls", "xlsx", "csv", "ods"] },
  {
    icon: FileCode,
    color: "#45c4e6",
    extensions: [
      "sh",
      "bash",
      "zsh",
      "ps1",
      "py",
      "js",
      "ts",
      "tsx",
      "rs",
      "go",
      "c",
      "h",
      "cpp",
      "java",
      "php",
      "rb",
      "json",
      "yml",
      "yaml",
      "toml",
      "xml",
      "htm",
      "html",
      "css",
      "sql",
      "conf",
      "cfg",
      "ini",
      "service",
    ],
  },
  {
    icon: FileText,
    color: "var(--color-fg-muted)",
    extensions: ["txt", "md", "log", "pdf", "doc", "docx", "rtf"],
  },
];

export function fileIconGroup(name: string): IconGroup | undefined {
  const dot = name.lastIndexOf(".");
  if (dot < 0) return undefined;
  const extension = name.slice(dot + 1).toLowerCase();
  return groups.find((group) => group.extensions.includes(extension));
}

export function EntryIcon({ entry, place }: { entry: FileEntry; place?: Place }) {
  if (place?.kind === "drive") return <HardDrive className="size-4 shrink-0 text-fg-muted" />;
  if (place?.kind === "home") return <House className="size-4 shrink-0 text-accent" />;
  if (entry.isDir) {
    const Icon = entry.isLink ? FolderSymlink : Folder;
    return <Icon className="size-4 shrink-0 text-accent" />;
  }
  const group = fileIconGroup(entry.name);
  const Icon = group?.icon ?? File;
  return (
    <Icon className="size-4 shrink-0" style={{ color: group?.color ?? "var(--color-fg-muted)" }} />
  );
}
