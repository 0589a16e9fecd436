import { describe, expect, it } from 'vitest'
import { filterNav, navTree, type NavNode } from '../../src/catalogue/nav'
import { zhCN } from '../../src/texts/zh-CN'
import { featureIds, featuresOf } from '../../src/catalogue/features'

// Looks a dotted key up in the catalogue, as the sidebar's translator does.
function t(key: string): string {
  return key
    .split('.')
    .reduce<unknown>((node, part) => (node as Record<string, unknown>)[part], zhCN) as string
}

// The features of a category as the manifest lists them.
function ids(category: Parameters<typeof featuresOf>[0]): string[] {
  return featuresOf(category).map((f) => f.id)
}

function shape(nodes: NavNode[]) {
  return nodes.map((n) => (n.children ? { [n.key]: n.children.map((c) => c.key) } : n.key))
}

describe('navigation tree', () => {
  it('lists home and the three categories with the features in catalogue order', () => {
    expect(shape(navTree as NavNode[])).toEqual([
      'home',
      { 'pdf-export': ids('pdf-export') },
      { 'to-pdf': ids('to-pdf') },
      { 'split-merge': ids('split-merge') },
    ])
    expect(ids('pdf-export').slice(0, 6)).toEqual([
      'pdf2word',
      'pdf2excel',
      'pdf2ppt',
      'pdf2cad',
      'pdf2scan',
      'pdf2ocr',
    ])
    const children = navTree.flatMap((n) => n.children ?? [])
    expect(children.map((c) => c.feature)).toEqual(featureIds)
    expect(children.every((c) => c.labelKey === `feature.${c.key}.title`)).toBe(true)
  })
})

describe('sidebar search', () => {
  it.each([
    ['', shape(navTree as NavNode[])],
    ['   ', shape(navTree as NavNode[])],
    ['  Word ', [{ 'pdf-export': ['pdf2word'] }]],
    [
      'pdf',
      [
        { 'pdf-export': ids('pdf-export') },
        { 'to-pdf': ids('to-pdf') },
        { 'split-merge': ids('split-merge') },
      ],
    ],
    ['转为', [{ 'pdf-export': ['pdf2scan', 'pdf2ocr'] }, { 'to-pdf': [] }]],
    ['nav', ['home', { 'pdf-export': [] }, { 'to-pdf': [] }, { 'split-merge': [] }]],
    [
      'feature',
      [
        { 'pdf-export': ids('pdf-export') },
        { 'to-pdf': ids('to-pdf') },
        { 'split-merge': ids('split-merge') },
      ],
    ],
    ['首页', ['home']],
    ['SPLIT', [{ 'split-merge': ['pdfsplit'] }]],
    ['拆分合并', [{ 'split-merge': [] }]],
    ['zzz', []],
  ])('query %j', (query, expected) => {
    expect(shape(filterNav(navTree, query, t))).toEqual(expected)
  })
})
