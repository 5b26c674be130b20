// The page side of the desktop shell. Injected at document start into the app's own main view, before
// any page script runs, so the references captured here cannot be replaced by the page.
(() => {
  "use strict";
  if (window.location.origin !== "app://localhost" || window.top !== window) return;

  const KEY = "__VANTOREL_IPC_KEY__";
  // "hardware" or "software" when the shell has told how GL is drawn on this machine.
  const GL = "__VANTOREL_GL__";
  const handler = window.webkit.messageHandlers.ipc;
  const stringify = JSON.stringify;
  const post = handler.postMessage.bind(handler);

  let nextCallId = 1;
  const pending = new Map();
  const listeners = new Map();

  function send(message) {
    post(stringify({ key: KEY, ...message }));
  }

  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCallId++;
      pending.set(id, { resolve, reject });
      try {
        if (args instanceof Uint8Array) send({ id, cmd, bytes: toBase64(args) });
        else send({ id, cmd, args: args ?? {} });
      } catch (error) {
        pending.delete(id);
        reject(error instanceof Error ? error.message : String(error));
      }
    });
  }

  function listen(event, callback) {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (message) => callback(message);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  function once(event, callback) {
    const unlisten = listen(event, (message) => {
      unlisten();
      callback(message);
    });
    return unlisten;
  }

  function dispatchEvent(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  // The back end answers with batches of replies and events, in the order they were made.
  function deliver(batch) {
    for (const item of batch) {
      if ("event" in item) {
        dispatchEvent(item.event, item.payload);
        continue;
      }
      const call = pending.get(item.id);
      if (!call) continue;
      pending.delete(item.id);
      if (item.ok) call.resolve(item.value);
      else call.reject(item.error);
    }
  }

  // Channel ids start at random so that a pipe meant for an earlier page load finds no channel here.
  let nextChannelId = (crypto.getRandomValues(new Uint32Array(1))[0] % 0x7fffffff) + 1;
  // Channels announced to the back end that have not ended, by id.
  const channels = new Map();
  // Given by the web process: reads a held channel's pipe again.
  let resumeReading = null;

  // A byte channel: the back end writes messages into a pipe, which the web process reads and hands on
  // here whole and in order (message), then the index after the last one, or -1 when the pipe closed
  // without its end mark (end). A held channel is not read further, so its writer is held back by the
  // full pipe until the page lets go; letting go hands on what the pipe holds before it returns.
  // A lent channel hands each message on as a view of the web process's buffer, valid until onmessage
  // returns: a stream of large messages then makes no garbage of its own.
  class Channel {
    #id = nextChannelId++;
    #announced = false;
    #attached = false;
    #delivered = 0;
    #endAt = -1;
    #finished = false;
    #held = false;
    #reading = true;
    #lent = false;

    constructor(onmessage, options) {
      this.onmessage = onmessage ?? null;
      this.onend = null;
      this.#lent = Boolean(options?.lent);
    }

    get id() {
      return this.#id;
    }

    get held() {
      return this.#held;
    }

    set held(value) {
      this.#held = Boolean(value);
      if (this.#held || this.#reading) return;
      this.#reading = true;
      resumeReading?.(this.#id);
    }

    toJSON() {
      if (!this.#announced && !this.#finished) {
        this.#announced = true;
        channels.set(this.#id, this);
      }
      return `__CHANNEL__:${this.#id}`;
    }

    // What the web process calls; reachable only through the registration below.
    static sink = Object.freeze({
      accept(id) {
        const channel = channels.get(id);
        if (!channel || channel.#attached) return false;
        channel.#attached = true;
        return true;
      },
      // The web process reads into one buffer per channel; each message becomes an array of its own,
      // or on a lent channel a view of that buffer. True tells it to stop reading the channel.
      message(id, buffer, length) {
        const channel = channels.get(id);
        if (!channel) return false;
        return channel.#message(
          channel.#lent ? buffer.subarray(0, length) : buffer.slice(0, length),
        );
      },
      end(id, index) {
        channels.get(id)?.#end(index);
      },
      attach(resume) {
        if (!resumeReading && typeof resume === "function") resumeReading = resume;
      },
    });

    #message(bytes) {
      this.#delivered++;
      try {
        this.onmessage?.(bytes);
      } catch (error) {
        console.error(error);
      }
      if (this.#endAt >= 0 && this.#delivered >= this.#endAt) this.#finish();
      this.#reading = !this.#held;
      return this.#held;
    }

    #end(index) {
      if (index < 0 || this.#delivered >= index) return this.#finish();
      this.#endAt = index;
    }

    #finish() {
      if (this.#finished) return;
      this.#finished = true;
      channels.delete(this.#id);
      try {
        this.onend?.();
      } catch (error) {
        console.error(error);
      }
    }
  }

  // The web process takes the sink only with this process's key, once per page load.
  const sink = Channel.sink;
  delete Channel.sink;
  window.__VANTOREL_CHANNELS__?.(KEY, sink);

  const call = (cmd, args) => invoke(cmd, args);

  const windowApi = Object.freeze({
    close: () => call("plugin:window|close"),
    minimize: () => call("plugin:window|minimize"),
    toggleMaximize: () => call("plugin:window|toggle_maximize"),
    isMaximized: () => call("plugin:window|is_maximized"),
    setFullscreen: (fullscreen) => call("plugin:window|set_fullscreen", { value: fullscreen }),
    isFullscreen: () => call("plugin:window|is_fullscreen"),
    startDragging: () => call("plugin:window|start_dragging"),
  });

  const openerApi = Object.freeze({
    openUrl: (url) => call("plugin:opener|open_url", { url }),
    openPath: (path) => call("plugin:opener|open_path", { path }),
    revealItemInDir: (path) => call("plugin:opener|reveal_item_in_dir", { path }),
  });

  const clipboardApi = Object.freeze({
    readText: (selection) => call("plugin:clipboard|read_text", { selection: selection ?? "clipboard" }),
  });

  const ipc = {
    invoke,
    listen,
    once,
    emit: (event, payload) => call("plugin:event|emit", { event, payload: payload ?? null }),
    Channel,
    window: windowApi,
    opener: openerApi,
    clipboard: clipboardApi,
    gl: GL === "hardware" || GL === "software" ? GL : undefined,
    onFileDrop: (callback) => listen("shell://file-drop", (message) => callback(message.payload)),
  };
  Object.defineProperty(ipc, "__deliver", { value: deliver });
  Object.defineProperty(window, "__VANTOREL_IPC__", { value: Object.freeze(ipc) });

  // Links that ask for a new window (target "_blank", or Ctrl/Shift held) to a web, mail or telephone
  // address open in the desktop's handler; every other click keeps the web view's behaviour.
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node.nodeName?.toUpperCase() === "A");
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(anchor.href);
    } catch {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    openerApi.openUrl(url.href).catch((error) => console.error(error));
  });
})();
