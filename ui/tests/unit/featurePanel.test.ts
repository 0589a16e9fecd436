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

const names = (w: ReturnType<typeof mountWith>) =>
  w.findAll('[data-testid="file-name"]').map((n) => n.text())

describe('feature panel', () => {
  it('adds dropped files to the list, once each, and sets the folder from the first', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdf2word' })
    expect(w.get('[data-testid="drop-zone"]').text()).toContain('支持格式：.pdf')
    drop(['C:\\docs\\a.PDF', 'C:\\docs\\notes.txt'])
    await w.vm.$nextTick()
    expect(names(w)).toEqual(['a.PDF'])
    expect(w.get('[data-testid="output-dir"]').text()).toBe('C:\\docs')
    drop(['/other/b.pdf', 'C:\\docs\\a.PDF'])
    await w.vm.$nextTick()
    expect(names(w)).toEqual(['a.PDF', 'b.pdf'])
    expect(w.get('[data-testid="output-dir"]').text()).toBe('C:\\docs')
  })

  it('reorders rows with the move buttons, whose labels name the row', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdfmerge' })
    drop(['/p/a.pdf', '/p/b.pdf', '/p/c.pdf'])
    await w.vm.$nextTick()
    const up = () => w.findAll('[data-testid="row-up"]')
    const down = () => w.findAll('[data-testid="row-down"]')
    expect(up()[0].attributes('disabled')).toBeDefined()
    expect(down()[2].attributes('disabled')).toBeDefined()
    expect(down()[0].attributes('aria-label')).toBe('下移：a.pdf')
    await down()[0].trigger('click')
    expect(names(w)).toEqual(['b.pdf', 'a.pdf', 'c.pdf'])
    await up()[2].trigger('click')
    expect(names(w)).toEqual(['b.pdf', 'c.pdf', 'a.pdf'])
  })

  it('keeps the selection on the same files when rows are deleted or moved', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdfmerge' })
    drop(['/p/0.pdf', '/p/1.pdf', '/p/2.pdf', '/p/3.pdf'])
    await w.vm.$nextTick()
    const boxes = () => w.findAll('[data-testid="file-row"] input[type="checkbox"]')
    const ticked = () => boxes().map((b) => (b.element as HTMLInputElement).checked)
    for (const i of [0, 2, 3]) await boxes()[i].setValue(true)
    expect(w.get('[data-testid="clear-selected"]').text()).toBe('清除选中(3/4)')
    await w.findAll('[data-testid="row-delete"]')[1].trigger('click')
    expect(ticked()).toEqual([true, true, true])
    expect((w.get('[data-testid="select-all"]').element as HTMLInputElement).checked).toBe(true)
    await boxes()[1].setValue(false)
    await w.findAll('[data-testid="row-up"]')[1].trigger('click')
    expect(names(w)).toEqual(['2.pdf', '0.pdf', '3.pdf'])
    expect(ticked()).toEqual([false, true, true])
    await w.get('[data-testid="clear-selected"]').trigger('click')
    expect(names(w)).toEqual(['2.pdf'])
    expect(w.find('[data-testid="clear-selected"]').exists()).toBe(false)
  })

  it('names the select-all box and selects all and none through it', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdfmerge' })
    expect(w.get('[data-testid="select-all"]').attributes('aria-label')).toBe('全选')
    drop(['/a.pdf', '/b.pdf'])
    await w.vm.$nextTick()
    await w.get('[data-testid="select-all"]').trigger('click')
    expect(w.get('[data-testid="clear-selected"]').text()).toBe('清除选中(2/2)')
    await w.get('[data-testid="select-all"]').trigger('click')
    expect(w.find('[data-testid="clear-selected"]').exists()).toBe(false)
  })

  it('stores option changes at once, an emptied number as 0, and shows each field for its mode', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdfsplit' })
    const settings = useSettingsStore()
    expect(w.find('#opt-pages').exists()).toBe(false)
    expect(w.get('#opt-every_n').attributes('type')).toBe('number')
    await w.get('#opt-every_n').setValue('')
    expect(settings.getOptions('pdfsplit').every_n).toBe(0)
    await w.get('#opt-every_n').setValue('4')
    expect(settings.getOptions('pdfsplit').every_n).toBe(4)

    // The select is keyboard-driven: open, move to the second choice, pick it.
    await w.get('#opt-mode').trigger('keydown', { key: 'ArrowDown' })
    const list = w.get('[data-testid="opt-mode-list"]')
    expect(list.findAll('[role="option"]').map((o) => o.text())).toEqual([
      '每 N 页一份',
      '指定页码范围',
      '每页独立',
    ])
    await list.trigger('keydown', { key: 'ArrowDown' })
    await list.trigger('keydown', { key: 'Enter' })
    expect(settings.getOptions('pdfsplit').mode).toBe('range')
    expect(w.find('[data-testid="opt-mode-list"]').exists()).toBe(false)
    expect(w.get('#opt-mode').text()).toBe('指定页码范围')
    expect(w.find('#opt-every_n').exists()).toBe(false)

    await w.get('#opt-pages').setValue('1-3,5')
    expect(JSON.parse(localStorage.getItem('kestrova.settings.v1')!).pdfsplit).toEqual({
      mode: 'range',
      every_n: 4,
      pages: '1-3,5',
    })
    expect(w.get('#opt-pages').attributes('placeholder')).toBe('1-3,5')

    // Escape closes the list without a change.
    await w.get('#opt-mode').trigger('keydown', { key: 'Enter' })
    await w.get('[data-testid="opt-mode-list"]').trigger('keydown', { key: 'Escape' })
    expect(w.find('[data-testid="opt-mode-list"]').exists()).toBe(false)
    expect(settings.getOptions('pdfsplit').mode).toBe('range')
  })

  it('fills the mode column from the options and shows the name field only where it is read', async () => {
    const split = mountWith(FeaturePanel, { featureId: 'pdfsplit' })
    useSettingsStore().setOption('pdfsplit', 'every_n', 2)
    drop(['/a.pdf'])
    await split.vm.$nextTick()
    expect(split.get('[data-testid="file-mode"]').text()).toBe('每 N 页一份，每份页数：2')
    expect(split.find('[data-testid="output-name"]').exists()).toBe(false)
    split.unmount()

    const word = mountWith(FeaturePanel, { featureId: 'pdf2word' })
    drop(['/a.pdf'])
    await word.vm.$nextTick()
    expect(word.get('[data-testid="file-mode"]').text()).toContain('保留版式（推荐）')
    expect(word.get('[data-testid="output-name-note"]').text()).toBe(
      '单文件：作为文件名；多文件：作为前缀，自动追加序号。无需输入扩展名。',
    )
    word.unmount()

    // A feature without options has no mode column.
    const merge = mountWith(FeaturePanel, { featureId: 'pdfmerge' })
    drop(['/a.pdf', '/b.pdf'])
    await merge.vm.$nextTick()
    expect(merge.find('[data-testid="file-mode"]').exists()).toBe(false)
    merge.unmount()

    // Recognition says what it does with pages that already carry text.
    const ocr = mountWith(FeaturePanel, { featureId: 'pdf2ocr' })
    drop(['/a.pdf'])
    await ocr.vm.$nextTick()
    expect(ocr.get('[data-testid="file-mode"]').text()).toContain('文字很少时也识别')
  })

  it('explains beside the run button why a run cannot start', async () => {
    const w = mountWith(FeaturePanel, { featureId: 'pdfmerge' })
    const run = () => w.get('[data-testid="run-button"]')
    const reason = () => w.find('[data-testid="run-blocker"]')
    expect(run().attributes('disabled')).toBeDefined()
    expect(reason().text()).toBe('请先选择或拖入文件')
    drop(['/p/a.pdf'])
    await w.vm.$nextTick()
    expect(reason().text()).toBe('PDF 合并至少需要 2 个文件')
    expect(run().attributes('aria-describedby')).toBe('run-blocker')
    drop(['/p/b.pdf'])
    await w.vm.$nextTick()
    expect(reason().exists()).toBe(false)
    expect(run().attributes('disabled')).toBeUndefined()
    expect(w.find('[data-testid="preview-warn"]').text()).toBe(
      '浏览器预览模式：请切换到桌面端执行真实转换。',
    )
  })
})
