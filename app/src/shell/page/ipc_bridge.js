// The page side of the desktop shell. Injected at document start into the app's own main view, before
// any page script runs, so the references captured here cannot be replaced by the page.
(() => {
  "use strict";
  if (window.location.origin !== "app://localhost" || window.top !== window) return;

  const KEY = "__VANTOREL_IPC_KEY__";
  const handler = window.webkit.messageHandlers.ipc;
  const stringify = JSON.stringify;
  const post = handler.postMessage.bind(handler);

  let nextCallId = 1;
  let nextChannelId = 1;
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

  const END_MARK = 0xffffffff;

  // The chunks a channel's stream has delivered and not yet parsed. The stream arrives in chunks of a
  // few KiB, so a message is copied once when it is complete rather than the rest being joined to
  // each new chunk.
  class ByteQueue {
    #chunks = [];
    #offset = 0;
    size = 0;

    push(chunk) {
      if (chunk.length === 0) return;
      this.#chunks.push(chunk);
      this.size += chunk.length;
    }

    take(count) {
      const first = this.#chunks[0];
      if (first && first.length - this.#offset >= count) {
        const bytes = first.slice(this.#offset, this.#offset + count);
        this.#skip(count);
        return bytes;
      }
      const bytes = new Uint8Array(count);
      let filled = 0;
      while (filled < count) {
        const chunk = this.#chunks[0];
        const part = Math.min(chunk.length - this.#offset, count - filled);
        bytes.set(chunk.subarray(this.#offset, this.#offset + part), filled);
        filled += part;
        this.#skip(part);
      }
      return bytes;
    }

    // Little-endian, as the back end writes lengths.
    takeUint32() {
      let value = 0;
      for (let i = 0; i < 4; i++) {
        value += this.#chunks[0][this.#offset] * 2 ** (8 * i);
        this.#skip(1);
      }
      return value;
    }

    #skip(count) {
      this.size -= count;
      this.#offset += count;
      if (this.#offset === this.#chunks[0].length) {
        this.#chunks.shift();
        this.#offset = 0;
      }
    }
  }

  // A byte channel: the back end writes length-prefixed messages (little-endian u32 length, then the
  // bytes) into one streaming response; an end mark (length 0xffffffff) carries the index after the
  // last message.
  class Channel {
    #id = nextChannelId++;
    #started = false;
    #delivered = 0;
    #endAt = -1;
    #finished = false;

    constructor(onmessage) {
      this.onmessage = onmessage ?? null;
      this.onend = null;
    }

    get id() {
      return this.#id;
    }

    toJSON() {
      this.#start();
      return `__CHANNEL__:${this.#id}`;
    }

    #start() {
      if (this.#started) return;
      this.#started = true;
      this.#pump().catch(() => this.#finish());
    }

    async #pump() {
      const response = await fetch(`app://localhost/__channel/${this.#id}`);
      if (!response.ok || !response.body) return this.#finish();
      const reader = response.body.getReader();
      const queue = new ByteQueue();
      let length = -1;
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        queue.push(value);
        for (;;) {
          if (length < 0) {
            if (queue.size < 4) break;
            length = queue.takeUint32();
          }
          if (length === END_MARK) {
            if (queue.size < 4) break;
            this.#endAt = queue.takeUint32();
            length = -1;
            continue;
          }
          if (queue.size < length) break;
          this.#message(queue.take(length));
          length = -1;
        }
        if (this.#endAt >= 0 && this.#delivered >= this.#endAt) break;
      }
      this.#finish();
    }

    #message(bytes) {
      this.#delivered++;
      try {
        this.onmessage?.(bytes);
      } catch (error) {
        console.error(error);
      }
    }

    #finish() {
      if (this.#finished) return;
      this.#finished = true;
      try {
        this.onend?.();
      } catch (error) {
        console.error(error);
      }
    }
  }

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

  const ipc = {
    invoke,
    listen,
    once,
    emit: (event, payload) => call("plugin:event|emit", { event, payload: payload ?? null }),
    Channel,
    window: windowApi,
    opener: openerApi,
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
