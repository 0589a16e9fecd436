// Screenshots of the real window for a look by eye, light and dark: the home view, the merge
// panel empty, after a finished and after a failed run (详情 open), a PDF to Word batch before and
// after its run (one of its files is not a PDF), a scan running seen from the home view with the
// task list open, the quit question, a cancelled run, the password and replace questions, the
// settings dialog, the about view, and each page and picture tool with its inputs. Not a test;
// run it with
//   tests/e2e/run-desktop-e2e.sh build/kestrova build/tests/e2e/kestrova_drag_source desktop/screenshots.mjs
// Pictures go to $KESTROVA_SHOTS_DIR (default /tmp/desktop-shots).
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { By } from 'selenium-webdriver';
import { App, waitFor, windowGeometry, work, writePdf } from './harness.mjs';

const outDir = process.env.KESTROVA_SHOTS_DIR || '/tmp/desktop-shots';
fs.mkdirSync(outDir, { recursive: true });

const dir = fs.mkdtempSync(path.join(work, 'shots-'));
const inputs = [
  path.join(dir, '2024 年度报告.pdf'),
  path.join(dir, 'appendix-with-a-rather-long-file-name-for-the-table.pdf'),
];
writePdf(inputs[0], 3);
writePdf(inputs[1], 2);
const batch = [
  path.join(dir, '季度报告.pdf'),
  path.join(dir, 'meeting-notes.pdf'),
  path.join(dir, 'not-really-a.pdf'),
  path.join(dir, 'summary.pdf'),
];
writePdf(batch[0], 2, 200, 'Quarterly report');
writePdf(batch[1], 1, 200, 'Meeting notes');
fs.writeFileSync(batch[2], 'plain text, no PDF at all\n');
writePdf(batch[3], 1, 200, 'Summary');
const broken = path.join(dir, 'broken.pdf');
fs.writeFileSync(broken, '%PDF-1.4\nnot really a PDF\n');
const long = path.join(dir, 'forty pages.pdf');
writePdf(long, 40, 595, 'A long document', 842);
const locked = path.join(dir, 'locked.pdf');
execFileSync('qpdf', ['--encrypt', 'secret', 'owner-pw', '256', '--', batch[0], locked]);

// Pictures in the formats the picture tool takes, made here. (The page tool's thumbnails need a
// file handed over by a real drag: desktop/page_picker.test.mjs shows them.)
const pictures = ['scan.png', 'fax.tiff', 'photo.jpg', 'chart.bmp', 'icon.webp'].map((name) =>
  path.join(dir, name),
);
execFileSync('/usr/bin/python3', [
  '-c',
  'import sys\nfrom PIL import Image, ImageDraw\nfor i, f in enumerate(sys.argv[1:]):\n    im = Image.new("RGB", (320, 240), (255, 255, 255))\n    ImageDraw.Draw(im).rectangle((20 + 10 * i, 20, 300, 220), outline=(30, 60, 160), width=6)\n    im.save(f)',
  ...pictures,
]);
const toolInputs = [
  ['pdf2img', [inputs[0]]],
  ['img2pdf', pictures],
  ['pdfcompress', [long, inputs[0]]],
  ['pdfprotect', [inputs[0]]],
  ['pdfunlock', [locked]],
  ['pdfstamp', [inputs[0]]],
  ['office2pdf', []],
];

const app = await App.launch();
try {
  const windowId = await waitFor(() => app.windowId(), { what: 'the main window' });
  // Clicked from the page: what the pictures show is the point, not the pointer's path.
  const click = (id) => app.script(`document.querySelector('[data-testid="${id}"]').click()`);
  const shown = async (id) =>
    (await app.driver.findElements(By.css(`[data-testid="${id}"]`))).length > 0;
  // The window's own pixels from the X display, as the user sees them.
  const shoot = async (name) => {
    await app.script('document.activeElement?.blur()');
    await sleep(400); // transitions and the toast's entry settle
    const file = path.join(outDir, `${name}.png`);
    const { x, y, width, height } = windowGeometry(windowId);
    execFileSync('/usr/bin/python3', [
      '-c',
      'import sys; from PIL import ImageGrab; ImageGrab.grab(bbox=tuple(map(int, sys.argv[2:6])), xdisplay=sys.argv[1]).save(sys.argv[6])',
      process.env.DISPLAY, String(x), String(y), String(x + width), String(y + height), file,
    ]);
    console.log(file);
  };
  const reload = async () => {
    await app.script('window.__shotsOldPage = true; location.reload()');
    await waitFor(
      () => app.script("return !window.__shotsOldPage && !!document.querySelector('[data-testid=home-view]')"),
      { what: 'the page after reload' },
    );
  };
  const scrollToEnd = () =>
    app.script("document.querySelector('[data-testid=\"main\"]').scrollTop = 1e6");
  const drop = (paths) =>
    app.script(
      "window.dispatchEvent(new CustomEvent('kestrova:drop', { detail: arguments[0] }))",
      paths,
    );

  for (const theme of ['light', 'dark']) {
    // The first merge of each round writes its file anew rather than asking to replace it.
    fs.rmSync(path.join(dir, 'merged.pdf'), { force: true });
    await app.script(
      "window.__shotsOldPage = true; localStorage.setItem('korvi-theme', arguments[0]); location.reload()",
      theme,
    );
    await waitFor(
      () => app.script("return !window.__shotsOldPage && !!document.querySelector('[data-testid=home-view]')"),
      { what: 'the home view after reload' },
    );
    await shoot(`${theme}-home`);

    // The page and picture tools, each with something to work on.
    for (const [feature, files] of toolInputs) {
      await click(`nav-${feature}`);
      if (files.length > 0) {
        await drop(files);
        await waitFor(() => shown('file-row'), { what: `the rows of ${feature}` });
      }
      await shoot(`${theme}-${feature}`);
    }

    await click('nav-pdfmerge');
    await shoot(`${theme}-merge-empty`);
    await drop(inputs);
    await waitFor(() => shown('file-row'), { what: 'the rows' });
    await click('run-button');
    await waitFor(() => shown('result-done'), { what: 'the result', timeout: 20000 });
    await click('log-toggle');
    await shoot(`${theme}-merge-done`);
    await scrollToEnd();
    await shoot(`${theme}-merge-log`);

    // The window keeps the merge panel's files: a reload starts afresh.
    await reload();
    fs.rmSync(path.join(dir, 'merged.pdf'), { force: true });
    await click('nav-pdfmerge');
    await drop([inputs[0], broken]);
    await waitFor(() => shown('file-row'), { what: 'the rows' });
    await click('run-button');
    await waitFor(() => shown('result-error'), { what: 'the error', timeout: 20000 });
    await app.script("document.querySelector('[data-testid=\"result-details\"]').open = true");
    await shoot(`${theme}-merge-error`);

    await click('nav-pdf2scan');
    await drop([long]);
    await waitFor(() => shown('file-row'), { what: 'the scan row' });
    await click('run-button');
    await waitFor(() => shown('cancel-button'), { what: 'the scan running' });
    await sleep(1500);
    await shoot(`${theme}-scan-running`);
    await click('nav-home');
    await click('task-button');
    await shoot(`${theme}-home-task-list`);
    await click('window-close');
    await waitFor(() => shown('quit-dialog'), { what: 'the quit question' });
    await shoot(`${theme}-quit-question`);
    await click('ask-cancel');
    await click('nav-pdf2scan');
    await click('cancel-button');
    await waitFor(() => shown('result-cancelled'), { what: 'the cancelled run', timeout: 10000 });
    await shoot(`${theme}-scan-cancelled`);

    await click('nav-pdfsplit');
    await drop([locked]);
    await waitFor(() => shown('file-row'), { what: 'the locked row' });
    await click('run-button');
    await waitFor(() => shown('password-dialog'), { what: 'the password question' });
    await shoot(`${theme}-password`);
    await click('ask-cancel');

    // A merged file from before, which the run would replace.
    writePdf(path.join(dir, 'merged.pdf'), 1);
    await click('nav-pdfmerge');
    await app.script("document.querySelector('[data-testid=\"row-delete\"]').click()");
    await app.script("document.querySelector('[data-testid=\"row-delete\"]').click()");
    await drop(inputs);
    await click('run-button');
    await waitFor(() => shown('overwrite-dialog'), { what: 'the replace question' });
    await shoot(`${theme}-replace`);
    await click('ask-cancel');

    await click('nav-pdf2word');
    await drop(batch);
    await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="file-row"]'))).length === 4, {
      what: 'the batch rows',
    });
    await shoot(`${theme}-batch-before`);
    await click('run-button');
    await waitFor(async () => (await shown('result-done')) || (await shown('result-partial')), {
      what: 'the batch result',
      timeout: 30000,
    });
    await waitFor(() => shown('result-partial'), { what: 'the warning' });
    await shoot(`${theme}-batch-after`);
    await scrollToEnd();
    await shoot(`${theme}-batch-after-end`);

    await click('settings-button');
    await waitFor(() => shown('settings-dialog'), { what: 'the settings dialog' });
    await shoot(`${theme}-settings`);
    await app.script("document.querySelector('[data-testid=\"settings-close\"]').click()");

    await click('about-button');
    await waitFor(() => shown('about-view'), { what: 'the about view' });
    await sleep(1500); // the toast of the failed run is gone
    await shoot(`${theme}-about`);
    await scrollToEnd();
    await shoot(`${theme}-about-end`);
  }
} finally {
  await app.quit();
}
