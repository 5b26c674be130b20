// See run.sh. Loads the front end's help modules as they are, through Vite's module loader, so the
// benchmark measures the code the program ships.
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const ui = path.resolve(here, "../../ui");
const limit = 5;
const rounds = 15;
const repeats = 40;
// What users type into the help, one keystroke at a time.
const typed = [
  "Passwort ändern",
  "Jump-Host",
  "Datei hochladen",
  "aendern",
  "Tresor sperren",
  "Verbindung kopieren",
  "Hostschlüssel geändert",
  "Remotedesktop Auflösung",
  "serielle Schnittstelle Baudrate",
  "Sicherung wiederherstellen",
];

const { createServer } = await import(
  pathToFileURL(path.join(ui, "node_modules/vite/dist/node/index.js"))
);
const server = await createServer({
  root: ui,
  configFile: false,
  logLevel: "error",
  appType: "custom",
  server: { middlewareMode: true, hmr: false, ws: false },
});
let exitCode = 0;
try {
  const load = (file) => server.ssrLoadModule(file);
  const { helpTopics } = await load("/src/help/helpTopics.ts");
  const { HelpSearchIndex } = await load("/src/help/helpSearchIndex.ts");
  const { foldSearchText } = await load("/src/help/foldText.ts");
  const { plainHelpText } = await load("/src/help/plainHelpText.ts");
  const { searchWords } = await load("/src/help/searchWords.ts");

  const index = new HelpSearchIndex(helpTopics);
  // The reference: every topic's texts folded beforehand, each keystroke's words looked up with
  // includes, a topic kept when all of them occur.
  const folded = helpTopics.map((t) =>
    [t.title, t.keywords.join(" "), t.summary, plainHelpText(t.body)].map(foldSearchText),
  );
  const keystrokes = typed.flatMap((query) =>
    Array.from({ length: query.length }, (_, n) => query.slice(0, n + 1)),
  );
  const wordsOf = keystrokes.map(searchWords);

  let sink = 0;
  const search = () => {
    for (const query of keystrokes) sink += index.search(query).length;
  };
  const scan = () => {
    for (const words of wordsOf) {
      if (words.length === 0) continue;
      for (const texts of folded)
        if (words.every((w) => texts.some((text) => text.includes(w)))) sink++;
    }
  };
  const time = (run) => {
    const start = process.hrtime.bigint();
    for (let n = 0; n < repeats; n++) run();
    return Number(process.hrtime.bigint() - start) / 1e6 / repeats;
  };
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

  for (let n = 0; n < 3; n++) (search(), scan());
  const searchTimes = [];
  const scanTimes = [];
  for (let n = 0; n < rounds; n++) {
    searchTimes.push(time(search));
    scanTimes.push(time(scan));
  }
  const searchMs = median(searchTimes);
  const scanMs = median(scanTimes);
  const ratio = searchMs / scanMs;
  const chars = folded.reduce((sum, texts) => sum + texts.join("").length, 0);
  console.log(
    `${helpTopics.length} topics, ${chars} folded characters, ${keystrokes.length} keystrokes (checksum ${sink})`,
  );
  console.log(`scored search: ${(searchMs / keystrokes.length).toFixed(4)} ms per keystroke`);
  console.log(`includes scan: ${(scanMs / keystrokes.length).toFixed(4)} ms per keystroke`);
  console.log(`ratio ${ratio.toFixed(2)} (target at most ${limit})`);
  if (ratio > limit) exitCode = 1;
} finally {
  await server.close();
}
process.exit(exitCode);
