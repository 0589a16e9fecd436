import { describe, expect, it } from 'vitest'
import {
  addPaths,
  baseName,
  defaultOutputDir,
  filterDropped,
  outputNameProblem,
  folderOf,
  moveItem,
  splitPath,
} from '../../src/composables/fileList'

describe('drop filtering', () => {
  it.each([
    [
      'keeps accepted paths in any case',
      ['/x/a.PDF', '/x/b.docx', '/x/c.pdf'],
      ['.pdf'],
      ['/x/a.PDF', '/x/c.pdf'],
      ['/x/b.docx'],
    ],
    [
      'keeps nothing of the wrong type',
      ['/x/a.docx', '/x/b.txt'],
      ['.pdf'],
      [],
      ['/x/a.docx', '/x/b.txt'],
    ],
    [
      'does not limit the count',
      ['/a.pdf', '/b.pdf', '/c.pdf'],
      ['.pdf'],
      ['/a.pdf', '/b.pdf', '/c.pdf'],
      [],
    ],
    [
      'takes the text after the last dot',
      ['/x.pdf/readme', 'C:\\d\\plan.v2.DXF'],
      ['.dxf', '.dwg'],
      ['C:\\d\\plan.v2.DXF'],
      ['/x.pdf/readme'],
    ],
    ['refuses a name without extension', ['/x/pdf'], ['.pdf'], [], ['/x/pdf']],
  ])('%s', (_name, paths, accept, kept, rejected) => {
    expect(filterDropped(paths, accept)).toEqual({ kept, rejected })
  })
})

describe('output names', () => {
  it.each([
    ['', null],
    ['  ', null],
    ['报告 2024', null],
    ['my.report', null],
    ['sub/my', 'separator'],
    ['sub\\my', 'separator'],
    ['sub/my:report', 'separator'],
    ['my:report', 'character'],
    ['a*b', 'character'],
    ['what?', 'character'],
    ['tab\there', 'character'],
    ['..', 'dots'],
    ['.', 'dots'],
  ])('%j is %s', (name, problem) => {
    expect(outputNameProblem(name)).toBe(problem)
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

describe('adding and ordering files', () => {
  it.each([
    [
      'appends new paths in their order',
      ['/a.pdf'],
      ['/b.pdf', '/c.pdf'],
      ['/a.pdf', '/b.pdf', '/c.pdf'],
    ],
    [
      'skips a path already listed',
      ['/a.pdf', '/b.pdf'],
      ['/b.pdf', '/c.pdf'],
      ['/a.pdf', '/b.pdf', '/c.pdf'],
    ],
    ['adds a path given twice once', [], ['/a.pdf', '/a.pdf'], ['/a.pdf']],
    ['tells paths apart by case', ['/a.pdf'], ['/A.pdf'], ['/a.pdf', '/A.pdf']],
    ['ignores empty paths', ['/a.pdf'], [''], ['/a.pdf']],
  ])('%s', (_name, current, incoming, expected) => {
    expect(addPaths(current, incoming)).toEqual(expected)
  })

  it.each([
    ['down one', 0, 1, ['b', 'a', 'c', 'd']],
    ['up one', 2, 1, ['a', 'c', 'b', 'd']],
    ['first to last', 0, 3, ['b', 'c', 'd', 'a']],
    ['last to first', 3, 0, ['d', 'a', 'b', 'c']],
    ['past the end stays last', 3, 4, ['a', 'b', 'c', 'd']],
    ['above the top stays first', 0, -1, ['a', 'b', 'c', 'd']],
    ['from outside changes nothing', 7, 0, ['a', 'b', 'c', 'd']],
  ])('moves %s', (_name, from, to, expected) => {
    expect(moveItem(['a', 'b', 'c', 'd'], from, to)).toEqual(expected)
  })

  it('splits a path so the file name can stay visible', () => {
    expect(splitPath('/very/long/folder/report final.docx')).toEqual({
      dir: '/very/long/folder/',
      name: 'report final.docx',
    })
    expect(splitPath('C:\\out\\a.pdf')).toEqual({ dir: 'C:\\out\\', name: 'a.pdf' })
    expect(splitPath('a.pdf')).toEqual({ dir: '', name: 'a.pdf' })
  })
})
