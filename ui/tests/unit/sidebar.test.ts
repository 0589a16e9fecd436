import { afterEach, describe, expect, it, vi } from 'vitest'
import AppSidebar from '../../src/views/AppSidebar.vue'
import AppToolbar from '../../src/views/AppToolbar.vue'
import { useAppStore } from '../../src/stores/app'
import { APP_VERSION } from '../../src/config'
import { flush, installFakeIpc, mountWith } from './mountApp'

afterEach(() => {
  delete window.__KESTROVA_IPC__
  document.body.innerHTML = ''
})

describe('sidebar clicks', () => {
  it('toggles a category without changing the view, and opens features and home', async () => {
    const w = mountWith(AppSidebar)
    const app = useAppStore()
    app.setKey('pdf2word')
    await w.get('[data-testid="nav-to-pdf"]').trigger('click')
    expect(app.expanded['to-pdf']).toBe(false)
    expect(app.activeKey).toBe('pdf2word')
    expect(w.find('[data-testid="nav-caj2pdf"]').exists()).toBe(false)
    await w.get('[data-testid="nav-pdfmerge"]').trigger('click')
    expect(app.activeKey).toBe('pdfmerge')
    expect(w.get('[data-testid="nav-pdfmerge"]').classes()).toContain('nav-item-active')
    await w.get('[data-testid="nav-home"]').trigger('click')
    expect(app.activeKey).toBe('home')
  })

  it('while searching, ignores home and categories, opens features and shows categories open', async () => {
    const w = mountWith(AppSidebar)
    const app = useAppStore()
    app.toggleExpand('pdf-export')
    await w.get('[data-testid="nav-search"]').setValue('  pdf ')
    expect(w.find('[data-testid="nav-home"]').exists()).toBe(false)
    expect(w.find('[data-testid="nav-pdf2ocr"]').exists()).toBe(true)
    await w.get('[data-testid="nav-pdf-export"]').trigger('click')
    expect(app.expanded['pdf-export']).toBe(false)
    expect(app.activeKey).toBe('home')
    await w.get('[data-testid="nav-pdf2ocr"]').trigger('click')
    expect(app.activeKey).toBe('pdf2ocr')
  })

  it('shows the empty text and clears the query with its button', async () => {
    const w = mountWith(AppSidebar)
    await w.get('[data-testid="nav-search"]').setValue('nothing-like-this')
    expect(w.get('[data-testid="nav-empty"]').text()).toBe('没有匹配的功能')
    await w.get('[data-testid="nav-search-clear"]').trigger('click')
    expect(w.find('[data-testid="nav-empty"]').exists()).toBe(false)
    expect(w.find('[data-testid="nav-search-clear"]').exists()).toBe(false)
  })

  it('keeps the query when collapsed and lets the pointer reach the flyout', async () => {
    vi.useFakeTimers()
    try {
      const w = mountWith(AppSidebar)
      const app = useAppStore()
      await w.get('[data-testid="nav-search"]').setValue('word')
      await w.get('[data-testid="sidebar-toggle"]').trigger('click')
      expect(app.sidebarCollapsed).toBe(true)
      expect(w.find('[data-testid="nav-home"]').exists()).toBe(false)
      expect(w.get('[data-testid="sidebar-version"]').text()).toBe(`v${APP_VERSION}`)

      await w.get('[data-testid="nav-pdf-export"]').trigger('mouseenter')
      expect(w.get('[data-testid="nav-flyout"]').text()).toContain('PDF 转换')
      await w.get('[data-testid="nav-pdf-export"]').trigger('mouseleave')
      await vi.advanceTimersByTimeAsync(60)
      await w.get('[data-testid="nav-flyout"]').trigger('mouseenter')
      await vi.advanceTimersByTimeAsync(1000)
      await w.get('[data-testid="flyout-pdf2word"]').trigger('click')
      expect(app.activeKey).toBe('pdf2word')
      expect(w.get('[data-testid="flyout-pdf2word"]').classes()).toContain('nav-item-active')

      await w.get('[data-testid="nav-flyout"]').trigger('mouseleave')
      await vi.advanceTimersByTimeAsync(1000)
      expect(w.find('[data-testid="nav-flyout"]').exists()).toBe(false)
    } finally {
      vi.useRealTimers()
    }
  })

  it('opens the flyout from the keyboard, walks it with arrows and closes it with Escape', async () => {
    const w = mountWith(AppSidebar)
    const app = useAppStore()
    app.setKey('cad2pdf')
    await w.get('[data-testid="sidebar-toggle"]').trigger('click')
    const toPdf = w.get('[data-testid="nav-to-pdf"]')
    expect(toPdf.classes()).toContain('nav-item-holds')
    expect(w.get('[data-testid="nav-pdf-export"]').classes()).not.toContain('nav-item-holds')
    expect(w.findAll('[data-testid="sidebar"] [title]')).toHaveLength(0)

    await toPdf.trigger('keydown', { key: 'ArrowRight' })
    await flush()
    expect(toPdf.attributes('aria-expanded')).toBe('true')
    expect(document.activeElement).toBe(w.get('[data-testid="flyout-cad2pdf"]').element)
    await w.get('[data-testid="nav-flyout"]').trigger('keydown', { key: 'ArrowDown' })
    expect(document.activeElement).toBe(w.get('[data-testid="flyout-caj2pdf"]').element)
    await w.get('[data-testid="nav-flyout"]').trigger('keydown', { key: 'Escape' })
    expect(w.find('[data-testid="nav-flyout"]').exists()).toBe(false)
    expect(document.activeElement).toBe(toPdf.element)

    // Enter and Space click the icon, which opens the flyout with its first entry focused.
    await toPdf.trigger('click', { detail: 0 })
    await flush()
    expect(document.activeElement).toBe(w.get('[data-testid="flyout-cad2pdf"]').element)
    await w.get('[data-testid="flyout-caj2pdf"]').trigger('click')
    expect(app.activeKey).toBe('caj2pdf')
  })

  it('labels the search box and gives it the focus back when cleared', async () => {
    const w = mountWith(AppSidebar)
    const box = w.get('[data-testid="nav-search"]')
    expect(box.attributes('aria-label')).toBe('搜索功能')
    await box.setValue('word')
    await w.get('[data-testid="nav-search-clear"]').trigger('click')
    expect((box.element as HTMLInputElement).value).toBe('')
    expect(document.activeElement).toBe(box.element)
  })

  it('does not open a flyout while wide', async () => {
    const w = mountWith(AppSidebar)
    await w.get('[data-testid="nav-pdf-export"]').trigger('mouseenter')
    expect(w.find('[data-testid="nav-flyout"]').exists()).toBe(false)
  })
})

describe('version and window buttons', () => {
  it('in preview mode shows the built-in version and no window buttons', async () => {
    const sidebar = mountWith(AppSidebar)
    const bar = mountWith(AppToolbar)
    await flush()
    expect(sidebar.get('[data-testid="sidebar-version"]').text()).toBe(`版本 v${APP_VERSION}`)
    expect(bar.find('[aria-label="最小化"]').exists()).toBe(false)
    expect(bar.find('[aria-label="关于我们"]').exists()).toBe(true)
  })

  it('in the desktop shell shows the reported version and drives the window', async () => {
    const shell = installFakeIpc({ app_version: '2.0' })
    const sidebar = mountWith(AppSidebar)
    const bar = mountWith(AppToolbar)
    await flush()
    expect(sidebar.get('[data-testid="sidebar-version"]').text()).toBe('版本 v2.0')
    for (const [label, cmd] of [
      ['最小化', 'window_minimize'],
      ['最大化', 'window_toggle_maximize'],
      ['关闭', 'window_close'],
    ]) {
      await bar.get(`[aria-label="${label}"]`).trigger('click')
      expect(shell.invoke).toHaveBeenLastCalledWith(cmd, {})
    }
    shell.invoke.mockClear()
    await bar.get('[aria-label="最小化"]').trigger('mousedown', { button: 0 })
    expect(shell.invoke).not.toHaveBeenCalled()
    await bar.get('[data-testid="toolbar"]').trigger('mousedown', { button: 2 })
    expect(shell.invoke).not.toHaveBeenCalled()
    await bar.get('[data-testid="toolbar"] span').trigger('mousedown', { button: 0 })
    expect(shell.invoke).toHaveBeenCalledWith('window_start_dragging', {})
  })

  it('keeps the built-in version when the version query fails and ignores failing window commands', async () => {
    installFakeIpc({ app_version: new Error('no'), window_close: new Error('denied') })
    const sidebar = mountWith(AppSidebar)
    const bar = mountWith(AppToolbar)
    await bar.get('[aria-label="关闭"]').trigger('click')
    await flush()
    expect(sidebar.get('[data-testid="sidebar-version"]').text()).toBe(`版本 v${APP_VERSION}`)
  })
})
