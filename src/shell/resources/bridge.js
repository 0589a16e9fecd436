// Injected at document start into the window's page: the page's only way to the shell.
(() => {
  'use strict';
  if (window.__KESTROVA_IPC__) return;
  const channel =
    window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestrova;
  if (!channel) return;

  const listeners = new Map(); // event name -> Map(listener id -> callback)
  let nextListenerId = 1;

  const errorText = (error) =>
    error instanceof Error ? error.message : typeof error === 'string' ? error : String(error);

  // Resolves with the command's JSON answer; rejects with its error text.
  const invoke = (cmd, args) => {
    let argsText;
    try {
      argsText = JSON.stringify(args === undefined || args === null ? {} : args);
    } catch (error) {
      return Promise.reject(errorText(error));
    }
    return channel.postMessage({ cmd: String(cmd), args: argsText }).then(
      (replyText) => {
        const reply = JSON.parse(replyText);
        if (reply.ok) return reply.value;
        throw reply.error;
      },
      (error) => {
        throw errorText(error);
      },
    );
  };

  // Calls back with { event, id, payload }; resolves with the function that unsubscribes.
  const listen = (event, callback) => {
    if (typeof callback !== 'function') return Promise.reject('listener must be a function');
    const name = String(event);
    const id = nextListenerId++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, callback);
    const unlisten = () => {
      const callbacks = listeners.get(name);
      if (!callbacks) return;
      callbacks.delete(id);
      if (callbacks.size === 0) listeners.delete(name);
    };
    return Promise.resolve(unlisten);
  };

  // Called by the shell, in emission order.
  const deliver = (event, payload) => {
    const callbacks = listeners.get(event);
    if (!callbacks) return;
    for (const [id, callback] of [...callbacks]) {
      try {
        callback({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  };

  const fixed = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(window, '__KESTROVA_IPC__', {
    ...fixed,
    value: Object.freeze({ invoke, listen }),
  });
  Object.defineProperty(window, '__KESTROVA_IPC_DELIVER__', { ...fixed, value: deliver });
})();
