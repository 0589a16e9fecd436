import { describe, expect, it } from 'vitest'
import { createTexts, zhCN } from '../../src/texts'
import { features } from '../../src/catalogue/features'

function leaves(node: object, prefix = ''): [string, string][] {
  return Object.entries(node).flatMap(([k, v]) =>
    typeof v === 'string'
      ? [[prefix + k, v] as [string, string]]
      : leaves(v as object, `${prefix}${k}.`),
  )
}

describe('message catalogue', () => {
  const i18n = createTexts()
  const t = i18n.global.t as (key: string, values?: Record<string, unknown>) => string

  it('uses zh-CN as locale and fallback', () => {
    expect(i18n.global.locale.value).toBe('zh-CN')
    expect(i18n.global.fallbackLocale.value).toBe('zh-CN')
  })

  it('returns every text unchanged through the message compiler', () => {
    const all = leaves(zhCN).filter(([, text]) => !text.includes('{'))
    // Each feature brings its title and short description from the manifest.
    expect(leaves(zhCN)).toHaveLength(133 + 2 * features.length)
    expect(all).toHaveLength(108 + 2 * features.length)
    for (const [key, text] of all) expect(t(key), key).toBe(text)
  })

  it('fills placeholders', () => {
    expect(t('app.version', { version: '1.0.1' })).toBe('版本 v1.0.1')
    expect(t('panel.clearSelected', { n: 2, total: 5 })).toBe('清除选中(2/5)')
    expect(t('panel.fileCount', { n: 3 })).toBe('已选择 3 个文件')
    expect(t('panel.minFiles', { title: 'PDF 合并', n: 2 })).toBe('PDF 合并至少需要 2 个文件')
    expect(t('panel.moveUp', { name: 'a b.pdf' })).toBe('上移：a b.pdf')
    expect(t('pagePicker.picked', { n: 2, total: 9 })).toBe('已选 2 / 9 页')
  })

  it('has a title and description key for every feature', () => {
    for (const f of features) {
      expect(t(`feature.${f.id}.title`)).toBe(f.title)
      expect(t(`feature.${f.id}.desc`)).not.toBe(`feature.${f.id}.desc`)
    }
  })
})
