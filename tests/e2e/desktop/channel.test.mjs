// The command channel of the real window: commands, events and their order, permissions.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { App, openerLaunches, waitFor, work, writePdf } from './harness.mjs';

let app;
before(async () => {
  app = await App.launch();
});
after(async () => {
  await app?.quit();
});

describe('embedded page', () => {
  test('is served from kestrova://app/ with the types and policy the page needs', async () => {
    assert.match(await app.location(), /^kestrova:\/\/app\//);
    const headers = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const script = document.querySelector('script[type=module][src]');
      const get = (url) => fetch(url).then((r) => ({
        status: r.status, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy') }));
      Promise.all([get('/'), get(script.src), get('/no/such/file.js')]).then(done, (e) => done(String(e)));`);
    assert.deepEqual(headers, [
      { status: 200, type: 'text/html', csp: "frame-src 'self'" },
      { status: 200, type: 'text/javascript', csp: "frame-src 'self'" },
      { status: 404, type: 'text/plain', csp: "frame-src 'self'" },
    ]);
  });

  test('answers app_version with the embedded version', async () => {
    assert.deepEqual(await app.invoke('app_version'), { ok: true, value: '1.0.1' });
  });
});

describe('cmd_convert', () => {
  test('merges two PDFs: ordered progress events, the final one before the answer', async () => {
    const dir = fs.mkdtempSync(path.join(work, 'merge-'));
    writePdf(path.join(dir, 'a.pdf'), 1);
    writePdf(path.join(dir, 'b.pdf'), 2);
    const out = path.join(dir, 'out');
    await app.record('convert-progress');
    // The events seen at the moment the answer arrives are recorded with the answer.
    const answer = await app.driver.executeAsyncScript(
      `const [req, done] = arguments;
       window.__KESTROVA_IPC__.invoke('cmd_convert', { req }).then(
         (value) => done({ ok: true, value, eventsSeen: window.__e2eEvents.length }),
         (error) => done({ ok: false, error, eventsSeen: window.__e2eEvents.length }));`,
      {
        feature: 'pdfmerge',
        input: [path.join(dir, 'a.pdf'), path.join(dir, 'b.pdf')],
        outputDir: out,
      },
    );
    const events = (await app.recorded()).map((e) => e.payload);

    assert.equal(answer.ok, true, `merge failed: ${answer.error}`);
    assert.deepEqual(answer.value, {
      outputs: [path.join(out, 'merged.pdf')],
      log: '合并完成：2 个文件 → 3 页',
    });
    assert.equal(answer.eventsSeen, events.length, 'an event arrived after the answer');
    assert.deepEqual(events[0], {
      taskId: 'pdfmerge',
      progress: 0,
      status: 'running',
      message: '开始转换：pdfmerge',
    });
    assert.deepEqual(events.at(-1), {
      taskId: 'pdfmerge',
      progress: 100,
      status: 'done',
      message: answer.value.log,
    });
    const percents = events.map((e) => e.progress);
    assert.deepEqual(percents, [...percents].sort((x, y) => x - y), 'progress went backwards');
    const pages = execFileSync('qpdf', ['--show-npages', answer.value.outputs[0]], {
      encoding: 'utf8',
    });
    assert.equal(pages.trim(), '3');
  });

  test('an unknown feature ends with the error event, then rejects with the same text', async () => {
    await app.record('convert-progress');
    const answer = await app.invoke('cmd_convert', {
      req: { feature: 'nosuch', input: [], outputDir: work },
    });
    const events = (await app.recorded()).map((e) => e.payload);
    assert.deepEqual(answer, { ok: false, error: '未知功能：nosuch', type: 'string' });
    assert.deepEqual(events, [
      { taskId: 'nosuch', progress: 0, status: 'running', message: '开始转换：nosuch' },
      { taskId: 'nosuch', progress: 0, status: 'error', message: '未知功能：nosuch' },
    ]);
  });

  test('a write that fails and a path with a NUL both end as error answers; the window lives on', async () => {
    const dir = fs.mkdtempSync(path.join(work, 'faults-'));
    writePdf(path.join(dir, 'a.pdf'), 1);
    const out = path.join(dir, 'out');
    fs.mkdirSync(out);
    // A full disk used to end the process from inside the PDF writer.
    fs.symlinkSync('/dev/full', path.join(out, 'merged.pdf'));
    const full = await app.invoke('cmd_convert', {
      req: { feature: 'pdfmerge', input: [path.join(dir, 'a.pdf'), path.join(dir, 'a.pdf')], outputDir: out },
    });
    assert.deepEqual(full, { ok: false, error: 'No space left on device', type: 'string' });
    assert.deepEqual(fs.readdirSync(out), ['merged.pdf']);
    // A NUL in the output folder used to make pdf2word look for a free name forever.
    const nul = await app.invoke('cmd_convert', {
      req: { feature: 'pdf2word', input: [path.join(dir, 'a.pdf')], outputDir: `${out}\u0000x` },
    });
    assert.deepEqual(nul, { ok: false, error: '路径中含有空字符（NUL）：outputDir', type: 'string' });
    assert.deepEqual(await app.invoke('app_version'), { ok: true, value: '1.0.1' });
  });

  test('a long conversion leaves the main loop free and reports progress as it goes', async () => {
    const dir = fs.mkdtempSync(path.join(work, 'long-'));
    writePdf(path.join(dir, 'a.pdf'), 10000);
    writePdf(path.join(dir, 'b.pdf'), 10000);
    await app.record('convert-progress');
    const timing = await app.driver.executeAsyncScript(
      `const [req, done] = arguments;
       const ipc = window.__KESTROVA_IPC__, start = performance.now(), at = {};
       ipc.listen('convert-progress', () => { at.firstEvent ??= performance.now() - start; });
       const converting = ipc.invoke('cmd_convert', { req }).then(
         () => { at.converted = performance.now() - start; },
         (error) => { at.error = error; });
       // Answered on the main thread, which a conversion must not hold.
       ipc.invoke('dialog_message', { message: 'x', kind: 'nonsense' }).catch(() => {
         at.mainThreadAnswer = performance.now() - start;
       });
       converting.then(() => done(at));`,
      {
        feature: 'pdfmerge',
        input: [path.join(dir, 'a.pdf'), path.join(dir, 'b.pdf')],
        outputDir: path.join(dir, 'out'),
      },
    );
    assert.equal(timing.error, undefined);
    assert.ok(timing.mainThreadAnswer < timing.converted, JSON.stringify(timing));
    assert.ok(timing.firstEvent < timing.converted - 100, JSON.stringify(timing));
  });
});

describe('permissions', () => {
  for (const name of ['fs_read_file', 'plugin:shell|execute', 'CMD_CONVERT', 'toString']) {
    test(`refuses ${JSON.stringify(name)}`, async () => {
      assert.deepEqual(await app.invoke(name, {}), {
        ok: false,
        error: `command not allowed: ${name}`,
        type: 'string',
      });
    });
  }

  test('rejects malformed arguments with a text', async () => {
    const answer = await app.invoke('dialog_open', { multiple: 'yes' });
    assert.equal(answer.ok, false);
    assert.match(answer.error, /multiple/);
  });
});

describe('cmd_open_item', () => {
  const launchesAfter = async (count) =>
    waitFor(() => openerLaunches().length > count && openerLaunches(), {
      what: 'the default handler to be started',
    });

  for (const [label, blank] of [
    ['spaces', '   '],
    ['an ideographic space and a tab', '\u3000\t'],
    ['nothing', ''],
  ]) {
    test(`fails with 路径为空 for a path of ${label} and opens nothing`, async () => {
      const before = openerLaunches().length;
      assert.deepEqual(await app.invoke('cmd_open_item', { path: blank }), {
        ok: false,
        error: '路径为空',
        type: 'string',
      });
      await new Promise((r) => setTimeout(r, 200));
      assert.equal(openerLaunches().length, before);
    });
  }

  test('hands each path over untouched, as one argument, with nothing else run', async () => {
    const dir = fs.mkdtempSync(path.join(work, 'open-'));
    const ampersand = path.join(dir, 'a & b; $(touch pwned) `x`.pdf');
    writePdf(ampersand, 1);
    const spaced = path.join(dir, 'trailing space ');
    fs.mkdirSync(spaced);
    for (const target of [ampersand, spaced, dir]) {
      const before = openerLaunches().length;
      assert.deepEqual(await app.invoke('cmd_open_item', { path: target }), {
        ok: true,
        value: null,
      });
      const launches = await launchesAfter(before);
      assert.deepEqual(launches.at(-1), [target]);
    }
    assert.equal(fs.existsSync('pwned'), false);
    assert.equal(fs.existsSync(path.join(dir, 'pwned')), false);
  });

  test('reports a failed hand-over as 无法打开 with the system text', async () => {
    const answer = await app.invoke('cmd_open_item', { path: path.join(work, 'missing.pdf') });
    assert.equal(answer.ok, false);
    assert.match(answer.error, /^无法打开：.+/);
  });
});

describe('open_url', () => {
  test('hands http, https, mailto and tel links to the system handler', async () => {
    for (const url of ['https://example.invalid/a?b=1&c=2', 'mailto:someone@example.invalid', 'tel:+861234']) {
      const before = openerLaunches().length;
      assert.deepEqual(await app.invoke('open_url', { url }), { ok: true, value: null });
      const launches = await waitFor(() => openerLaunches().length > before && openerLaunches(), {
        what: `the handler for ${url}`,
      });
      assert.deepEqual(launches.at(-1), [url]);
    }
  });

  for (const url of ['file:///etc/passwd', 'javascript:alert(1)', 'kestrova://app/index.html']) {
    test(`refuses ${url}`, async () => {
      assert.deepEqual(await app.invoke('open_url', { url }), {
        ok: false,
        error: `url not allowed: ${url}`,
        type: 'string',
      });
    });
  }
});

describe('listen', () => {
  test('delivers to every listener in order, and unlisten stops delivery', async () => {
    const seen = await app.driver.executeAsyncScript(`
      const done = arguments[0];
      const ipc = window.__KESTROVA_IPC__, seen = [];
      const deliver = window.__KESTROVA_IPC_DELIVER__;
      Promise.all([
        ipc.listen('kestrova://drag-drop', (e) => seen.push(['first', e.event, e.payload.paths])),
        ipc.listen('kestrova://drag-drop', (e) => seen.push(['second', e.event, e.payload.paths])),
      ]).then(([stopFirst, stopSecond]) => {
        deliver('kestrova://drag-drop', { paths: ['/a.pdf'], position: { x: 1, y: 2 } });
        stopFirst();
        deliver('kestrova://drag-drop', { paths: ['/b.pdf'], position: { x: 1, y: 2 } });
        stopSecond();
        deliver('kestrova://drag-drop', { paths: ['/c.pdf'], position: { x: 1, y: 2 } });
        done(seen);
      });`);
    assert.deepEqual(seen, [
      ['first', 'kestrova://drag-drop', ['/a.pdf']],
      ['second', 'kestrova://drag-drop', ['/a.pdf']],
      ['second', 'kestrova://drag-drop', ['/b.pdf']],
    ]);
  });
});
