import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import ResultBox from '../../src/components/ResultBox.vue'
import ToastHost from '../../src/components/ToastHost.vue'
import LogView from '../../src/components/LogView.vue'
import ProgressBox from '../../src/components/ProgressBox.vue'
import AppToolbar from '../../src/views/AppToolbar.vue'
import { toast } from '../../src/composables/toast'
import { useSettingsStore } from '../../src/stores/settings'
import { useTaskStore } from '../../src/stores/task'
import { themeMode } from '../../src/theme/theme'
import { flush, installFakeIpc, mountWith } from './mountApp'

afterEach(() => {
  delete window.__KESTROVA_IPC__
  document.body.innerHTML = ''
  localStorage.clear()
})

describe('result box', () => {
  const base = { hint: '', detail: '', failures: [], counts: null }

  it('lists every output with its own open button, the file name kept whole', async () => {
    const outputs = ['/very/long/output/folder/name/report_1.docx', '/o/report_2.docx']
    const w = mountWith(ResultBox, {
      result: { ...base, status: 'done', outputs, msg: 'line one\nline two' },
    })
    const rows = w.findAll('[data-testid="result-output"]')
    expect(rows.map((r) => r.find('.sr-only').text())).toEqual(outputs)
    expect(rows[0].attributes('title')).toBe(outputs[0])
    expect(rows[0].findAll('[aria-hidden="true"]').map((s) => s.text())).toEqual([
      '/very/long/output/folder/name/',
      'report_1.docx',
    ])
    const buttons = w.findAll('[data-testid="open-output-file"]')
    expect(buttons.map((b) => b.attributes('aria-label'))).toEqual(outputs.map((o) => `打开：${o}`))
    await buttons[1].trigger('click')
    expect(w.emitted('open')).toEqual([[outputs[1]]])
    expect(w.get('[data-testid="result-title"]').element.textContent).toContain(
      'line one\nline two',
    )
  })

  it("shows a failure once, in the window's words, with the back end's text under 详情", () => {
    const w = mountWith(ResultBox, {
      result: {
        ...base,
        status: 'error',
        outputs: ['/o/a.docx'],
        msg: '文件已损坏，无法读取',
        hint: '请确认文件能用 PDF 阅读器打开，或换一个文件',
        detail: 'failed to parse PDF: /in/b.pdf: unable to find trailer dictionary',
      },
    })
    const box = w.get('[data-testid="result-error"]')
    expect(box.text().split('转换失败')).toHaveLength(2)
    expect(w.get('[data-testid="result-error-msg"]').text()).toBe('文件已损坏，无法读取')
    expect(w.get('[data-testid="result-error-msg"]').classes()).toContain('whitespace-pre-line')
    expect(w.get('[data-testid="result-hint"]').text()).toContain('PDF 阅读器')
    const details = w.get('[data-testid="result-details"]')
    expect(details.element.tagName).toBe('DETAILS')
    expect(details.get('summary').text()).toBe('详情')
    expect(w.get('[data-testid="result-detail"]').text()).toMatch(/^failed to parse PDF/)
    expect(w.findAll('[data-testid="open-output-file"]')).toHaveLength(1)
  })

  // Which box each outcome draws, whether it offers the folder, and its status mark (an SVG,
  // never an emoji that needs a font).
  it.each([
    ['done', [], 'result-done', true, 'lucide-circle-check'],
    ['partial', ['/o/a.docx'], 'result-partial', true, 'lucide-triangle-alert'],
    ['error', [], 'result-error', false, 'lucide-circle-x'],
    ['error', ['/o/a.docx'], 'result-error', true, 'lucide-circle-x'],
    ['cancelled', [], 'result-cancelled', false, 'lucide-ban'],
  ] as const)(
    '%s with outputs %j draws %s, folder button %s',
    (status, outputs, id, folder, icon) => {
      const w = mountWith(ResultBox, {
        result: { ...base, status, outputs: [...outputs], msg: 'm' },
      })
      const box = w.get(`[data-testid="${id}"]`)
      expect(box.find(`svg.${icon}`).exists()).toBe(true)
      expect(box.text()).not.toMatch(/[\u2705\u274c]/u)
      expect(w.find('[data-testid="open-output-dir"]').exists()).toBe(folder)
      expect(w.find('[data-testid="result-details"]').exists()).toBe(false)
    },
  )

  it('names each failed file of a partial batch with its reason', () => {
    const w = mountWith(ResultBox, {
      result: {
        ...base,
        status: 'partial',
        outputs: ['/o/a.docx'],
        msg: '完成 1 / 2，1 个失败',
        failures: [{ path: '/in/b.pdf', text: '需要密码', original: 'invalid password' }],
        counts: { done: 1, total: 2, failed: 1 },
      },
    })
    const item = w.get('[data-testid="result-failure"]')
    expect(item.text()).toBe('b.pdf：需要密码')
    expect(item.attributes('title')).toBe('invalid password')
    expect(w.get('[data-testid="result-title"]').text()).toBe('完成 1 / 2，1 个失败')
  })
})

describe('progress and toast', () => {
  it('exposes the progress as a progress bar with its value', () => {
    const w = mountWith(ProgressBox, { progress: 42.4, message: '[2/3] writing' })
    const bar = w.get('[role="progressbar"]')
    expect(bar.attributes()).toMatchObject({
      'aria-valuenow': '42',
      'aria-valuemin': '0',
      'aria-valuemax': '100',
    })
    expect(bar.attributes('aria-label')).toBe('转换进度')
  })

  it.each([
    ['info', 'status', 'lucide-circle-check'],
    ['error', 'alert', 'lucide-circle-alert'],
  ] as const)('draws a %s toast with role %s and its own icon', async (kind, role, icon) => {
    vi.useFakeTimers()
    try {
      const w = mountWith(ToastHost)
      toast('text', 1000, kind)
      await nextTick()
      const box = w.get('[data-testid="toast"]')
      expect(box.attributes('role')).toBe(role)
      expect(box.find(`svg.${icon}`).exists()).toBe(true)
    } finally {
      vi.runOnlyPendingTimers()
      vi.useRealTimers()
    }
  })
})

describe('log view', () => {
  it('shows the log of its own feature only', async () => {
    const w = mountWith(LogView, { feature: 'pdfmerge' })
    const tasks = useTaskStore()
    const merge = tasks.startTask('pdfmerge', ['/a.pdf', '/b.pdf'], '/o')
    tasks.updateProgress(merge.id, 10, '已加载第 1 / 2 个文件')
    const other = tasks.startTask('pdf2word', ['/a.pdf'], '/o')
    tasks.updateProgress(other.id, 5, 'extracting PDF text...')
    await w.get('[data-testid="log-toggle"]').trigger('click')
    expect(w.findAll('li').map((l) => l.text())).toEqual(['已加载第 1 / 2 个文件'])
    await w.get('[data-testid="log-clear"]').trigger('click')
    expect(w.text()).toContain('暂无日志')
  })
})

describe('settings dialog', () => {
  it('opens from the gear, stores the caj2pdf program as the CAJ option, switches the theme and closes on Escape', async () => {
    const shell = installFakeIpc({ dialog_open: ['/opt/caj2pdf/caj2pdf'] })
    const w = mountWith(AppToolbar)
    const settings = useSettingsStore()
    await w.get('[data-testid="settings-button"]').trigger('click')
    const dialog = w.get('[data-testid="settings-dialog"]')
    expect(dialog.attributes('role')).toBe('dialog')
    expect(w.get('[data-testid="caj-program"]').text()).toBe('未设置')

    await w.get('[data-testid="caj-program-choose"]').trigger('click')
    await flush()
    expect(shell.invoke).toHaveBeenCalledWith('dialog_open', {
      multiple: false,
      directory: false,
      filters: [],
    })
    expect(settings.getOptions('caj2pdf')).toEqual({ caj2pdf_bin: '/opt/caj2pdf/caj2pdf' })
    expect(JSON.parse(localStorage.getItem('kestrova.settings.v1')!).caj2pdf).toEqual({
      caj2pdf_bin: '/opt/caj2pdf/caj2pdf',
    })
    await w.get('[data-testid="caj-program-clear"]').trigger('click')
    expect(settings.getOptions('caj2pdf')).toEqual({})

    await w.get('[data-testid="theme-dark"] input').setValue(true)
    expect(themeMode.value).toBe('dark')
    expect(localStorage.getItem('korvi-theme')).toBe('dark')
    expect(document.documentElement.classList.contains('dark')).toBe(true)
    await w.get('[data-testid="theme-system"] input').setValue(true)
    expect(themeMode.value).toBe('system')

    await dialog.trigger('keydown', { key: 'Escape' })
    expect(w.find('[data-testid="settings-dialog"]').exists()).toBe(false)
    await flush()
    expect(document.activeElement).toBe(w.get('[data-testid="settings-button"]').element)
  })
})
