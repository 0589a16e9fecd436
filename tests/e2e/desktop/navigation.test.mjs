// Only the application's own page holds the command channel: the view never leaves its
// origin, in the top frame or in a subframe, and links meant for a browser go to the system.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import http from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { App, openerLaunches, waitFor } from './harness.mjs';

let app;
let server;
let foreign; // an origin on this machine that would serve a page if asked
const requests = [];

before(async () => {
  server = http.createServer((req, res) => {
    requests.push(req.url);
    res.setHeader('content-type', 'text/html');
    res.end('<p>foreign page</p>');
  });
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  foreign = `http://127.0.0.1:${server.address().port}`;
  app = await App.launch();
});
after(async () => {
  await app?.quit();
  server?.close();
});

// Gives a refused navigation time to have happened if it were not refused.
const settle = () => sleep(700);

describe('navigation guard', () => {
  test('the top frame stays on the application page', async () => {
    const start = await app.location();
    for (const target of [`${foreign}/top`, 'data:text/html,<p>x</p>', 'file:///etc/hostname']) {
      await app.script('window.location.href = arguments[0]', target);
      await settle();
      assert.equal(await app.location(), start, `navigated to ${target}`);
    }
    assert.deepEqual(requests, []);
    assert.deepEqual(await app.invoke('app_version'), { ok: true, value: '1.0.1' });
  });

  test('no subframe loads another origin', async () => {
    const frames = await app.driver.executeAsyncScript(
      `const [origin, done] = arguments;
       const urls = [origin + '/frame', 'data:text/html,<script>parent.postMessage(1, "*")</script>'];
       const frames = urls.map((src) => {
         const frame = document.createElement('iframe');
         frame.src = src;
         document.body.appendChild(frame);
         return frame;
       });
       setTimeout(() => {
         done(frames.map((f) => { try { return f.contentWindow.location.href; } catch { return 'cross-origin'; } }));
         frames.forEach((f) => f.remove());
       }, 700);`,
      foreign,
    );
    assert.deepEqual(requests, []);
    assert.deepEqual(frames, ['about:blank', 'about:blank']);
  });

  test('a script cannot open a window', async () => {
    const before = openerLaunches().length;
    await app.script("window.open('https://example.invalid/popup')");
    await settle();
    assert.equal(openerLaunches().length, before);
  });
});

describe('links', () => {
  const addLink = (href, target) =>
    app.script(
      `const a = document.createElement('a');
       a.id = 'e2e-link'; a.href = arguments[0]; a.textContent = 'link';
       if (arguments[1]) a.target = arguments[1];
       Object.assign(a.style, { position: 'fixed', left: '400px', top: '300px', zIndex: 99999,
                               background: 'yellow', padding: '20px' });
       document.getElementById('e2e-link')?.remove();
       document.body.appendChild(a);
       return a;`,
      href,
      target,
    );

  test('a click on a link for a new window opens it with the system handler', async () => {
    const url = 'https://example.invalid/new-window?a=1&b=2';
    const start = await app.location();
    const before = openerLaunches().length;
    await (await addLink(url, '_blank')).click();
    const launches = await waitFor(() => openerLaunches().length > before && openerLaunches(), {
      what: 'the link to reach the system handler',
    });
    assert.deepEqual(launches.at(-1), [url]);
    assert.equal(await app.location(), start);
  });

  test('a Ctrl-click on a link opens it with the system handler', async () => {
    const url = 'mailto:someone@example.invalid';
    const before = openerLaunches().length;
    const link = await addLink(url);
    await app.driver.actions().keyDown(Key.CONTROL).click(link).keyUp(Key.CONTROL).perform();
    const launches = await waitFor(() => openerLaunches().length > before && openerLaunches(), {
      what: 'the link to reach the system handler',
    });
    assert.deepEqual(launches.at(-1), [url]);
  });

  test('a plain click on an outside link neither navigates nor opens anything', async () => {
    const start = await app.location();
    const before = openerLaunches().length;
    await (await addLink(`${foreign}/plain`)).click();
    await settle();
    assert.equal(await app.location(), start);
    assert.equal(openerLaunches().length, before);
    assert.deepEqual(requests, []);
    await app.script("document.getElementById('e2e-link').remove()");
  });
});
