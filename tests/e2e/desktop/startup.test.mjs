// Start-up failures end the process with the toolkit's own description on stderr.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { test } from 'node:test';
import { kestrovaBin } from './harness.mjs';

const cases = [
  ['no display', { DISPLAY: '' }, [], /^error while running Kestrova: Cannot open display/],
  ['an unknown option', {}, ['--no-such-option'], /^error while running Kestrova: Unknown option --no-such-option/],
  [
    'a development server elsewhere',
    { KESTROVA_DEV_URL: 'http://example.com:1420' },
    [],
    /^error while running Kestrova: KESTROVA_DEV_URL must be an http address on this machine/,
  ],
];

for (const [label, env, args, message] of cases) {
  test(`fails to start with ${label}`, () => {
    const run = spawnSync(kestrovaBin, args, {
      env: { ...process.env, ...env },
      encoding: 'utf8',
      timeout: 20000,
    });
    assert.equal(run.status, 1, run.stderr);
    assert.match(run.stderr.trim(), message);
  });
}
