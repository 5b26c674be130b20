import { ArrowLeft, ArrowRight, ExternalLink, RotateCw } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { invokeCommand } from "../../bridge/invokeCommand";
import { openUrl } from "../../bridge/opener";
import { isDesktopApp } from "../../bridge/shell";
import { IconButton } from "../../components/ui/iconButton";
import { Spinner } from "../../components/ui/spinner";
import { fieldLook } from "../../components/ui/textInput";
import { cx } from "../../components/ui/cx";
import { elementBounds, overlayCutouts, watchOverlays } from "../native";
import { follow, newSessionId, openSession, reportState } from "../openSession";
import type { SessionViewProps } from "../sessionViewProps";
import { useSessionFocus } from "../useSessionFocus";

export const webDesktopOnlyText = "Web-Sitzungen sind nur in der Desktop-App verfügbar.";
export const webCoveredText = "Ansicht während des Menüs ausgeblendet";

interface NavPayload {
  sessionId: string;
  url: string;
  loading: boolean;
}

// A device's administration page: the native web view lies over the content area, which this view
// keeps it on, and hides it while a menu or dialog of the page would be covered by it.
export default function WebView({ session, connection, visible }: SessionViewProps) {
  const content = useRef<HTMLDivElement>(null);
  const [sessionId, setSessionId] = useState("");
  const [address, setAddress] = useState("");
  const [addressText, setAddressText] = useState("");
  const [loading, setLoading] = useState(true);
  const [covered, setCovered] = useState(false);
  const [opened, setOpened] = useState(false);

  useEffect(() => {
    const setState = (state: "connected" | "error", message?: string) =>
      reportState(connection.id, state, message);
    if (!isDesktopApp) {
      setState("error", webDesktopOnlyText);
      return;
    }
    const id = newSessionId(session.id);
    setSessionId(id);
    setOpened(false);
    const navigation = follow<NavPayload>("web://nav", (payload) => {
      setAddress(payload.url);
      setAddressText(payload.url);
      setLoading(payload.loading);
    });
    return openSession({
      sessionId: id,
      follows: [navigation],
      waitForLayout: true,
      // The content area is always rendered, and a view that goes before its layout never opens.
      open: () =>
        invokeCommand<string>("web_open", {
          sessionId: id,
          connectionId: connection.id,
          bounds: elementBounds(content.current!),
        }),
      opened: (url) => {
        setAddress(url);
        setAddressText(url);
        setOpened(true);
        setState("connected");
      },
      failed: (text) => setState("error", text),
      close: () => invokeCommand("web_close", { sessionId: id }),
    });
    // One view session per session record; the connection is read as it was when the tab opened.
  }, [session.id]);

  useEffect(() => {
    const element = content.current;
    if (!opened || !element) return;
    const send = () =>
      void invokeCommand("web_set_bounds", { sessionId, bounds: elementBounds(element) });
    send();
    const observer = new ResizeObserver(send);
    observer.observe(element);
    window.addEventListener("resize", send);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", send);
    };
  }, [sessionId, opened]);

  useEffect(() => {
    const element = content.current;
    if (!opened || !visible || !element) {
      setCovered(false);
      return;
    }
    const check = () => setCovered(overlayCutouts(elementBounds(element)).length > 0);
    check();
    return watchOverlays(check);
  }, [sessionId, opened, visible]);

  useEffect(() => {
    if (!opened) return;
    void invokeCommand("web_set_visible", { sessionId, visible: visible && !covered });
  }, [sessionId, opened, visible, covered]);

  // The page takes the keyboard whenever it is shown.
  useSessionFocus(
    connection.id,
    { take: () => void invokeCommand("web_focus", { sessionId }).catch(() => {}) },
    opened && !covered && session.state === "connected",
    visible,
  );

  const navigate = (target: string) =>
    void invokeCommand("web_navigate", { sessionId, target }).catch(() => {});

  return (
    <div className="flex h-full flex-col">
      <div className="flex h-10 shrink-0 items-center gap-1 border-b border-line px-2">
        <IconButton
          label="Zurück"
          icon={<ArrowLeft className="size-4" />}
          onClick={() => navigate("back")}
        />
        <IconButton
          label="Vor"
          icon={<ArrowRight className="size-4" />}
          onClick={() => navigate("forward")}
        />
        <IconButton
          label="Neu laden"
          icon={loading ? <Spinner className="size-4" /> : <RotateCw className="size-4" />}
          onClick={() => navigate("reload")}
        />
        <input
          aria-label="Adresse"
          spellCheck={false}
          className={cx(fieldLook, "h-7 flex-1")}
          value={addressText}
          onChange={(event) => setAddressText(event.target.value)}
          onFocus={(event) => event.target.select()}
          onKeyDown={(event) => {
            if (event.key === "Enter") navigate(addressText);
          }}
        />
        <IconButton
          label="Im Standardbrowser öffnen"
          icon={<ExternalLink className="size-4" />}
          onClick={() => {
            if (address) void openUrl(address).catch(() => {});
          }}
        />
      </div>
      <div ref={content} data-web-content className="relative min-h-0 flex-1">
        {covered && (
          <div className="absolute inset-0 flex items-center justify-center text-[13px] text-fg-muted">
            {webCoveredText}
          </div>
        )}
      </div>
    </div>
  );
}
