// Drives the built interface in Debian's chromium, in preview mode (no desktop shell present).
import { after, before, describe, it } from 'node:test'
import assert from 'node:assert/strict'
import { launchChromium } from './browser.mjs'
import { ensureBuilt } from './dist.mjs'
import { serveDist } from './server.mjs'
import { fakeShellScript } from './fakeShell.mjs'
import { productVersion } from '../../scripts/product-version.mjs'
import { readFileSync } from 'node:fs'

// The feature list the window is built from.
const manifest = JSON.parse(
  readFileSync(new URL('../../../features/features.json', import.meta.url), 'utf8'),
)

let server
let browser
let page
const foreignRequests = []

async function freshPage(colorScheme = 'light', { desktop = false } = {}) {
  if (page) await page.close()
  page = await browser.context.newPage()
  if (desktop) await page.addInitScript({ content: fakeShellScript() })
  page.on('request', (req) => {
    if (!req.url().startsWith(server.url) && !req.url().startsWith('data:'))
      foreignRequests.push(req.url())
  })
  await page.emulateMedia({ colorScheme })
  await page.goto(server.url)
  await page.getByTestId('home-view').waitFor()
  return page
}

const byTest = (id) => page.getByTestId(id)

before(async () => {
  server = await serveDist(ensureBuilt())
  browser = await launchChromium()
})

after(async () => {
  await browser?.close()
  await server?.close()
})

describe('preview mode in chromium', () => {
  it('starts on the home view with the preview hint, no window buttons and the product version', async () => {
    await freshPage()
    assert.equal(await page.title(), 'Kestrova 墨衡')
    assert.equal(await page.locator('html').getAttribute('lang'), 'zh-CN')
    assert.equal(await byTest('sidebar-version').textContent(), `版本 v${productVersion()}`)
    assert.equal(await page.getByLabel('最小化').count(), 0)
    assert.match(
      await byTest('preview-hint').textContent(),
      /^当前为浏览器预览模式，真实转换请在.*桌面端运行。$/,
    )
    const counts = await page.locator('[data-testid^="home-group-"] h2 + span').allTextContents()
    assert.deepEqual(
      counts,
      manifest.categories.map(
        (c) => `${manifest.features.filter((f) => f.category === c).length} 项`,
      ),
    )
    assert.ok(await page.evaluate(() => document.fonts.check('16px "Geist Variable"')))
  })

  it('navigates from home cards to categories, features and the about view', async () => {
    await freshPage()
    await byTest('home-card-to-pdf').click()
    assert.equal(
      await page.locator('[data-testid="category-view-to-pdf"] h1').textContent(),
      '转为 PDF',
    )
    assert.equal(
      await page.locator('[data-testid="category-view-to-pdf"] p').textContent(),
      'CAD、CAJ、图片与 Office 文档一键生成 PDF',
    )
    await byTest('tile-cad2pdf').click()
    assert.equal(await byTest('panel-title').textContent(), 'CAD 转 PDF')
    assert.match(await byTest('nav-cad2pdf').getAttribute('class'), /nav-item-active/)
    assert.equal(
      await byTest('drop-zone').locator('p').nth(1).textContent(),
      '支持格式：.dxf / .dwg',
    )

    await page.getByLabel('关于我们').click()
    await byTest('about-view').waitFor()
    assert.equal(await byTest('about-version').textContent(), `版本 ${productVersion()}`)
    assert.equal(await page.locator('img[alt="Kestrova"]').getAttribute('draggable'), 'false')
    // Our own logo in the title bar and the about view; no placeholder images or handles.
    const images = await page.evaluate(() =>
      [...document.images].map((i) => [new URL(i.src).pathname, i.naturalWidth > 0]),
    )
    assert.deepEqual(images, [
      ['/kestrova.svg', true],
      ['/kestrova.svg', true],
    ])
    assert.doesNotMatch(await byTest('about-view').textContent(), /your-handle|加微信|赞赏/)

    await byTest('nav-pdf-export').click() // toggles only
    assert.equal(await byTest('about-view').count(), 1)
    assert.equal(await byTest('nav-pdf2word').count(), 0)
    await byTest('nav-home').click()
    await byTest('home-view').waitFor()
  })

  it('filters the sidebar by search', async () => {
    await freshPage()
    const visible = () =>
      page
        .locator('[data-testid="nav-tree"] [data-testid^="nav-"]')
        .evaluateAll((els) => els.map((e) => e.dataset.testid))
    await byTest('nav-search').fill('  Word ')
    assert.deepEqual(await visible(), ['nav-pdf-export', 'nav-pdf2word'])
    await byTest('nav-search').fill('转为')
    assert.deepEqual(await visible(), [
      'nav-pdf-export',
      'nav-pdf2scan',
      'nav-pdf2ocr',
      'nav-to-pdf',
    ])
    await byTest('nav-search').fill('nav')
    assert.deepEqual(await visible(), [
      'nav-home',
      'nav-pdf-export',
      'nav-to-pdf',
      'nav-split-merge',
    ])
    await byTest('nav-search').fill('qqq')
    assert.equal(await byTest('nav-empty').textContent(), '没有匹配的功能')
    await page.getByLabel('clear search').click()
    // Home, each category and each feature.
    assert.equal(
      (await visible()).length,
      1 + manifest.categories.length + manifest.features.length,
    )
  })

  it('lets the pointer travel from a collapsed category icon to its flyout', async () => {
    await freshPage()
    await byTest('sidebar').hover()
    await page.getByLabel('toggle sidebar').click()
    await page.waitForFunction(
      () => document.querySelector('[data-testid="sidebar"]').getBoundingClientRect().width === 56,
    )
    const icon = await byTest('nav-to-pdf').boundingBox()
    await page.mouse.move(icon.x + icon.width / 2, icon.y + icon.height / 2)
    const fly = await byTest('nav-flyout').boundingBox()
    assert.ok(fly.x >= icon.x + icon.width, 'flyout sits beside the sidebar')
    assert.ok(Math.abs(fly.y - icon.y) < 1, 'flyout is level with the icon')
    await page.mouse.move(fly.x + 40, fly.y + 50, { steps: 8 })
    await byTest('flyout-caj2pdf').click()
    assert.equal(await byTest('panel-title').textContent(), 'CAJ 转 PDF')
    await page.mouse.move(600, 600, { steps: 4 })
    await byTest('nav-flyout').waitFor({ state: 'detached' })
  })

  it('runs PDF to Word in the simulator: 20 to 100 % in 280 ms steps, inputs as outputs', async () => {
    await freshPage()
    await byTest('nav-pdf2word').click()
    const chooser = page.waitForEvent('filechooser')
    await byTest('drop-zone').click()
    const fc = await chooser
    assert.equal(fc.isMultiple(), true)
    await fc.setFiles([
      { name: 'report.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') },
      { name: 'plan.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') },
    ])
    assert.deepEqual(await byTest('file-name').allTextContents(), ['report.pdf', 'plan.pdf'])
    // a bare browser name has no folder, so the name itself becomes the folder
    assert.equal((await byTest('output-dir').textContent()).trim(), 'report.pdf')
    await byTest('choose-dir').click()
    assert.equal((await byTest('output-dir').textContent()).trim(), '（预览模式）输出目录')

    await page.evaluate(() => {
      window.__seen = []
      const t0 = performance.now()
      new MutationObserver(() => {
        const el = document.querySelector('[data-testid="progress-percent"]')
        const text = el?.textContent
        if (text && window.__seen.at(-1)?.[1] !== text)
          window.__seen.push([performance.now() - t0, text])
      }).observe(document.body, { subtree: true, childList: true, characterData: true })
    })
    await byTest('run-button').click()
    assert.equal((await byTest('run-button').textContent()).trim(), '转换中…')
    assert.equal(await byTest('run-button').isDisabled(), true)
    await byTest('result-done').waitFor()
    const seen = await page.evaluate(() => window.__seen)
    assert.deepEqual(
      seen.map(([, t]) => t),
      ['0%', '20%', '40%', '60%', '80%', '100%'],
    )
    // 280 ms apart; a busy machine may delay one tick, which the interval makes up on the next
    const times = seen.slice(1).map(([ms]) => ms)
    const span = times.at(-1) - times[0]
    assert.ok(span > 4 * 280 * 0.8 && span < 4 * 280 * 1.8, `20 % to 100 % took ${span} ms`)
    for (let i = 1; i < times.length; i++)
      assert.ok(times[i] - times[i - 1] > 100, `step ${i} too short`)
    const outputs = await byTest('result-output').evaluateAll((els) => els.map((e) => e.title))
    assert.deepEqual(outputs, ['report.pdf', 'plan.pdf'])
    assert.deepEqual(
      await byTest('file-status')
        .allTextContents()
        .then((a) => a.map((t) => t.trim())),
      ['完成', '完成'],
    )
    assert.match(await byTest('result-title').textContent(), /^（预览模式）本地转换逻辑仅在/)
    // The status mark is a drawing, not an emoji that needs a font.
    assert.equal(await byTest('result-done').locator('svg.lucide-circle-check').count(), 1)
    assert.equal(
      await byTest('progress-message')
        .textContent()
        .then((s) => s.trim()),
      '（预览模式）本地转换逻辑仅在 WebKitGTK 桌面端执行，当前为 UI 调试模拟。',
    )
    assert.equal((await byTest('run-button').textContent()).trim(), '开始转换')

    await byTest('open-output-dir').click()
    assert.equal(
      await byTest('toast')
        .textContent()
        .then((s) => s.trim()),
      '预览模式无法打开文件夹，请用桌面端体验',
    )
    await byTest('open-output-file').first().click()
    assert.equal(
      await byTest('toast')
        .textContent()
        .then((s) => s.trim()),
      '预览模式无法打开文件，请用桌面端体验',
    )
  })

  it('fails the CAJ feature after 200 ms with the simulator text', async () => {
    await freshPage()
    // No output folder picked before: the outputs go beside the first input.
    await page.evaluate(() => localStorage.clear())
    await page.reload()
    await byTest('home-view').waitFor()
    await byTest('nav-caj2pdf').click()
    await page.evaluate(() =>
      window.dispatchEvent(new CustomEvent('kestrova:drop', { detail: ['/papers/a.caj'] })),
    )
    assert.equal((await byTest('output-dir').textContent()).trim(), '/papers')
    const started = await page.evaluate(() => {
      window.__t0 = performance.now()
      new MutationObserver((_, obs) => {
        if (document.querySelector('[data-testid="result-error"]')) {
          window.__t1 = performance.now()
          obs.disconnect()
        }
      }).observe(document.body, { subtree: true, childList: true })
      return true
    })
    assert.ok(started)
    await byTest('run-button').click()
    await byTest('result-error').waitFor()
    const elapsed = await page.evaluate(() => window.__t1 - window.__t0)
    assert.ok(elapsed >= 195 && elapsed < 800, `failed after ${elapsed} ms`)
    const msg = await byTest('result-error-msg').textContent()
    assert.ok(msg.startsWith('（预览模式）功能「caj2pdf」在桌面端尚未实现'), msg)
    assert.equal((await byTest('result-title').textContent()).trim(), '转换失败')
    assert.equal(await byTest('result-error').locator('svg.lucide-circle-x').count(), 1)
    assert.equal(await byTest('progress-box').count(), 0)
    assert.equal(
      await byTest('toast')
        .textContent()
        .then((s) => s.trim()),
      '转换失败：' + msg,
    )
    assert.equal(await byTest('toast').getAttribute('data-kind'), 'error')
  })

  it('follows the system colour scheme and a stored choice', async () => {
    await freshPage('dark')
    const bg = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor)
    assert.equal(
      await page.evaluate(() => document.documentElement.classList.contains('dark')),
      true,
    )
    assert.equal(await bg(), 'rgb(10, 10, 10)')
    await page.emulateMedia({ colorScheme: 'light' })
    await page.waitForFunction(() => !document.documentElement.classList.contains('dark'))
    assert.equal(await bg(), 'rgb(255, 255, 255)')
    await page.emulateMedia({ colorScheme: 'dark' })
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'))
    assert.equal(
      await page.evaluate(() => document.documentElement.classList.contains('disable-transitions')),
      false,
    )

    await page.evaluate(() => localStorage.setItem('korvi-theme', 'light'))
    await page.reload()
    await byTest('home-view').waitFor()
    assert.equal(await bg(), 'rgb(255, 255, 255)')
    await page.evaluate(() => localStorage.setItem('korvi-theme', 'blue'))
    await page.reload()
    await byTest('home-view').waitFor()
    assert.equal(await bg(), 'rgb(10, 10, 10)')
    await page.evaluate(() => localStorage.removeItem('korvi-theme'))
  })

  it('keeps options across reloads', async () => {
    await freshPage()
    await byTest('nav-pdfsplit').click()
    await page.locator('#opt-mode').click()
    await page.getByRole('option', { name: '指定页码范围' }).click()
    await page.locator('#opt-pages').fill('2-4')
    await page.reload()
    await byTest('nav-pdfsplit').click()
    assert.equal(await page.locator('#opt-mode').getAttribute('data-value'), 'range')
    assert.equal(await page.locator('#opt-pages').inputValue(), '2-4')
    await page.evaluate(() => localStorage.clear())
  })

  it('cuts nothing off at the smallest window size', async () => {
    await freshPage()
    await page.setViewportSize({ width: 960, height: 600 })
    // Elements whose text is wider than their box (cut with an ellipsis or overflowing).
    const cut = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('main *')]
          .filter(
            (e) =>
              e.getClientRects().length > 0 &&
              !e.closest('.sr-only') &&
              e.scrollWidth > e.clientWidth + 1,
          )
          .filter((e) => getComputedStyle(e).overflowX !== 'auto')
          .map((e) => e.dataset.testid || e.textContent.trim().slice(0, 30)),
      )
    assert.deepEqual(await cut(), [])
    await byTest('nav-pdfsplit').click()
    await page.evaluate(() =>
      window.dispatchEvent(
        new CustomEvent('kestrova:drop', { detail: ['/docs/a.pdf', '/docs/b.pdf'] }),
      ),
    )
    assert.deepEqual(await cut(), [])
    await byTest('run-button').scrollIntoViewIfNeeded()
    const bar = await byTest('run-bar').boundingBox()
    assert.ok(bar.y + bar.height <= 600, `run bar ends at ${bar.y + bar.height}`)
    await page.setViewportSize({ width: 1180, height: 760 })
  })

  it('loaded nothing from outside the bundle', () => {
    assert.deepEqual(foreignRequests, [])
  })
})

describe('desktop code path in chromium, with a stand-in shell', () => {
  const calls = () => page.evaluate(() => window.__calls)
  const drop = (paths) =>
    page.evaluate(
      (p) => window.__emit('kestrova://drag-drop', { paths: p, position: { x: 10, y: 10 } }),
      paths,
    )

  it('shows the window buttons and the shell version, and drives the window', async () => {
    await freshPage('light', { desktop: true })
    assert.equal(await byTest('sidebar-version').textContent(), '版本 v9.0')
    assert.equal(await byTest('preview-hint').count(), 0)
    await page.getByLabel('最大化').click()
    await page.getByLabel('最小化').click()
    await page.getByLabel('关闭').click()
    await page
      .locator('[data-testid="toolbar"] span')
      .first()
      .dispatchEvent('mousedown', { button: 0 })
    const names = (await calls()).map(([cmd]) => cmd)
    for (const cmd of [
      'app_version',
      'window_toggle_maximize',
      'window_minimize',
      'window_close',
      'window_start_dragging',
    ])
      assert.ok(names.includes(cmd), cmd)
  })

  it('relays drops, runs a conversion and opens what it wrote', async () => {
    await freshPage('light', { desktop: true })
    await byTest('nav-pdf2word').click()
    assert.equal(await byTest('preview-warn').count(), 0)
    await drop(['/home/u/in/report.PDF', '/home/u/in/readme.txt'])
    assert.deepEqual(await byTest('file-name').allTextContents(), ['report.PDF'])
    assert.equal((await byTest('output-dir').textContent()).trim(), '/home/u/in')
    await drop(['/home/u/in/other.pdf', '/home/u/in/report.PDF'])
    assert.deepEqual(await byTest('file-name').allTextContents(), ['report.PDF', 'other.pdf'])
    await byTest('output-name').fill('  final ')
    await byTest('run-button').click()
    await byTest('result-done').waitFor()
    assert.equal(await byTest('result-output').getAttribute('title'), '/home/u/in/final.docx')
    assert.equal(await byTest('progress-percent').textContent(), '100%')
    const convert = (await calls()).find(([cmd]) => cmd === 'cmd_convert')[1]
    assert.deepEqual(convert, {
      req: {
        feature: 'pdf2word',
        input: ['/home/u/in/report.PDF', '/home/u/in/other.pdf'],
        outputDir: '/home/u/in',
        options: { layout: 'faithful' },
        outputName: 'final',
      },
    })
    await byTest('open-output-dir').click()
    await byTest('open-output-file').click()
    const opened = (await calls()).filter(([cmd]) => cmd === 'cmd_open_item').map(([, a]) => a.path)
    assert.deepEqual(opened, ['/home/u/in', '/home/u/in/final.docx'])
  })

  it('asks the shell dialogs with the feature filter and shows a failed run', async () => {
    await freshPage('light', { desktop: true })
    await byTest('nav-pdfsplit').click()
    await byTest('drop-zone').click()
    await byTest('choose-dir').click()
    const dialogs = (await calls()).filter(([cmd]) => cmd === 'dialog_open').map(([, a]) => a)
    assert.deepEqual(dialogs, [
      { multiple: false, directory: false, filters: [{ name: 'PDF 拆分', extensions: ['pdf'] }] },
      { multiple: false, directory: true, currentFolder: '/picked/in' },
    ])
    assert.equal((await byTest('output-dir').textContent()).trim(), '/picked/out')
    await byTest('row-delete').click({ force: true })
    await drop(['/d/bad.pdf'])
    await byTest('run-button').click()
    await byTest('result-error').waitFor()
    // The window's words, with the back end's own text under 详情.
    assert.equal((await byTest('result-error-msg').textContent()).trim(), '文件已损坏，无法读取')
    assert.equal(await byTest('result-detail').textContent(), 'not a PDF file')
    assert.equal(await byTest('progress-box').count(), 0)
    const convert = (await calls()).find(([cmd]) => cmd === 'cmd_convert')[1]
    assert.deepEqual(convert.req.options, { mode: 'every', every_n: 1, pages: '' })
    assert.equal('outputName' in convert.req, false)
  })
})
