// The user's path through the real window: the merge chosen in the sidebar, files dropped on
// its panel, the run, the result box and its buttons, and failures shown with the back end's text.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { By } from 'selenium-webdriver';
import {
  App,
  openerLaunches,
  pageHelpers,
  waitFor,
  windowGeometry,
  work,
  writePdf,
  xdotool,
} from './harness.mjs';

let app;
let css, el, all, shown, textsOf, textOf, titlesOf, dropPaths, toastText, reload;
before(async () => {
  app = await App.launch();
  ({ css, el, all, shown, textsOf, textOf, titlesOf, dropPaths, toastText, reload } =
    pageHelpers(app));
});
after(async () => {
  await app?.quit();
});

// A folder of its own for each case, with PDFs of the given page counts.
function folderWithPdfs(name, pages) {
  const dir = fs.mkdtempSync(path.join(work, `${name}-`));
  return {
    dir,
    files: Object.entries(pages).map(([file, count]) => {
      const full = path.join(dir, file);
      writePdf(full, count);
      return full;
    }),
  };
}

// Shows the merge panel afresh. The window keeps a panel's files while it is open, so the page
// is loaded again first, and it offers the folder picked last: forgotten, so that outputs land
// beside the first input.
async function openMergePanel() {
  await app.script("localStorage.removeItem('kestrova.outputDir.v1')");
  await reload();
  await (await el('nav-home')).click();
  await waitFor(() => shown('home-view'), { what: 'the home view' });
  await (await el('nav-pdfmerge')).click();
  await waitFor(() => shown('drop-zone'), { what: 'the merge panel' });
}

async function runToResult() {
  await waitFor(async () => (await el('run-button')).isEnabled(), { what: 'the run button' });
  await (await el('run-button')).click();
  return waitFor(
    async () => ((await shown('result-done')) && 'done') || ((await shown('result-error')) && 'error'),
    { what: 'the result box', timeout: 20000 },
  );
}

async function launchesAfter(count) {
  return waitFor(() => openerLaunches().length > count && openerLaunches(), {
    what: 'the default handler to be started',
  });
}

describe('PDF merge panel', () => {
  test('opens from the sidebar with nothing to run yet', async () => {
    await (await el('nav-pdfmerge')).click();
    assert.equal(await textOf('panel-title'), 'PDF 合并');
    assert.match(await textOf('drop-zone'), /^点击选择，或将文件拖拽到此处\n+支持格式：\.pdf$/);
    assert.equal(await textOf('output-dir'), '选择文件夹');
    assert.equal(await (await el('run-button')).isEnabled(), false);
    assert.equal(await shown('preview-warn'), false, 'the window runs in preview mode');
  });

  test('files dragged onto the drop zone are listed, PDFs only, with the folder of the first', async () => {
    await openMergePanel();
    const { dir, files } = folderWithPdfs('drag', { 'a.pdf': 1, 'B.PDF': 2 });
    const notes = path.join(dir, 'notes.txt');
    fs.writeFileSync(notes, 'not a pdf');
    const source = spawn(process.env.KESTROVA_DRAG_SOURCE, [files[0], notes, files[1]], {
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    try {
      await once(source.stdout, 'data'); // "ready"
      const zone = await app.script(
        `const r = document.querySelector('[data-testid="drop-zone"]').getBoundingClientRect();
         return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`,
      );
      const win = windowGeometry(app.windowId());
      const steps = 16;
      const [fromX, fromY, toX, toY] = [60, 60, win.x + zone.x, win.y + zone.y];
      xdotool('mousemove', String(fromX), String(fromY));
      await sleep(100);
      xdotool('mousedown', '1');
      for (let i = 1; i <= steps; i++) {
        xdotool(
          'mousemove',
          String(Math.round(fromX + ((toX - fromX) * i) / steps)),
          String(Math.round(fromY + ((toY - fromY) * i) / steps)),
        );
        await sleep(40);
      }
      await sleep(150);
      xdotool('mouseup', '1');
      await waitFor(() => shown('file-row'), { what: 'the dropped files' });
    } finally {
      source.kill();
    }
    assert.deepEqual(await textsOf('file-name'), ['a.pdf', 'B.PDF']);
    assert.equal(await textOf('output-dir'), dir);
    assert.equal(await (await el('run-button')).isEnabled(), true);
  });

  test('merges two dropped PDFs into the chosen folder and shows the green result box', async () => {
    await openMergePanel();
    const { dir, files } = folderWithPdfs('merge', { '第一.pdf': 1, 'second file.pdf': 2 });
    await dropPaths(files);
    await waitFor(async () => (await all('file-row')).length === 2, { what: 'two rows' });
    assert.deepEqual(await textsOf('file-name'), ['第一.pdf', 'second file.pdf']);
    assert.equal(await textOf('output-dir'), dir);

    // A folder chosen in the native dialog replaces the default one.
    const out = path.join(dir, 'out');
    fs.mkdirSync(out);
    const windowsBefore = new Set(visibleWindows());
    await (await el('choose-dir')).click();
    const dialog = await waitFor(() => visibleWindows().find((id) => !windowsBefore.has(id)), {
      what: 'the folder dialog',
    });
    xdotool('windowfocus', '--sync', dialog);
    await sleep(300);
    for (const step of ['alt+Home', 'ctrl+l', { type: out }, 'Return']) {
      if (step.type) xdotool('type', '--delay', '5', step.type);
      else xdotool('key', step);
      await sleep(200);
    }
    await waitFor(async () => (await textOf('output-dir')) === out, { what: 'the chosen folder' });

    assert.equal(await runToResult(), 'done');
    const merged = path.join(out, 'merged.pdf');
    const log = '合并完成：2 个文件 → 3 页';
    assert.equal(await textOf('result-title'), log);
    assert.deepEqual(await titlesOf('result-output'), [merged]);
    assert.equal(await textOf('progress-percent'), '100%');
    assert.equal(await textOf('progress-message'), log);
    assert.equal(await textOf('run-button'), '开始转换');
    assert.equal(await toastText(), null, 'a toast after a successful run');
    // Every event of the run reached the panel, in order.
    // The run bar stays pinned at the panel's foot; bring the toggle up from under it first.
    await app.script(
      "document.querySelector('[data-testid=\"log-toggle\"]').scrollIntoView({ block: 'center' })",
    );
    await (await el('log-toggle')).click();
    const lines = await app.script(
      "return [...document.querySelectorAll('[data-testid=\"log-view\"] li')].map((e) => e.innerText)",
    );
    assert.deepEqual(lines.slice(0, 4), [
      '开始转换：pdfmerge',
      '已加载第 1 / 2 个文件',
      '已合并第 2 / 2 个文件',
      `已生成 ${merged}`,
    ]);
    assert.equal(lines.at(-1), log);
    const pages = execFileSync('qpdf', ['--show-npages', merged], { encoding: 'utf8' });
    assert.equal(pages.trim(), '3');

    // The result's buttons hand the output file and the folder to the system.
    for (const [button, target] of [
      ['open-output-file', merged],
      ['open-output-dir', out],
    ]) {
      const before = openerLaunches().length;
      await (await el(button)).click();
      assert.deepEqual((await launchesAfter(before)).at(-1), [target]);
    }
    // An input row's preview opens the input.
    const before = openerLaunches().length;
    const row = (await all('file-row'))[1];
    await app.driver.actions().move({ origin: row }).perform();
    await (await row.findElement(css('row-preview'))).click();
    assert.deepEqual((await launchesAfter(before)).at(-1), [files[1]]);
    assert.equal(await toastText(), null);
  });

  test('adds files twice, skips those listed, reorders by button and by dragging, merges in that order', async () => {
    await openMergePanel();
    const dir = fs.mkdtempSync(path.join(work, 'order-'));
    const file = (name, pages, width) => {
      const full = path.join(dir, name);
      writePdf(full, pages, width);
      return full;
    };
    const [a, b, c] = [file('a.pdf', 1, 201), file('b.pdf', 2, 202), file('c.pdf', 1, 203)];
    await dropPaths([a, b]);
    await waitFor(async () => (await all('file-row')).length === 2, { what: 'two rows' });
    await dropPaths([b, c]);
    await waitFor(async () => (await all('file-row')).length === 3, { what: 'three rows' });
    assert.deepEqual(await textsOf('file-name'), ['a.pdf', 'b.pdf', 'c.pdf']);

    // Keyboard path: the row's own move button, named after it.
    const downA = await el('row-down');
    assert.equal(await downA.getAttribute('aria-label'), '下移：a.pdf');
    await app.script('arguments[0].focus()', downA);
    await app.driver.actions().sendKeys('\uE007').perform(); // Enter
    await waitFor(async () => (await textsOf('file-name'))[0] === 'b.pdf', { what: 'a moved down' });
    assert.deepEqual(await textsOf('file-name'), ['b.pdf', 'a.pdf', 'c.pdf']);

    // Pointer path: c's handle dragged above the first row.
    const handles = await all('row-drag');
    const rows = await all('file-row');
    await app.driver
      .actions()
      .move({ origin: handles[2] })
      .press()
      .pause(100)
      .move({ origin: rows[1], duration: 150 })
      .move({ origin: rows[0], y: -10, duration: 150 })
      .pause(100)
      .release()
      .perform();
    await waitFor(async () => (await textsOf('file-name'))[0] === 'c.pdf', { what: 'c dragged to the top' });
    assert.deepEqual(await textsOf('file-name'), ['c.pdf', 'b.pdf', 'a.pdf']);

    assert.equal(await runToResult(), 'done');
    assert.deepEqual(await textsOf('file-status'), ['完成', '完成', '完成']);
    const merged = path.join(dir, 'merged.pdf');
    const json = JSON.parse(
      execFileSync('qpdf', ['--json=2', '--json-key=pages', '--json-key=qpdf', merged], { encoding: 'utf8' }),
    );
    const objects = json.qpdf[1];
    const widths = json.pages.map((p) => objects[`obj:${p.object}`].value['/MediaBox'][2]);
    assert.deepEqual(widths, [203, 202, 202, 201]);
  });

  test("does not start a merge of one file, and says why in the back end's words", async () => {
    await openMergePanel();
    const dir = fs.mkdtempSync(path.join(work, 'one-'));
    const input = [writeOne(dir, 'a.pdf')];
    const direct = await app.invoke('cmd_convert', { req: { feature: 'pdfmerge', input, outputDir: dir } });
    assert.deepEqual([direct.ok, direct.error], [false, 'PDF 合并至少需要 2 个文件']);
    await dropPaths(input);
    await waitFor(() => shown('file-row'), { what: 'the row' });
    assert.equal(await (await el('run-button')).isEnabled(), false);
    assert.equal(await textOf('run-blocker'), direct.error);
  });

  test('marks files that are gone before a run and does not start it', async () => {
    await openMergePanel();
    const dir = fs.mkdtempSync(path.join(work, 'gone-'));
    const [a, later] = [writeOne(dir, 'a.pdf'), writeOne(dir, 'later.pdf')];
    const gone = path.join(dir, 'gone.pdf');
    // The back end's own text for it, which a run would end with.
    const direct = await app.invoke('cmd_convert', {
      req: { feature: 'pdfmerge', input: [a, gone], outputDir: dir },
    });
    assert.deepEqual([direct.ok, direct.error], [false, `文件不存在：${gone}`]);

    await dropPaths([a, gone, later]);
    await waitFor(async () => (await textsOf('file-status'))[1] === '文件不存在', {
      what: 'the missing mark',
    });
    assert.deepEqual(await textsOf('file-status'), ['准备转换', '文件不存在', '准备转换']);
    assert.equal(await textOf('run-blocker'), '有 1 个文件已不存在，请移除后再转换');
    assert.equal(await (await el('run-button')).isEnabled(), false);

    // Removed from the list, the run may start; a file deleted meanwhile is found at the start.
    const rows = await all('file-row');
    await app.driver.actions().move({ origin: rows[1] }).perform();
    await (await rows[1].findElement(css('row-delete'))).click();
    await waitFor(async () => (await all('file-row')).length === 2, { what: 'two rows' });
    fs.rmSync(later);
    await (await el('run-button')).click();
    await waitFor(async () => (await textsOf('file-status'))[1] === '文件不存在', {
      what: 'the file deleted meanwhile',
    });
    assert.equal(await toastText(), '有 1 个文件已不存在，请移除后再转换');
    assert.equal(await shown('result-error'), false);
    assert.equal(fs.existsSync(path.join(dir, 'merged.pdf')), false);
  });

  test("shows a failed run in the red box, in Chinese, with the back end's text under 详情", async () => {
    await openMergePanel();
    const dir = fs.mkdtempSync(path.join(work, 'fail-'));
    fs.writeFileSync(path.join(dir, 'text.pdf'), 'plain text, no PDF at all\n');
    const input = [writeOne(dir, 'a.pdf'), path.join(dir, 'text.pdf')];
    // The window's own back end, asked directly, names the error the panel must explain.
    const direct = await app.invoke('cmd_convert', {
      req: { feature: 'pdfmerge', input, outputDir: dir },
    });
    assert.equal(direct.ok, false);
    assert.match(direct.error, /text\.pdf: .+/);

    await dropPaths(input);
    await waitFor(async () => (await all('file-row')).length === input.length, {
      what: 'the dropped rows',
    });
    assert.equal(await runToResult(), 'error');
    assert.equal(await textOf('result-title'), '转换失败');
    assert.equal(await textOf('result-error-msg'), '文件已损坏，无法读取');
    assert.match(await textOf('result-hint'), /PDF 阅读器/);
    assert.equal(await detailText(), direct.error);
    assert.equal(await toastText(), '转换失败：文件已损坏，无法读取');
    // Only the file the error names is marked; the other stays ready for another try.
    assert.deepEqual(await textsOf('file-status'), ['准备转换', '失败']);
    assert.equal(await shown('result-done'), false);
    // The failure's final progress is 0, so only the red box is left.
    assert.equal(await shown('progress-box'), false);
    // Everything stays for another try.
    assert.equal((await all('file-row')).length, input.length);
    assert.equal(await textOf('output-dir'), dir);
    assert.equal(await (await el('run-button')).isEnabled(), true);
    assert.equal(fs.existsSync(path.join(dir, 'merged.pdf')), false);
  });
});

describe('theme', () => {
  const look = (page) =>
    page.script(
      `const root = document.documentElement;
       const frame = document.getElementById('root').firstElementChild;
       return { dark: root.classList.contains('dark'), scheme: root.style.colorScheme,
                background: getComputedStyle(frame).backgroundColor };`,
    );

  test("follows the desktop's dark preference until a mode is stored", async () => {
    const saved = process.env.GTK_THEME;
    process.env.GTK_THEME = 'Adwaita:dark'; // the window inherits the driver's environment
    let dark;
    try {
      dark = await App.launch();
      assert.equal(await dark.script("return localStorage.getItem('korvi-theme')"), null);
      assert.deepEqual(await look(dark), {
        dark: true,
        scheme: 'dark',
        background: 'rgb(10, 10, 10)',
      });
      await dark.script(
        "window.__e2eOldPage = true; localStorage.setItem('korvi-theme', 'light'); location.reload()",
      );
      await waitFor(
        () =>
          dark.script(
            "return !window.__e2eOldPage && !!document.querySelector('[data-testid=home-view]')",
          ),
        { what: 'the page after reload' },
      );
      assert.deepEqual(await look(dark), {
        dark: false,
        scheme: 'light',
        background: 'rgb(255, 255, 255)',
      });
    } finally {
      await dark?.script("localStorage.removeItem('korvi-theme')").catch(() => {});
      await dark?.quit();
      if (saved === undefined) delete process.env.GTK_THEME;
      else process.env.GTK_THEME = saved;
    }
  });
});

// The back end's text under 详情, opened first.
async function detailText() {
  await app.script("document.querySelector('[data-testid=\"result-details\"]').open = true");
  return textOf('result-detail');
}

function writeOne(dir, name, pages = 1) {
  const file = path.join(dir, name);
  writePdf(file, pages);
  return file;
}

// Ids of the named X windows on screen now.
function visibleWindows() {
  try {
    return xdotool('search', '--onlyvisible', '--name', '.').split('\n').filter(Boolean);
  } catch {
    return [];
  }
}
