import { ArrowLeft, ArrowRight, CircleHelp, Search, X } from "lucide-react";
import { Dialog } from "radix-ui";
import { useEffect, useLayoutEffect, useMemo, useRef, type ReactNode, type RefObject } from "react";
import { cx } from "../components/ui/cx";
import { IconButton } from "../components/ui/iconButton";
import { returnFocus } from "../keyboard/focusReturn";
import { claimKeyboard } from "../keyboard/keyboardClaim";
import { useHostKeyStore } from "../stores/hostKeyStore";
import { useUiStore } from "../stores/uiStore";
import { HelpArticle } from "./HelpArticle";
import { HelpContents } from "./HelpContents";
import { HelpKeywordIndex } from "./HelpKeywordIndex";
import { helpSearchIndex } from "./helpSearch";
import { HelpSearchResults } from "./HelpSearchResults";
import { useHelpStore, type HelpView } from "./helpStore";
import { helpTopicById, helpTopics } from "./helpTopics";
import { highlightPattern } from "./highlightPattern";

const help = () => useHelpStore.getState();

function consume(event: KeyboardEvent): void {
  event.preventDefault();
  event.stopPropagation();
}

// The window's own keys, taken on the window before anything below sees them: Escape never
// reaches a dialog underneath, and Alt+arrows never reach the web view's history.
function useHelpKeys(search: RefObject<HTMLInputElement | null>): void {
  useEffect(
    () =>
      claimKeyboard((event) => {
        if (event.isComposing) return;
        const key = event.key.toLowerCase();
        if (key === "escape") {
          consume(event);
          if (help().query === "") return help().close();
          help().setQuery("");
          search.current?.focus();
        } else if (event.altKey && !event.ctrlKey && key === "arrowleft") {
          consume(event);
          help().goBack();
        } else if (event.altKey && !event.ctrlKey && key === "arrowright") {
          consume(event);
          help().goForward();
        } else if ((event.ctrlKey || event.metaKey) && !event.altKey && key === "f") {
          consume(event);
          search.current?.focus();
          search.current?.select();
        }
      }),
    [search],
  );
}

// Radix keeps its layers in the order they mounted: a dialog that opens below the shown help (a
// host-key question, a login prompt) would take the focus, Escape and the pointer. Each time one
// appears the window is mounted afresh, so that it is the top layer again.
function useTopLayerKey(): number {
  const dialog = useUiStore((s) => s.dialog);
  const prompt = useHostKeyStore((s) => s.queue[0]);
  const seen = useRef({ dialog, prompt, key: 0 });
  const last = seen.current;
  if (last.dialog !== dialog || last.prompt !== prompt) {
    const appeared = (dialog && dialog !== last.dialog) || (prompt && prompt !== last.prompt);
    seen.current = { dialog, prompt, key: last.key + (appeared ? 1 : 0) };
  }
  return seen.current.key;
}

function ViewSwitch({ view }: { view: HelpView }) {
  const choice = (value: HelpView, label: string) => (
    <button
      type="button"
      aria-pressed={view === value}
      onClick={() => help().setView(value)}
      className={cx(
        "h-7 flex-1 rounded-md text-[12.5px] font-medium",
        view === value ? "bg-overlay text-fg shadow-pop" : "text-fg-muted hover:text-fg",
      )}
    >
      {label}
    </button>
  );
  return (
    <div className="flex gap-1 rounded-lg bg-app/60 p-0.5">
      {choice("inhalt", "Inhalt")}
      {choice("index", "Stichwörter")}
    </div>
  );
}

function HelpWindow({ onClosed }: { onClosed: () => void }) {
  const topicId = useHelpStore((s) => s.topic);
  const view = useHelpStore((s) => s.view);
  const query = useHelpStore((s) => s.query);
  const canGoBack = useHelpStore((s) => s.back.length > 0);
  const canGoForward = useHelpStore((s) => s.forward.length > 0);
  const search = useRef<HTMLInputElement>(null);
  const article = useRef<HTMLDivElement>(null);
  useHelpKeys(search);

  const topic = helpTopicById.get(topicId) ?? helpTopicById.get("willkommen") ?? helpTopics[0];
  const hits = useMemo(() => helpSearchIndex.search(query), [query]);
  const highlight = useMemo(
    () => (view === "suche" ? highlightPattern(query) : null),
    [view, query],
  );
  const go = (id: string) => help().go(id);

  useLayoutEffect(() => {
    if (article.current) article.current.scrollTop = 0;
  }, [topic]);

  let list: ReactNode;
  if (view === "suche")
    list = (
      <HelpSearchResults
        query={query}
        hits={hits}
        highlight={highlight}
        current={topic.id}
        onOpen={go}
      />
    );
  else if (view === "index") list = <HelpKeywordIndex topics={helpTopics} onOpen={go} />;
  else list = <HelpContents topics={helpTopics} current={topic} onOpen={go} />;

  return (
    <Dialog.Content
      aria-describedby={undefined}
      onOpenAutoFocus={(event) => {
        event.preventDefault();
        search.current?.focus();
      }}
      onCloseAutoFocus={(event) => {
        event.preventDefault();
        onClosed();
      }}
      // Only a primary-button press outside closes the window; the focus leaving it does not.
      onPointerDownOutside={(event) => {
        if (event.detail.originalEvent.button !== 0) event.preventDefault();
      }}
      onFocusOutside={(event) => event.preventDefault()}
      onEscapeKeyDown={(event) => event.preventDefault()}
      className="fixed left-1/2 top-1/2 z-[65] flex h-[min(780px,88vh)] w-[min(1100px,calc(100vw-48px))] -translate-x-1/2 -translate-y-1/2 animate-pop-in flex-col overflow-hidden rounded-2xl bg-surface-2 shadow-dialog outline-none"
    >
      <header className="flex h-14 shrink-0 items-center gap-2 border-b border-line px-4">
        <CircleHelp aria-hidden="true" className="size-[18px] text-accent" />
        <Dialog.Title className="mr-2 text-[15px] font-semibold text-fg">Hilfe</Dialog.Title>
        <IconButton
          label="Zurück (Alt+←)"
          icon={<ArrowLeft className="size-4" />}
          disabled={!canGoBack}
          onClick={() => help().goBack()}
        />
        <IconButton
          label="Vor (Alt+→)"
          icon={<ArrowRight className="size-4" />}
          disabled={!canGoForward}
          onClick={() => help().goForward()}
        />
        <div className="mx-auto flex h-8 w-[min(460px,45%)] items-center gap-2 rounded-lg bg-app/70 px-2.5 shadow-[inset_0_0_0_1px_var(--color-line)] focus-within:shadow-[inset_0_0_0_1px_var(--color-accent)]">
          <Search aria-hidden="true" className="size-3.5 shrink-0 text-fg-subtle" />
          <input
            ref={search}
            type="text"
            aria-label="Hilfe durchsuchen"
            spellCheck={false}
            autoComplete="off"
            value={query}
            onChange={(event) => help().setQuery(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
              event.preventDefault();
              if (hits.length > 0) go(hits[0].topic.id);
            }}
            placeholder="Hilfe durchsuchen – z. B. „Passwort ändern“, „Jump-Host“, „Datei hochladen“"
            className="h-full min-w-0 flex-1 bg-transparent text-[13px] text-fg outline-none placeholder:text-fg-subtle"
          />
          {query !== "" && (
            <IconButton
              label="Suche leeren"
              size="sm"
              icon={<X className="size-3.5" />}
              onClick={() => {
                help().setQuery("");
                search.current?.focus();
              }}
            />
          )}
        </div>
        <IconButton
          label="Schließen"
          icon={<X className="size-4" />}
          onClick={() => help().close()}
        />
      </header>
      <div className="flex min-h-0 flex-1">
        <aside className="flex w-[300px] shrink-0 flex-col gap-2 border-r border-line p-3">
          {view !== "suche" && <ViewSwitch view={view} />}
          <div className="min-h-0 flex-1 overflow-y-auto">{list}</div>
        </aside>
        <div ref={article} data-help-article className="min-w-0 flex-1 overflow-y-auto px-8 py-6">
          <HelpArticle topic={topic} highlight={highlight} onOpen={go} />
        </div>
      </div>
    </Dialog.Content>
  );
}

// The help window, placed once by the frame and shown while the help store says so; above every
// dialog of the program.
export function HelpViewer() {
  const open = useHelpStore((s) => s.open);
  const layer = useTopLayerKey();
  // The element that had the focus when the window opened gets it back when the window closes.
  const opener = useRef<Element | null>(null);
  useEffect(
    () =>
      useHelpStore.subscribe((state, previous) => {
        if (state.open && !previous.open) opener.current = document.activeElement;
      }),
    [],
  );
  return (
    <Dialog.Root open={open} onOpenChange={(shown) => shown || help().close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[65] animate-fade-in bg-black/45 backdrop-blur-[3px]" />
        <HelpWindow key={layer} onClosed={() => returnFocus(opener.current)} />
      </Dialog.Portal>
    </Dialog.Root>
  );
}
