import { afterEach, describe, expect, it } from 'vitest'
import FeaturePanel from '../../src/views/FeaturePanel.vue'
import { useSettingsStore } from '../../src/stores/settings'
import { mountWith } from './mountApp'

function drop(paths: string[]) {
  window.dispatchEvent(new CustomEvent('kestrova:drop', { detail: paths }))
}

afterEach(() => {
  document.body.innerHTML = ''
  localStorage.clear()
})

describe('feature panel', () => {
  it('lists dropped files once, ignores drops while it lists files, and sets the folder', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdf2word' })
    expect(w.get('[data-testid="drop-zone"]').text()).toContain('支持格式：.pdf')
    drop(['C:\\docs\\a.PDF', 'C:\\docs\\notes.txt'])
    await w.vm.$nextTick()
    expect(w.findAll('[data-testid="file-name"]').map((n) => n.text())).toEqual(['a.PDF'])
    expect(w.get('[data-testid="output-dir"]').text()).toBe('C:\\docs')
    drop(['/other/b.pdf'])
    await w.vm.$nextTick()
    expect(w.findAll('[data-testid="file-name"]').map((n) => n.text())).toEqual(['a.PDF'])
  })

  it('keeps the selection on the same files when a row is deleted, and clears the selected ones', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdfmerge' })
    drop(['/p/0.pdf', '/p/1.pdf', '/p/2.pdf', '/p/3.pdf'])
    await w.vm.$nextTick()
    const boxes = () => w.findAll('[data-testid="file-row"] input[type="checkbox"]')
    for (const i of [0, 2, 3]) await boxes()[i].setValue(true)
    expect(w.get('[data-testid="clear-selected"]').text()).toBe('清除选中(3/4)')
    await w.findAll('[data-testid="row-delete"]')[1].trigger('click')
    expect(boxes().map((b) => (b.element as HTMLInputElement).checked)).toEqual([true, true, true])
    expect((w.get('[data-testid="select-all"]').element as HTMLInputElement).checked).toBe(true)
    await boxes()[1].setValue(false)
    expect(w.get('[data-testid="clear-selected"]').text()).toBe('清除选中(2/3)')
    await w.get('[data-testid="clear-selected"]').trigger('click')
    expect(w.findAll('[data-testid="file-name"]').map((n) => n.text())).toEqual(['2.pdf'])
    expect(w.find('[data-testid="clear-selected"]').exists()).toBe(false)
  })

  it('selects all and none through the header box', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdfmerge' })
    drop(['/a.pdf', '/b.pdf'])
    await w.vm.$nextTick()
    await w.get('[data-testid="select-all"]').trigger('click')
    expect(w.get('[data-testid="clear-selected"]').text()).toBe('清除选中(2/2)')
    await w.get('[data-testid="select-all"]').trigger('click')
    expect(w.find('[data-testid="clear-selected"]').exists()).toBe(false)
  })

  it('stores option changes at once, an emptied number as 0, and shows the range field only for range', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdfsplit' })
    const settings = useSettingsStore()
    expect(w.find('#opt-pages').exists()).toBe(false)
    await w.get('#opt-every_n').setValue('')
    expect(settings.getOptions('pdfsplit').every_n).toBe(0)
    await w.get('#opt-every_n').setValue('4')
    expect(settings.getOptions('pdfsplit').every_n).toBe(4)
    await w.get('#opt-mode').setValue('range')
    expect(settings.getOptions('pdfsplit').mode).toBe('range')
    await w.get('#opt-pages').setValue('1-3,5')
    expect(JSON.parse(localStorage.getItem('kestrova.settings.v1')!).pdfsplit).toEqual({
      mode: 'range',
      every_n: 4,
      pages: '1-3,5',
    })
    expect(w.get('#opt-pages').attributes('placeholder')).toBe('1-3,5')
  })

  it('enables the run button only with files and a folder', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'cad2pdf' })
    const run = () => w.get('[data-testid="run-button"]')
    expect(run().attributes('disabled')).toBeDefined()
    expect(run().text()).toBe('开始转换')
    expect(w.get('#opt-page_size').element).toBeInstanceOf(HTMLSelectElement)
    drop(['plan.dxf'])
    await w.vm.$nextTick()
    expect(w.get('[data-testid="output-dir"]').text()).toBe('plan.dxf')
    expect(run().attributes('disabled')).toBeUndefined()
    expect(w.find('[data-testid="preview-warn"]').text()).toBe('浏览器预览模式：请切换到桌面端执行真实转换。')
  })
})
