// Starts Debian's chromium through playwright-core with a throw-away profile.
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { chromium } from 'playwright-core'

export const CHROMIUM = process.env.KESTROVA_CHROMIUM || '/usr/bin/chromium'

const ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
]

// Returns a persistent context on a fresh --user-data-dir and a close() that removes the profile.
export async function launchChromium(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'kestrova-chromium-'))
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    viewport: { width: 1180, height: 760 },
    deviceScaleFactor: 1,
    locale: 'zh-CN',
    ...options,
  })
  return {
    context,
    async close() {
      await context.close().catch(() => {})
      rmSync(profile, { recursive: true, force: true })
    },
  }
}
