// Starts WebKitWebDriver and the real kestrova under it, and talks to the page's bridge.
// Environment (set by run-desktop-e2e.sh): KESTROVA_BIN, KESTROVA_DRAG_SOURCE, E2E_WORK,
// WEBKIT_WEBDRIVER, DISPLAY.
import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Builder, By } from 'selenium-webdriver';

export const work = process.env.E2E_WORK;
export const kestrovaBin = process.env.KESTROVA_BIN;
const driverBin = process.env.WEBKIT_WEBDRIVER || 'WebKitWebDriver';

async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

async function waitForPort(port, deadlineMs) {
  const until = Date.now() + deadlineMs;
  while (Date.now() < until) {
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1');
      socket.once('connect', () => socket.end(() => resolve(true)));
      socket.once('error', () => resolve(false));
    });
    if (ok) return;
    await sleep(50);
  }
  throw new Error(`WebKitWebDriver did not listen on port ${port}`);
}

export async function waitFor(check, { timeout = 10000, interval = 50, what = 'condition' } = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
    await sleep(interval);
  }
}

// One running application: WebKitWebDriver, the kestrova process it started, the session.
export class App {
  static async launch() {
    const port = await freePort();
    const log = fs.openSync(path.join(work, `webdriver-${port}.log`), 'w');
    const driverProcess = spawn(driverBin, [`--port=${port}`], {
      stdio: ['ignore', log, log],
      env: process.env,
    });
    fs.closeSync(log);
    const app = new App(driverProcess);
    try {
      await waitForPort(port, 10000);
      app.driver = await new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({
          browserName: 'Kestrova',
          'webkitgtk:browserOptions': { binary: kestrovaBin, args: ['--automation'] },
        })
        .build();
      await app.driver.manage().setTimeouts({ script: 30000 });
      await waitFor(
        () =>
          app.driver.executeScript(
            'return document.readyState === "complete" && !!window.__KESTROVA_IPC__',
          ),
        { what: 'the page and its bridge' },
      );
    } catch (error) {
      await app.quit();
      throw error;
    }
    return app;
  }

  constructor(driverProcess) {
    this.driverProcess = driverProcess;
    this.driver = null;
  }

  async quit() {
    if (this.driver) {
      await this.driver.quit().catch(() => {});
      this.driver = null;
    }
    if (this.driverProcess.exitCode === null) {
      this.driverProcess.kill('SIGTERM');
      await once(this.driverProcess, 'exit');
    }
  }

  // Calls the bridge from the page; resolves with {ok, value} or {ok: false, error}.
  invoke(cmd, args) {
    return this.driver.executeAsyncScript(
      `const [cmd, args, done] = arguments;
       window.__KESTROVA_IPC__.invoke(cmd, args).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error, type: typeof error }));`,
      cmd,
      args,
    );
  }

  script(source, ...args) {
    return this.driver.executeScript(source, ...args);
  }

  async location() {
    return this.script('return window.location.href');
  }

  // Records events of the given names in window.__e2eEvents, in arrival order.
  async record(...events) {
    await this.driver.executeAsyncScript(
      `const names = arguments[0], done = arguments[1];
       window.__e2eEvents = [];
       for (const stop of window.__e2eUnlisten || []) stop();
       window.__e2eUnlisten = [];
       Promise.all(names.map((name) => window.__KESTROVA_IPC__.listen(name, (e) => {
         window.__e2eEvents.push({ name: e.event, payload: e.payload });
       }))).then((fns) => { window.__e2eUnlisten.push(...fns); done(); });`,
      events,
    );
  }

  recorded() {
    return this.script('return window.__e2eEvents');
  }

  // X window id of the main window (its title is the window title).
  windowId() {
    return xdotool('search', '--onlyvisible', '--name', '^Kestrova 墨衡$').split('\n')[0];
  }
}

export function xdotool(...args) {
  return execFileSync('xdotool', args, { encoding: 'utf8' }).trim();
}

// Where the window is on the screen and how large it is.
export function windowGeometry(id) {
  const out = xdotool('getwindowgeometry', '--shell', id);
  const values = Object.fromEntries(out.split('\n').map((line) => line.split('=')));
  return { x: +values.X, y: +values.Y, width: +values.WIDTH, height: +values.HEIGHT };
}

// A PDF written by hand so that no outside document is needed: `pages` pages, each with the
// given line of text in Helvetica when there is one. The page width tells one file's pages from
// another's after a merge; a taller page takes longer to render.
export function writePdf(file, pages, width = 200, text = '', height = 200) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>'];
  const firstPage = 3;
  const kids = Array.from({ length: pages }, (_, i) => `${firstPage + i} 0 R`);
  objects.push(`<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`);
  const font = firstPage + pages;
  const content = font + 1;
  const extra = text ? ` /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R` : '';
  for (let i = 0; i < pages; i++) {
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}]${extra} >>`);
  }
  if (text) {
    const stream = `BT /F1 12 Tf 20 150 Td (${text.replace(/[()\\]/g, '\\$&')}) Tj ET`;
    objects.push('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>');
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  }
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const offset = out.length;
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  fs.writeFileSync(file, out, 'latin1');
}

// The system's handler that the test installs: every launch appends its arguments.
export const openerLog = () => path.join(work, 'opener.log');

export function openerLaunches() {
  if (!fs.existsSync(openerLog())) return [];
  return fs
    .readFileSync(openerLog(), 'utf8')
    .split('\u0001\n')
    .filter(Boolean)
    .map((record) => record.split('\u0000').slice(0, -1));
}

// Lookups by data-testid on the page of a running App, as a person would read it.
export function pageHelpers(app) {
  const css = (id) => By.css(`[data-testid="${id}"]`);
  const el = (id) => app.driver.findElement(css(id));
  const all = (id) => app.driver.findElements(css(id));
  const shown = async (id) => (await all(id)).length > 0;
  // innerText from the page: the driver's own text reads nothing from elements cut with an
  // ellipsis.
  const textsOf = (id) =>
    app.script(
      `return [...document.querySelectorAll('[data-testid="' + arguments[0] + '"]')]
         .map((e) => e.innerText.trim())`,
      id,
    );
  const textOf = async (id) => {
    const texts = await textsOf(id);
    if (texts.length !== 1) throw new Error(`${texts.length} elements ${id}`);
    return texts[0];
  };
  // Output paths are drawn cut in the middle; their full text is the title.
  const titlesOf = (id) =>
    app.script(
      `return [...document.querySelectorAll('[data-testid="' + arguments[0] + '"]')].map((e) => e.title)`,
      id,
    );
  // What the drop relay hands the page once the shell reports dropped files.
  const dropPaths = (paths) =>
    app.script(
      "window.dispatchEvent(new CustomEvent('kestrova:drop', { detail: arguments[0] }))",
      paths,
    );
  const toastText = () =>
    app.script('const t = window.__KORVI_TOAST_STATE__; return t && t.visible ? t.message : null');
  // A fresh page: every panel empty again (the window keeps them while it is open).
  const reload = async () => {
    await app.script('window.__e2eOldPage = true; location.reload()');
    // A check that runs while the old page unloads is cut off: that is only not yet.
    await waitFor(
      () =>
        app
          .script(
            "return !window.__e2eOldPage && !!document.querySelector('[data-testid=home-view]')",
          )
          .catch(() => false),
      { what: 'the page after reload' },
    );
  };
  return { css, el, all, shown, textsOf, textOf, titlesOf, dropPaths, toastText, reload };
}
