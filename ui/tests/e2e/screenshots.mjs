// Screenshots of the main screens in light and dark (npm run shots; KESTROVA_SHOTS sets the folder).
import { mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { launchChromium } from './browser.mjs'
import { ensureBuilt } from './dist.mjs'
import { serveDist } from './server.mjs'

const outDir = process.env.KESTROVA_SHOTS || '/tmp/ui-shots'
mkdirSync(outDir, { recursive: true })

// Lets hover colours, the sidebar width and toasts finish before a picture is taken.
async function settle(page) {
  await page.waitForTimeout(350)
}

// The main area scrolls inside the window, so a whole view needs a taller window.
async function tall(page, name) {
  const size = page.viewportSize()
  const height = await page.getByTestId('main').evaluate((el) => el.scrollHeight + 40)
  await page.setViewportSize({ width: size.width, height: Math.max(size.height, height) })
  await settle(page)
  await page.screenshot({ path: join(outDir, name) })
  await page.setViewportSize(size)
}

const server = await serveDist(ensureBuilt())
const browser = await launchChromium()
try {
  for (const scheme of ['light', 'dark']) {
    const page = await browser.context.newPage()
    await page.emulateMedia({ colorScheme: scheme })
    await page.goto(server.url)
    await page.getByTestId('home-view').waitFor()
    await page.evaluate(() => document.fonts.ready)
    await settle(page)
    await page.screenshot({ path: join(outDir, `home-${scheme}.png`) })

    await page.getByTestId('home-card-to-pdf').click()
    await settle(page)
    await page.screenshot({ path: join(outDir, `category-${scheme}.png`) })

    await page.getByTestId('nav-pdf2word').click()
    await settle(page)
    await page.screenshot({ path: join(outDir, `panel-empty-${scheme}.png`) })
    await page.evaluate(() =>
      window.dispatchEvent(
        new CustomEvent('kestrova:drop', {
          detail: [
            '/home/user/文档/季度报告-2024.pdf',
            '/home/user/文档/合同扫描件.PDF',
            '/home/user/文档/notes.txt',
          ],
        }),
      ),
    )
    await page.getByTestId('run-button').click()
    await page.getByTestId('result-done').waitFor()
    await page.getByTestId('log-toggle').click()
    await page.getByTestId('file-row').first().hover()
    await settle(page)
    await page.screenshot({ path: join(outDir, `panel-done-${scheme}.png`) })
    await tall(page, `panel-done-full-${scheme}.png`)

    await page.getByTestId('nav-pdfsplit').click()
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('kestrova:drop', { detail: ['C:\\docs\\book.pdf'] })),
    )
    await page.locator('#opt-mode').selectOption('range')
    await settle(page)
    await page.screenshot({ path: join(outDir, `panel-split-${scheme}.png`) })

    await page.getByTestId('nav-caj2pdf').click()
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('kestrova:drop', { detail: ['/data/paper.caj'] })),
    )
    await page.getByTestId('run-button').click()
    await page.getByTestId('result-error').waitFor()
    await settle(page)
    await page.screenshot({ path: join(outDir, `panel-error-${scheme}.png`) })

    await page.getByTestId('toast').waitFor({ state: 'detached', timeout: 5000 })
    await page.getByTestId('about-button').click()
    await page.getByTestId('about-view').waitFor()
    await page.waitForFunction(() => [...document.images].every((i) => i.complete))
    await settle(page)
    await page.screenshot({ path: join(outDir, `about-${scheme}.png`) })
    await tall(page, `about-full-${scheme}.png`)

    await page.getByTestId('nav-home').click()
    await page.getByTestId('sidebar').hover()
    await page.getByTestId('sidebar-toggle').click()
    await page.getByTestId('nav-pdf-export').hover()
    await page.getByTestId('nav-flyout').waitFor()
    await settle(page)
    await page.screenshot({ path: join(outDir, `collapsed-flyout-${scheme}.png`) })

    await page.getByTestId('sidebar-toggle').click()
    await page.getByTestId('nav-search').fill('转为')
    await settle(page)
    await page.screenshot({ path: join(outDir, `search-${scheme}.png`) })
    await page.close()
  }
  console.log(`screenshots in ${outDir}`)
} finally {
  await browser.close()
  await server.close()
}
