// Automated accessibility check (axe-core) of every screen, in the light and the dark theme,
// in Debian's chromium.
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { launchChromium } from './browser.mjs'
import { ensureBuilt } from './dist.mjs'
import { serveDist } from './server.mjs'

const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8')

let server
let browser

before(async () => {
  server = await serveDist(ensureBuilt())
  browser = await launchChromium()
})

after(async () => {
  await browser?.close()
  await server?.close()
})

async function openPage(colorScheme) {
  const page = await browser.context.newPage()
  await page.emulateMedia({ colorScheme, reducedMotion: 'reduce' })
  await page.goto(server.url)
  await page.getByTestId('home-view').waitFor()
  await page.addScriptTag({ content: axeSource })
  return page
}

// The rules of WCAG 2.1 A and AA and axe's best practices; violations come back as short lines.
async function violations(page) {
  // Let transitions finish so colours are measured as shown.
  await page.waitForTimeout(350)
  const result = await page.evaluate(() =>
    window.axe.run(document, { runOnly: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'] }),
  )
  return result.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')} — ${n.failureSummary.split('\n')[1] ?? ''}`))
}

const dropOn = (page, paths) =>
  page.evaluate((p) => window.dispatchEvent(new CustomEvent('kestrova:drop', { detail: p })), paths)

// Each screen: how to reach it from a fresh page.
const screens = {
  home: async () => {},
  category: async (page) => page.getByTestId('home-card-split-merge').click(),
  about: async (page) => page.getByLabel('关于我们').click(),
  'empty panel': async (page) => page.getByTestId('nav-pdfsplit').click(),
  'panel with files, options open': async (page) => {
    await page.getByTestId('nav-pdfsplit').click()
    await dropOn(page, ['/docs/a.pdf', '/docs/b.pdf'])
    await page.getByTestId('select-all').click()
    await page.locator('#opt-mode').click()
  },
  'after a batch run': async (page) => {
    await page.getByTestId('nav-pdf2word').click()
    await dropOn(page, ['/docs/report.pdf', '/docs/plan.pdf'])
    await page.getByTestId('run-button').click()
    await page.getByTestId('result-done').waitFor()
    await page.getByTestId('log-toggle').click()
  },
  'failed run with its toast': async (page) => {
    await page.getByTestId('nav-caj2pdf').click()
    await dropOn(page, ['/papers/a.caj'])
    await page.getByTestId('run-button').click()
    await page.getByTestId('result-error').waitFor()
    await page.getByTestId('toast').waitFor()
  },
  'settings dialog': async (page) => {
    await page.getByTestId('settings-button').click()
    await page.getByTestId('settings-dialog').waitFor()
  },
  'collapsed sidebar with its flyout': async (page) => {
    await page.getByTestId('sidebar').hover()
    await page.getByLabel('toggle sidebar').click()
    await page.getByTestId('nav-to-pdf').focus()
    await page.keyboard.press('ArrowRight')
    await page.getByTestId('nav-flyout').waitFor()
  },
}

for (const scheme of ['light', 'dark']) {
  describe(`axe in the ${scheme} theme`, () => {
    for (const [name, reach] of Object.entries(screens)) {
      it(`finds nothing on: ${name}`, async () => {
        const page = await openPage(scheme)
        try {
          await reach(page)
          assert.deepEqual(await violations(page), [])
        } finally {
          await page.close()
        }
      })
    }
  })
}
