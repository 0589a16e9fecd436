// The window itself: its geometry, moving and resizing it, dropping files on it, the page's
// alert box, and local storage that outlives the process.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { App, waitFor, windowGeometry, work, xdotool } from './harness.mjs';

let app;
let windowId;
before(async () => {
  app = await App.launch();
  windowId = await waitFor(() => app.windowId(), { what: 'the main window' });
});
after(async () => {
  await app?.quit();
});

// Presses at (x, y), moves in steps to (toX, toY) and releases: a real pointer drag.
async function pointerDrag(x, y, toX, toY, steps = 12) {
  xdotool('mousemove', String(x), String(y));
  await sleep(100);
  xdotool('mousedown', '1');
  for (let i = 1; i <= steps; i++) {
    const px = Math.round(x + ((toX - x) * i) / steps);
    const py = Math.round(y + ((toY - y) * i) / steps);
    xdotool('mousemove', String(px), String(py));
    await sleep(40);
  }
  await sleep(150);
  xdotool('mouseup', '1');
  await sleep(300);
}

describe('window', () => {
  test('opens centred at 1180 × 760 with the product title', async () => {
    assert.equal(xdotool('getwindowname', windowId), 'Kestrova 墨衡');
    assert.deepEqual(windowGeometry(windowId), { x: 210, y: 120, width: 1180, height: 760 });
    const inner = await app.script('return [window.innerWidth, window.innerHeight]');
    assert.deepEqual(inner, [1180, 760]);
  });

  test('resizes from its edge, never below 960 × 600', async () => {
    const start = windowGeometry(windowId);
    const right = start.x + start.width - 2;
    const bottom = start.y + start.height - 2;
    // Far past the minimum, then out again.
    await pointerDrag(right, bottom, start.x + 200, start.y + 150);
    const shrunk = windowGeometry(windowId);
    assert.deepEqual([shrunk.width, shrunk.height], [960, 600]);
    await pointerDrag(start.x + 958, start.y + 598, start.x + 1100, start.y + 700);
    const grown = windowGeometry(windowId);
    assert.ok(grown.width > 1050 && grown.height > 650, JSON.stringify(grown));
  });

  test('moves with the pointer from a press the page turns into window_start_dragging', async () => {
    await app.script(
      `document.addEventListener('mousedown', (e) => {
         e.preventDefault();
         window.__KESTROVA_IPC__.invoke('window_start_dragging');
       }, { capture: true, once: true });`,
    );
    const start = windowGeometry(windowId);
    const grabX = start.x + 500;
    const grabY = start.y + 20;
    await pointerDrag(grabX, grabY, grabX + 80, grabY + 60);
    const moved = windowGeometry(windowId);
    assert.deepEqual([moved.x - start.x, moved.y - start.y], [80, 60]);
  });

  test("shows the page's alert box as a native message box", async () => {
    await app.script(
      "setTimeout(() => { alert('你好，Kestrova'); window.__alertClosed = true; }, 0)",
    );
    const box = await waitFor(() => {
      try {
        return xdotool('search', '--onlyvisible', '--name', '^Kestrova$');
      } catch {
        return null;
      }
    }, { what: 'the message box' });
    xdotool('windowfocus', '--sync', box.split('\n')[0]);
    xdotool('key', 'Escape');
    await waitFor(() => app.script('return window.__alertClosed === true'), {
      what: 'the alert to return',
    });
  });
});

describe('native dialogs', () => {
  // Starts a dialog command, waits for its window, plays the keys, returns the answer.
  async function answerDialog(cmd, args, title, keys) {
    await app.script(
      `window.__dialogAnswer = undefined;
       window.__KESTROVA_IPC__.invoke(arguments[0], arguments[1]).then(
         (value) => { window.__dialogAnswer = { ok: true, value }; },
         (error) => { window.__dialogAnswer = { ok: false, error }; });`,
      cmd,
      args,
    );
    const box = await waitFor(() => {
      try {
        return xdotool('search', '--onlyvisible', '--name', `^${title}$`).split('\n')[0];
      } catch {
        return null;
      }
    }, { what: `the dialog "${title}"` });
    xdotool('windowfocus', '--sync', box);
    await sleep(300);
    for (const key of keys) {
      if (key.type) xdotool('type', '--delay', '5', key.type);
      else xdotool('key', key);
      await sleep(200);
    }
    return waitFor(() => app.script('return window.__dialogAnswer'), { what: 'the answer' });
  }

  test('open files: a chosen file comes back as its absolute path', async () => {
    const dir = fs.mkdtempSync(path.join(work, 'pick-'));
    const file = path.join(dir, 'SCAN.PDF');
    fs.writeFileSync(file, 'x');
    const answer = await answerDialog(
      'dialog_open',
      { multiple: true, directory: false, title: 'e2e 选择文件',
        filters: [{ name: 'PDF', extensions: ['pdf'] }] },
      'e2e 选择文件',
      ['ctrl+l', { type: file }, 'Return'],
    );
    assert.deepEqual(answer, { ok: true, value: [file] });
  });

  test('open folder: the chosen folder comes back', async () => {
    const dir = fs.mkdtempSync(path.join(work, 'pick-dir-'));
    const answer = await answerDialog(
      'dialog_open',
      { multiple: false, directory: true, title: 'e2e 选择文件夹' },
      'e2e 选择文件夹',
      ['alt+Home', 'ctrl+l', { type: dir }, 'Return'],
    );
    assert.deepEqual(answer, { ok: true, value: [dir] });
  });

  test('cancelling yields no paths', async () => {
    const answer = await answerDialog(
      'dialog_open',
      { multiple: false, directory: false, title: 'e2e 取消' },
      'e2e 取消',
      ['Escape'],
    );
    assert.deepEqual(answer, { ok: true, value: [] });
  });

  test('a message box answers null once dismissed', async () => {
    const answer = await answerDialog(
      'dialog_message',
      { title: 'e2e 提示', message: '转换完成', kind: 'warning' },
      'e2e 提示',
      ['Escape'],
    );
    assert.deepEqual(answer, { ok: true, value: null });
  });
});

describe('file drop', () => {
  let source;
  after(() => source?.kill());

  test('reports enter, over and drop with the absolute paths, and does not navigate', async () => {
    const dir = fs.mkdtempSync(path.join(work, 'drop-'));
    const files = [path.join(dir, 'report.pdf'), path.join(dir, '报告 & notes.dxf')];
    for (const file of files) fs.writeFileSync(file, 'x');
    source = spawn(process.env.KESTROVA_DRAG_SOURCE, files, { stdio: ['ignore', 'pipe', 'inherit'] });
    await once(source.stdout, 'data'); // "ready"
    await app.record('kestrova://drag-enter', 'kestrova://drag-over', 'kestrova://drag-drop',
                     'kestrova://drag-leave');
    const start = await app.location();
    const target = windowGeometry(windowId);
    await pointerDrag(60, 60, target.x + 600, target.y + 400, 20);

    const events = await waitFor(async () => {
      const seen = await app.recorded();
      return seen.some((e) => e.name === 'kestrova://drag-drop') && seen;
    }, { what: 'the drop event' });
    const names = events.map((e) => e.name);
    assert.equal(names[0], 'kestrova://drag-enter');
    assert.equal(names.at(-1), 'kestrova://drag-drop', `events after the drop: ${names}`);
    assert.ok(names.includes('kestrova://drag-over'));
    assert.ok(!names.includes('kestrova://drag-leave'));
    assert.deepEqual(events[0].payload.paths, files);
    const drop = events.at(-1).payload;
    assert.deepEqual(drop.paths, files);
    assert.deepEqual(drop.position, { x: 600, y: 400 });
    await sleep(500);
    assert.equal(await app.location(), start);
  });

  test('reports leave when the files are carried out again', async () => {
    await app.record('kestrova://drag-enter', 'kestrova://drag-drop', 'kestrova://drag-leave');
    const target = windowGeometry(windowId);
    // In, then out again to the left of the window, and let go there.
    xdotool('mousemove', '60', '60');
    await sleep(100);
    xdotool('mousedown', '1');
    for (const [x, y] of [[80, 80], [120, 120], [target.x + 300, target.y + 300],
                          [target.x + 320, target.y + 320], [target.x + 340, target.y + 330],
                          [100, 400], [60, 420]]) {
      xdotool('mousemove', String(x), String(y));
      await sleep(120);
    }
    xdotool('mouseup', '1');
    const events = await waitFor(async () => {
      const seen = await app.recorded();
      return seen.some((e) => e.name === 'kestrova://drag-leave') && seen;
    }, { what: 'the leave event' });
    assert.deepEqual(events.map((e) => e.name), ['kestrova://drag-enter', 'kestrova://drag-leave']);
  });
});

describe('local storage', () => {
  test('outlives the process, under $XDG_DATA_HOME/com.kestrova.app', async () => {
    const value = `kept-${process.pid}-${Date.now()}`;
    await app.script("localStorage.setItem('e2e.persist', arguments[0])", value);
    await app.quit();
    app = await App.launch();
    windowId = await waitFor(() => app.windowId(), { what: 'the main window' });
    assert.equal(await app.script("return localStorage.getItem('e2e.persist')"), value);
    assert.ok(fs.existsSync(path.join(process.env.XDG_DATA_HOME, 'com.kestrova.app')));
  });
});
