// The window keeps the user's work: panels keep their files and results while other views are
// shown, runs stay visible from every view and can be cancelled, partial batches and locked PDFs
// are explained, replacing a file is asked first, and closing during a run asks.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { App, openerLaunches, pageHelpers, waitFor, work, writePdf, xdotool } from './harness.mjs';

let app;
let page;
before(async () => {
  app = await App.launch();
  page = pageHelpers(app);
});
after(async () => {
  await app?.quit();
});

const click = async (id) => (await page.el(id)).click();
const A4 = [595, 842];

function folder(name) {
  return fs.mkdtempSync(path.join(work, `${name}-`));
}

// PDFs with a line of text on every page, so that no page counts as blank.
function textPdf(dir, name, pages, size = [200, 200]) {
  const file = path.join(dir, name);
  writePdf(file, pages, size[0], `Page text of ${name}`, size[1]);
  return file;
}

async function openPanel(feature) {
  await click(`nav-${feature}`);
  await waitFor(() => page.shown(`panel-${feature}`), { what: `the ${feature} panel` });
}

async function setOption(key, value) {
  await app.script(
    `const s = JSON.parse(localStorage.getItem('kestrova.settings.v1') || '{}');
     const [feature, key, value] = arguments;
     s[feature] = { ...(s[feature] || {}), [key]: value };
     localStorage.setItem('kestrova.settings.v1', JSON.stringify(s));`,
    ...key.split('.'),
    value,
  );
}

async function resultKind(timeout = 60000) {
  return waitFor(
    async () => {
      for (const kind of ['done', 'partial', 'error', 'cancelled']) {
        if (await page.shown(`result-${kind}`)) return kind;
      }
      return null;
    },
    { what: 'the result box', timeout, interval: 25 },
  );
}

async function startRun() {
  await waitFor(async () => (await page.el('run-button')).isEnabled(), { what: 'the run button' });
  await click('run-button');
}

// What a folder holds besides the given inputs (temporary and claimed files included).
function leftIn(dir, inputs) {
  const names = new Set(inputs.map((p) => path.basename(p)));
  return fs.readdirSync(dir).filter((n) => !names.has(n));
}

describe('panels keep their work', () => {
  test("a panel's files and result survive a visit to another feature", async () => {
    await page.reload();
    const dir = folder('kept');
    const inputs = [textPdf(dir, 'a.pdf', 1), textPdf(dir, 'b.pdf', 2)];
    await openPanel('pdfmerge');
    await page.dropPaths(inputs);
    await startRun();
    assert.equal(await resultKind(), 'done');
    const title = await page.textOf('result-title');

    await openPanel('pdf2word');
    assert.equal(await page.shown('file-row'), false);
    // Files of another type are named, not dropped silently.
    await page.dropPaths([path.join(dir, 'notes.txt'), inputs[0]]);
    await waitFor(() => page.shown('file-row'), { what: 'the word row' });
    assert.equal(await page.toastText(), '已忽略 1 个不支持的文件：notes.txt（支持 .pdf）');
    await click('nav-home');
    await openPanel('pdfmerge');
    assert.deepEqual(await page.textsOf('file-name'), ['a.pdf', 'b.pdf']);
    assert.equal(await page.textOf('result-title'), title);
    assert.equal(await page.textOf('output-dir'), dir);
    await openPanel('pdf2word');
    assert.deepEqual(await page.textsOf('file-name'), ['a.pdf']);
  });

  test('a running job shows from the home view, and its result waits on its panel', async () => {
    await page.reload();
    await setOption('pdf2scan.dpi', '300');
    await page.reload();
    const dir = folder('away');
    const input = textPdf(dir, 'long.pdf', 10, A4);
    await openPanel('pdf2scan');
    await page.dropPaths([input]);
    await startRun();
    await waitFor(async () => /正在渲染第/.test(await page.textOf('progress-message')), {
      what: 'rendering to start',
      timeout: 20000,
    });
    await click('nav-home');
    assert.equal(await page.shown('home-view'), true);
    assert.equal(await page.textOf('task-running'), '1 个任务进行中');
    await click('task-button');
    const [item] = await page.all('task-item');
    assert.equal(await item.getAttribute('data-status'), 'running');
    assert.match(await page.textOf('task-message'), /^正在渲染第 \d+ \/ 10 页$/);
    await waitFor(async () => (await item.getAttribute('data-status')) === 'done', {
      what: 'the run to end',
      timeout: 120000,
    });
    await click('task-show');
    await waitFor(() => page.shown('panel-pdf2scan'), { what: 'the panel again' });
    assert.equal(await resultKind(), 'done');
    assert.match(await page.textOf('result-title'), /^PDF 转扫描件完成：10 页/);
    const [output] = await page.titlesOf('result-output');
    assert.ok(fs.existsSync(output), output);
  });
});

describe('cancelling', () => {
  test('取消 stops a 40-page scan within a second and leaves no file', async () => {
    await page.reload();
    // The scan stops between pages: at the default resolution a page takes well under a second.
    await setOption('pdf2scan.dpi', '150');
    await page.reload();
    const dir = folder('cancel');
    const input = textPdf(dir, 'forty.pdf', 40, A4);
    await openPanel('pdf2scan');
    await page.dropPaths([input]);
    await startRun();
    await waitFor(async () => /正在渲染第 [2-9] /.test(await page.textOf('progress-message')), {
      what: 'a few pages rendered',
      timeout: 30000,
    });
    // Timed in the page, from the click to the cancelled box: the driver's own round trips on a
    // busy machine are not the window's doing.
    await app.script(
      `window.__e2eCancel = { from: performance.now(), to: null };
       new MutationObserver((_, observer) => {
         if (document.querySelector('[data-testid="result-cancelled"]')) {
           window.__e2eCancel.to = performance.now();
           observer.disconnect();
         }
       }).observe(document.body, { subtree: true, childList: true });
       document.querySelector('[data-testid="cancel-button"]').click();`,
    );
    assert.equal(await resultKind(5000), 'cancelled');
    const { from, to } = await app.script('return window.__e2eCancel');
    const took = to - from;
    assert.ok(took < 1000, `cancelled after ${took} ms`);
    assert.equal(await page.textOf('result-title'), '转换已取消，没有留下未完成的文件');
    assert.equal(await page.textOf('run-button'), '开始转换');
    assert.deepEqual(leftIn(dir, [input]), []);
    await click('task-button');
    const [item] = await page.all('task-item');
    assert.equal(await item.getAttribute('data-status'), 'cancelled');
    // Still nothing a second later: the run did not go on behind the box.
    await sleep(1000);
    assert.deepEqual(leftIn(dir, [input]), []);
  });
});

describe('outcomes explained', () => {
  test('a batch where some files fail is a warning with the folder button and each reason', async () => {
    await page.reload();
    const dir = folder('partial');
    const good = textPdf(dir, 'good.pdf', 2);
    const broken = path.join(dir, 'broken.pdf');
    fs.writeFileSync(broken, '%PDF-1.4\nthis is not really a PDF\n');
    await openPanel('pdfsplit');
    await page.dropPaths([good, broken]);
    await startRun();
    assert.equal(await resultKind(), 'partial');
    assert.equal(await page.textOf('result-title'), '完成 1 / 2，1 个失败');
    assert.deepEqual(await page.textsOf('result-failure'), ['broken.pdf：文件已损坏，无法读取']);
    assert.deepEqual(await page.textsOf('file-status'), ['完成', '失败']);
    const written = await page.titlesOf('result-output');
    assert.equal(written.length, 2);
    for (const file of written) assert.ok(fs.existsSync(file), file);
    const before = openerLaunches().length;
    // Brought up from under the run bar pinned at the panel's foot.
    await app.script(
      "document.querySelector('[data-testid=\"open-output-dir\"]').scrollIntoView({ block: 'center' })",
    );
    await click('open-output-dir');
    const launches = await waitFor(() => openerLaunches().length > before && openerLaunches(), {
      what: 'the folder to be opened',
    });
    assert.deepEqual(launches.at(-1), [dir]);
  });

  test('an encrypted PDF asks for its password, again when it is wrong, then converts', async () => {
    await page.reload();
    const dir = folder('locked');
    const plain = textPdf(dir, 'plain.pdf', 3);
    const locked = path.join(dir, 'locked.pdf');
    execFileSync('qpdf', ['--encrypt', 'secret', 'owner-pw', '256', '--', plain, locked]);
    fs.rmSync(plain);
    await openPanel('pdfsplit');
    await page.dropPaths([locked]);
    await startRun();
    await waitFor(() => page.shown('password-dialog'), { what: 'the password dialog' });
    assert.match(await page.textOf('password-dialog'), /「locked\.pdf」已加密/);
    for (const [typed, wrongShown] of [
      ['nope', false],
      ['secret', true],
    ]) {
      assert.equal(await page.shown('password-wrong'), wrongShown);
      const field = await page.el('password-input');
      await field.sendKeys(typed, '\uE007'); // Enter submits
      if (typed === 'nope') {
        await waitFor(() => page.shown('password-wrong'), { what: 'the second ask' });
      }
    }
    assert.equal(await resultKind(), 'done');
    const parts = await page.titlesOf('result-output');
    assert.equal(parts.length, 3);
    for (const file of parts) assert.ok(fs.existsSync(file), file);
    // Never stored by the window.
    const stored = await app.script('return JSON.stringify(Object.entries(localStorage))');
    assert.equal(stored.includes('secret'), false);
  });

  test('a merge asks before replacing a file and takes an output name', async () => {
    await page.reload();
    const dir = folder('replace');
    const inputs = [textPdf(dir, 'a.pdf', 1), textPdf(dir, 'b.pdf', 1)];
    const existing = path.join(dir, 'book.pdf');
    fs.writeFileSync(existing, 'keep me');
    await openPanel('pdfmerge');
    await page.dropPaths(inputs);
    const name = await page.el('output-name');
    await name.sendKeys('sub/my:book');
    assert.equal(await page.textOf('output-name-problem'), '文件名不能包含 / 或 \\');
    assert.equal(await (await page.el('run-button')).isEnabled(), false);
    await name.clear();
    await name.sendKeys('book');
    assert.equal(await page.shown('output-name-problem'), false);

    await startRun();
    await waitFor(() => page.shown('overwrite-dialog'), { what: 'the question' });
    assert.match(await page.textOf('overwrite-dialog'), /book\.pdf/);
    await click('ask-cancel');
    await waitFor(async () => !(await page.shown('overwrite-dialog')), { what: 'no question' });
    assert.equal(fs.readFileSync(existing, 'utf8'), 'keep me');
    assert.equal(await (await page.el('run-button')).isEnabled(), true);

    await startRun();
    await waitFor(() => page.shown('overwrite-dialog'), { what: 'the question again' });
    await click('ask-confirm');
    assert.equal(await resultKind(), 'done');
    assert.deepEqual(await page.titlesOf('result-output'), [existing]);
    assert.equal(
      execFileSync('qpdf', ['--show-npages', existing], { encoding: 'utf8' }).trim(),
      '2',
    );
  });
});

describe('closing during a run', () => {
  test('asks first; 继续转换 keeps the window and the run', async () => {
    await page.reload();
    await setOption('pdf2scan.dpi', '300');
    await page.reload();
    const dir = folder('keep-open');
    const input = textPdf(dir, 'forty.pdf', 40, A4);
    await openPanel('pdf2scan');
    await page.dropPaths([input]);
    await startRun();
    await waitFor(() => page.shown('cancel-button'), { what: 'the run' });
    await click('window-close');
    await waitFor(() => page.shown('quit-dialog'), { what: 'the quit question' });
    assert.match(await page.textOf('quit-dialog'), /^转换进行中，确定退出？/);
    await click('ask-cancel');
    await waitFor(async () => !(await page.shown('quit-dialog')), { what: 'the question gone' });
    assert.equal(await page.shown('cancel-button'), true);
    assert.ok(app.windowId(), 'the window is still there');
    await click('cancel-button');
    assert.equal(await resultKind(5000), 'cancelled');
  });

  test('yes cancels the run, cleans up and closes the window', async () => {
    // A window of its own, and the only one on the display.
    await app.quit();
    app = null;
    const own = await App.launch();
    const ownPage = pageHelpers(own);
    const dir = folder('quit');
    const input = textPdf(dir, 'forty.pdf', 40, A4);
    try {
      await (await ownPage.el('nav-pdf2scan')).click();
      await ownPage.dropPaths([input]);
      await waitFor(async () => (await ownPage.el('run-button')).isEnabled(), {
        what: 'the run button',
      });
      await (await ownPage.el('run-button')).click();
      await waitFor(() => ownPage.shown('cancel-button'), { what: 'the run' });
      const windowId = own.windowId();
      await (await ownPage.el('window-close')).click();
      await waitFor(() => ownPage.shown('quit-dialog'), { what: 'the quit question' });
      await own.script("document.querySelector('[data-testid=\"ask-confirm\"]').click()");
      await waitFor(
        () => {
          try {
            return !xdotool('search', '--onlyvisible', '--name', '^Kestrova 墨衡$')
              .split('\n')
              .includes(windowId);
          } catch {
            return true; // no such window left
          }
        },
        { what: 'the window to close', timeout: 10000 },
      );
      assert.deepEqual(leftIn(dir, [input]), []);
    } finally {
      await own.quit();
    }
  });
});
