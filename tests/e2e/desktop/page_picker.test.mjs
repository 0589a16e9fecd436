// The page tools panel in the real window: a PDF dropped from another program shows its pages
// as thumbnails drawn by the back end, clicks on them fill the page field, and the extraction
// run keeps exactly the pages clicked. A file the page names without the user having chosen it
// is not drawn.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { App, pageHelpers, waitFor, windowGeometry, work, writePdf, xdotool } from './harness.mjs';

let app;
let windowId;
let el, shown;
let source;
before(async () => {
  app = await App.launch();
  windowId = await waitFor(() => app.windowId(), { what: 'the main window' });
  ({ el, shown } = pageHelpers(app));
});
after(async () => {
  source?.kill();
  await app?.quit();
});

// A real drag from another program's window onto ours, released at (x, y) inside it.
async function dragInto(files, x, y) {
  source = spawn(process.env.KESTROVA_DRAG_SOURCE, files, { stdio: ['ignore', 'pipe', 'inherit'] });
  await once(source.stdout, 'data'); // "ready"
  const target = windowGeometry(windowId);
  xdotool('mousemove', '60', '60');
  await sleep(100);
  xdotool('mousedown', '1');
  for (let i = 1; i <= 20; i++) {
    xdotool('mousemove', String(Math.round(60 + ((target.x + x - 60) * i) / 20)),
            String(Math.round(60 + ((target.y + y - 60) * i) / 20)));
    await sleep(40);
  }
  await sleep(150);
  xdotool('mouseup', '1');
  await sleep(300);
  source.kill();
  source = null;
}

describe('page picker', () => {
  const dir = fs.mkdtempSync(path.join(work, 'picker-'));
  const input = path.join(dir, 'twenty pages.pdf');

  test('shows the dropped PDF as thumbnails, and the clicked pages are the ones turned', async () => {
    writePdf(input, 20, 200, 'Page');
    await (await el('nav-pdfpages')).click();
    await waitFor(() => shown('drop-zone'), { what: 'the page tools panel' });
    await dragInto([input], 600, 300);
    await waitFor(() => shown('page-picker'), { what: 'the page picker' });
    const pickerText = () =>
      app.script('return document.querySelector(\'[data-testid="page-picker"]\').innerText');
    await waitFor(async () => (await pickerText()).includes('已选 0 / 20 页'), {
      what: 'the page count',
    }).catch(async (error) => {
      throw new Error(`${error.message}; the picker shows: ${await pickerText()}`);
    });
    // The first batch is drawn at once, as real PNG pictures with the page's shape.
    const first = await waitFor(
      () =>
        app.script(`const img = document.querySelector('[data-testid="page-thumb-img"]');
                    return img && img.complete && img.naturalWidth > 0 &&
                           [img.naturalWidth, img.naturalHeight, img.src.slice(0, 22)];`),
      { what: 'the first thumbnail' },
    );
    assert.deepEqual(first, [240, 240, 'data:image/png;base64,']);

    await app.script(`
      const tiles = document.querySelectorAll('[data-testid="page-thumb"]');
      for (const n of [2, 5, 3]) tiles[n - 1].click();`);
    await waitFor(
      async () => (await app.script("return document.querySelector('#opt-pages').value")) === '2-3,5',
      { what: 'the page field filled from the clicks' },
    );
    const shots = process.env.KESTROVA_SHOTS_DIR;
    if (shots) {
      fs.mkdirSync(shots, { recursive: true });
      await app.script('document.querySelector(\'[data-testid="page-picker"]\').scrollIntoView()');
      await sleep(400);
      const { x, y, width, height } = windowGeometry(windowId);
      execFileSync('/usr/bin/python3', [
        '-c',
        'import sys; from PIL import ImageGrab; ImageGrab.grab(bbox=tuple(map(int, sys.argv[2:6])), xdisplay=sys.argv[1]).save(sys.argv[6])',
        process.env.DISPLAY, String(x), String(y), String(x + width), String(y + height),
        path.join(shots, 'page-picker.png'),
      ]);
    }

    await (await el('run-button')).click();
    await waitFor(() => shown('result-done'), { what: 'the finished run', timeout: 20000 });
    const info = execFileSync('pdfinfo', ['-f', '1', '-l', '20', path.join(dir, 'twenty pages_rotated.pdf')], {
      encoding: 'utf8',
    });
    const turned = [...info.matchAll(/^Page\s+(\d+) rot:\s+90$/gm)].map((m) => Number(m[1]));
    assert.deepEqual(turned, [2, 3, 5]);
  });

  test('draws nothing for a file the user did not choose', async () => {
    const stranger = path.join(dir, 'stranger.pdf');
    writePdf(stranger, 2);
    const answer = await app.invoke('pdf_thumbnails', { path: stranger, first: 1, count: 1, size: 64 });
    assert.deepEqual(answer, { ok: false, error: '只能预览已选择的文件', type: 'string' });
    const chosen = await app.invoke('pdf_thumbnails', { path: input, first: 20, count: 5, size: 64 });
    assert.equal(chosen.ok, true);
    assert.equal(chosen.value.pageCount, 20);
    assert.deepEqual(chosen.value.pages.map((p) => p.page), [20]);
  });
});
