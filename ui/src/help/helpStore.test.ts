import { beforeEach, describe, expect, it } from "vitest";
import { useHelpStore, type HelpState, type HelpView } from "./helpStore";

const initial = useHelpStore.getState();
const help = () => useHelpStore.getState();
type Snapshot = Pick<HelpState, "open" | "topic" | "view" | "back" | "forward">;
const snapshot = (): Snapshot => {
  const { open, topic, view, back, forward } = help();
  return { open, topic, view, back, forward };
};

beforeEach(() => useHelpStore.setState(initial, true));

describe("HelpStore.show", () => {
  it.each<[string, Partial<HelpState>, [string?, HelpView?], Partial<Snapshot>]>([
    [
      "opens at the current topic in the contents",
      {},
      [],
      { open: true, topic: "willkommen", view: "inhalt" },
    ],
    ["keeps the search results when no topic is given", { view: "suche" }, [], { view: "suche" }],
    [
      "leaves the search for a given topic",
      { view: "suche" },
      ["ssh"],
      { topic: "ssh", view: "inhalt" },
    ],
    [
      "shows a given view at the current topic",
      { topic: "ssh", view: "suche" },
      [undefined, "index"],
      { topic: "ssh", view: "index" },
    ],
    [
      "opening closed keeps the history",
      { back: ["a"], forward: ["b"] },
      ["ssh"],
      { back: ["a"], forward: ["b"] },
    ],
    [
      "a new topic while open goes into the history, uncut",
      {
        open: true,
        topic: "t50",
        back: Array.from({ length: 50 }, (_, n) => `t${n}`),
        forward: ["x"],
      },
      ["ssh"],
      {
        topic: "ssh",
        back: [...Array.from({ length: 50 }, (_, n) => `t${n}`), "t50"],
        forward: [],
      },
    ],
    [
      "the same topic while open leaves the history",
      { open: true, back: ["a"], forward: ["b"] },
      ["willkommen"],
      { back: ["a"], forward: ["b"] },
    ],
  ])("%s", (_, before, [topic, view], after) => {
    useHelpStore.setState(before);
    help().show(topic, view);
    expect(snapshot()).toMatchObject(after);
  });
});

describe("HelpStore history", () => {
  it("keeps the last 50 topics in go, walks back and forward and forgets forward on go", () => {
    for (let n = 1; n <= 60; n++) help().go(`t${n}`);
    expect(help().back).toHaveLength(50);
    expect(help().back[0]).toBe("t10");
    expect(help().back.at(-1)).toBe("t59");

    help().goBack();
    help().goBack();
    expect(snapshot()).toMatchObject({ topic: "t58", forward: ["t59", "t60"] });
    help().goForward();
    expect(snapshot()).toMatchObject({ topic: "t59", forward: ["t60"] });
    expect(help().back.at(-1)).toBe("t58");

    help().go("t59");
    expect(help().forward).toEqual(["t60"]);
    help().go("neu");
    expect(snapshot()).toMatchObject({ topic: "neu", forward: [] });
    expect(help().back.at(-1)).toBe("t59");
  });

  it("does nothing at the ends", () => {
    help().goBack();
    help().goForward();
    expect(snapshot()).toMatchObject({ topic: "willkommen", back: [], forward: [] });
  });

  it("keeps topic, view, query and history when closed and opens there again", () => {
    help().show("ssh");
    help().go("sftp");
    help().setQuery("port");
    help().close();
    help().show();
    expect(help()).toMatchObject({
      open: true,
      topic: "sftp",
      view: "suche",
      query: "port",
      back: ["ssh"],
    });
  });
});

describe("HelpStore.setQuery", () => {
  it.each<[HelpView, string, HelpView]>([
    ["inhalt", "port", "suche"],
    ["index", " x ", "suche"],
    ["suche", "  ", "inhalt"],
    ["index", "", "index"],
    ["inhalt", "", "inhalt"],
  ])("in %s, %j shows %s", (view, query, shown) => {
    useHelpStore.setState({ view });
    help().setQuery(query);
    expect(help()).toMatchObject({ query, view: shown });
  });
});
