// One entry of a local or remote listing, as the back end writes it.
export interface FileEntry {
  name: string;
  path: string;
  isDir: boolean;
  isLink: boolean;
  size: number;
  modified: number | null;
  permissions: string | null;
}

export type PlaceKind = "home" | "folder" | "drive";

export interface Place {
  label: string;
  path: string;
  kind: PlaceKind;
}

export interface LocalPlaces {
  home: string;
  places: Place[];
}
