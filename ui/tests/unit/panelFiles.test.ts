import { describe, expect, it } from 'vitest'
import {
  baseName,
  defaultOutputDir,
  filterDropped,
  folderOf,
  selectionAfterDelete,
  withoutSelected,
} from '../../src/views/panel/files'

describe('drop filtering', () => {
  it.each([
    ['keeps accepted paths in any case', ['/x/a.PDF', '/x/b.docx', '/x/c.pdf'], ['.pdf'], ['/x/a.PDF', '/x/c.pdf']],
    ['falls back to every dropped path', ['/x/a.docx', '/x/b.txt'], ['.pdf'], ['/x/a.docx', '/x/b.txt']],
    ['does not limit the count', ['/a.pdf', '/b.pdf', '/c.pdf'], ['.pdf'], ['/a.pdf', '/b.pdf', '/c.pdf']],
    ['takes the text after the last dot', ['/x.pdf/readme', 'C:\\d\\plan.v2.DXF'], ['.dxf', '.dwg'], ['C:\\d\\plan.v2.DXF']],
    ['keeps a name without extension only by fallback', ['/x/pdf'], ['.pdf'], ['/x/pdf']],
  ])('%s', (_name, paths, accept, expected) => {
    expect(filterDropped(paths, accept)).toEqual(expected)
  })
})

describe('default output folder', () => {
  it.each([
    ['C:\\docs\\a.pdf', 'C:\\docs'],
    ['C:\\a.pdf', 'C:'],
    ['/home/u/a.pdf', '/home/u'],
    ['/a.pdf', '/a.pdf'],
    ['a.pdf', 'a.pdf'],
    ['C:\\mix/dir\\a.pdf', 'C:\\mix/dir'],
    ['/mix\\dir/a.pdf', '/mix\\dir'],
  ])('first file %s gives %s', (first, expected) => {
    expect(folderOf(first)).toBe(expected)
    expect(defaultOutputDir('', [first, '/other/b.pdf'])).toBe(expected)
  })

  it('never overwrites a chosen folder and needs files', () => {
    expect(defaultOutputDir('/chosen', ['/x/a.pdf'])).toBe('/chosen')
    expect(defaultOutputDir('', [])).toBe('')
  })

  it('shows the name after the last separator', () => {
    expect(baseName('C:\\docs\\a b.pdf')).toBe('a b.pdf')
    expect(baseName('/x/y/z.pdf')).toBe('z.pdf')
    expect(baseName('plain.pdf')).toBe('plain.pdf')
  })
})

describe('file table selection', () => {
  it('deleting row 1 of four with 0, 2 and 3 selected leaves 0, 1 and 2 (the same files)', () => {
    const files = ['a', 'b', 'c', 'd']
    const after = selectionAfterDelete(new Set([0, 2, 3]), 1)
    expect([...after].sort()).toEqual([0, 1, 2])
    const remaining = files.filter((_, i) => i !== 1)
    expect([...after].sort().map((i) => remaining[i])).toEqual(['a', 'c', 'd'])
  })

  it('deleting a selected row drops its index', () => {
    expect([...selectionAfterDelete(new Set([1, 2]), 2)]).toEqual([1])
  })

  it('clearing the selection removes exactly the selected files', () => {
    expect(withoutSelected(['a', 'b', 'c', 'd', 'e'], new Set([4, 0, 2]))).toEqual(['b', 'd'])
    expect(withoutSelected(['a'], new Set([5]))).toEqual(['a'])
  })
})
