import { describe, expect, it } from "vitest";
import { conflictDescription } from "./ConflictDialog";
import { transferStatus } from "./TransferPanel";
import {
  addTransfer,
  applyProgress,
  conflictingNames,
  localFileName,
  preparingStatus,
  type TransferProgress,
  type TransferRecord,
  type TransferState,
} from "./transferRecords";

function record(id: string, state: TransferState): TransferRecord {
  return {
    id,
    direction: "upload",
    label: id,
    targetDir: "/srv",
    ...preparingStatus,
    state,
  };
}

function progress(
  transferId: string,
  state: TransferState,
  rest: Partial<TransferProgress> = {},
): TransferProgress {
  return {
    transferId,
    sessionId: "s",
    ...preparingStatus,
    state,
    ...rest,
  };
}

describe("transfer list", () => {
  it("keeps the new record, the running ones and the 20 newest finished ones", () => {
    const finished = Array.from({ length: 25 }, (_, i) =>
      record(`done${i}`, i % 2 ? "done" : "error"),
    );
    const list = [
      record("run1", "running"),
      ...finished.slice(0, 10),
      record("prep", "preparing"),
      ...finished.slice(10),
    ];
    const next = addTransfer(list, record("new", "preparing"));
    expect(next.map((r) => r.id)).toEqual([
      "new",
      "run1",
      "prep",
      ...finished.slice(0, 20).map((r) => r.id),
    ]);
  });

  it("applies events in order, keeps the last file name and reports a change to done once", () => {
    const list = [record("a", "preparing"), record("b", "running")];
    const first = applyProgress(list, [
      progress("a", "running", { file: "x.bin", bytes: 10, total: 100, filesTotal: 2 }),
      progress("a", "running", { file: null, bytes: 60, total: 100, filesDone: 1, filesTotal: 2 }),
      progress("zz", "done"),
      progress("a", "done", { bytes: 100, total: 100, filesDone: 2, filesTotal: 2 }),
    ]);
    expect(first.list[0]).toMatchObject({ state: "done", file: "x.bin", bytes: 100, filesDone: 2 });
    expect(first.list[1]).toBe(list[1]);
    expect(first.finished.map((r) => r.id)).toEqual(["a"]);
    expect(applyProgress(first.list, [progress("a", "done")]).finished).toEqual([]);
    expect(applyProgress(list, [progress("unknown", "error")]).list).toBe(list);
  });
});

describe("conflicts", () => {
  it("compares names without case", () => {
    const items = [
      { src: "/l/readme.txt", dstDir: "/r", name: "readme.txt", isDir: false },
      { src: "/l/new", dstDir: "/r", name: "new", isDir: true },
    ];
    expect(conflictingNames(items, ["Readme.TXT", "other"])).toEqual(["readme.txt"]);
  });

  it("describes one or several names", () => {
    expect(conflictDescription(["a.txt"])).toBe("„a.txt“ existiert im Zielordner bereits.");
    expect(conflictDescription(["a.txt", "b"])).toBe(
      "2 Elemente existieren im Zielordner bereits (z. B. „a.txt“).",
    );
  });
});

describe("transfer rows", () => {
  it.each([
    [{ state: "preparing" }, "wird vorbereitet…"],
    [
      { state: "running", bytes: 1536, total: 1048576, filesDone: 1, filesTotal: 3 },
      "1,5 KB von 1 MB · 1/3 Dateien",
    ],
    [{ state: "done", total: 2048 }, "2 KB · fertig"],
    [{ state: "cancelled" }, "abgebrochen"],
    [{ state: "error", message: "big.bin: Timeout" }, "big.bin: Timeout"],
    [{ state: "error" }, "Fehler"],
  ] as Array<[Partial<TransferRecord>, string]>)("%o reads %s", (fields, text) => {
    expect(transferStatus({ ...record("t", "running"), ...fields })).toBe(text);
  });

  it("makes remote names usable as local file names", () => {
    expect(localFileName('a:b<c>"d\\e|f?g*.txt')).toBe("a_b_c__d_e_f_g_.txt");
  });
});
