import { errorText } from "../bridge/errorText";
import { listenEvent, type Unlisten } from "../bridge/events";
import { useSessionStore, type SessionState } from "../stores/sessionStore";

// Every event of a session names it.
export interface SessionEvent {
  sessionId: string;
}

export interface SessionFollow {
  event: string;
  handle: (payload: SessionEvent) => void;
}

// One event the view follows for its own session only.
export function follow<P extends SessionEvent>(
  event: string,
  handle: (payload: P) => void,
): SessionFollow {
  return { event, handle: handle as (payload: SessionEvent) => void };
}

// The payload of "session://state".
export interface SessionStatePayload extends SessionEvent {
  state: SessionState;
  message: string | null;
}

// A session's state as its tab, its dot and the status bar show it.
export function reportState(connectionId: string, state: SessionState, message?: string): void {
  useSessionStore.getState().setState(connectionId, state, message);
}

// The session's "session://state" events reported, then handed on.
export function followState(
  connectionId: string,
  then?: (payload: SessionStatePayload) => void,
): SessionFollow {
  return follow<SessionStatePayload>("session://state", (payload) => {
    reportState(connectionId, payload.state, payload.message ?? undefined);
    then?.(payload);
  });
}

// The id the back end knows one opening of a view by: the view's own id and a fresh suffix, so
// that a view opened again never meets the events of its earlier session.
export function newSessionId(viewId: string): string {
  return `${viewId}:${crypto.randomUUID().slice(0, 8)}`;
}

// A session's events, its own only, followed until `stop`; `heard` settles once the back end will
// deliver every one of them.
export function followSession(
  sessionId: string,
  follows: SessionFollow[],
): { heard: Promise<void>; stop: () => void } {
  let stopped = false;
  const stops: Unlisten[] = [];
  const listening = follows.map(({ event, handle }) =>
    listenEvent<SessionEvent>(event, ({ payload }) => {
      if (!stopped && payload.sessionId === sessionId) handle(payload);
    }).then((stop) => {
      if (stopped) stop();
      else stops.push(stop);
    }),
  );
  return {
    heard: Promise.all(listening).then(() => {}),
    stop: () => {
      stopped = true;
      stops.splice(0).forEach((stop) => stop());
    },
  };
}

export interface SessionOpening<T> {
  sessionId: string;
  follows: SessionFollow[];
  // Native views are placed by their element's bounds, known only once the view is laid out.
  waitForLayout?: boolean;
  open: () => Promise<T>;
  opened?: (value: T) => void;
  failed: (text: string) => void;
  close: () => Promise<unknown>;
}

// Opens a session once its events are heard, so that none is missed, and returns its end: the
// events are no longer followed and the session is closed. A view that ended while the opening
// was under way closes once more when it has settled, since the first close may have come before
// the back end knew the session.
export function openSession<T>({
  sessionId,
  follows,
  waitForLayout = false,
  open,
  opened,
  failed,
  close,
}: SessionOpening<T>): () => void {
  let ended = false;
  let frame: number | null = null;
  const closeQuietly = () => void close().catch(() => {});
  const events = followSession(sessionId, follows);
  const laidOut = new Promise<void>((resolve) => {
    if (!waitForLayout) return resolve();
    frame = requestAnimationFrame(() => {
      frame = null;
      resolve();
    });
  });
  void Promise.all([events.heard, laidOut]).then(() => {
    if (ended) return;
    open()
      .then(
        (value) => {
          if (!ended) opened?.(value);
        },
        (error: unknown) => {
          if (!ended) failed(errorText(error));
        },
      )
      .finally(() => {
        if (ended) closeQuietly();
      });
  });

  return () => {
    ended = true;
    if (frame !== null) cancelAnimationFrame(frame);
    events.stop();
    closeQuietly();
  };
}
